// Least-squares superposition of centred point sets given by their correlation matrix: the Kabsch
// fit through a cyclic Jacobi decomposition of R^T R, and a closed-form RMSD estimate by Cardano.
#include "geom/superposition.hpp"

#include <cmath>
#include <emmintrin.h>

namespace vorn {
namespace {

// Transposes the rotation part; the fourth column of the result is zero.
Transform transposeRotation(const Transform& r) {
    Transform t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) t.m[i][j] = r.m[j][i];
    }
    return t;
}

void setIdentityRotation(Transform& u) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) u.m[i][j] = i == j ? 1.0 : 0.0;
    }
}

// The symmetric 3x3 matrix held in `a` by its lower triangle; eigenvalues end on the diagonal,
// eigenvectors in the columns of v. False when the sweeps run out.
bool jacobiEigen3(double a[3][3], double v[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    }
    static constexpr int pairP[3] = {0, 0, 1};
    static constexpr int pairQ[3] = {1, 2, 2};
    static constexpr int pairR[3] = {2, 1, 0};
    for (int sweep = 0; sweep < SWEEP_LIMIT; ++sweep) {
        const double sm = std::fabs(a[1][0]) + std::fabs(a[2][0]) + std::fabs(a[2][1]);
        if (sm == 0.0) return true;
        const double threshold = sweep < 3 ? 0.2 * sm : 0.0;
        for (int pair = 0; pair < 3; ++pair) {
            const int p = pairP[pair];
            const int q = pairQ[pair];
            const int r = pairR[pair];
            double& aqp = a[q][p];
            if (sweep > 3) {
                const double g = 100.0 * std::fabs(aqp);
                if (std::fabs(a[p][p]) + g == std::fabs(a[p][p]) &&
                    std::fabs(a[q][q]) + g == std::fabs(a[q][q])) {
                    aqp = 0.0;
                    continue;
                }
            }
            if (!(std::fabs(aqp) > threshold)) continue;
            const double theta = (a[q][q] - a[p][p]) / (2.0 * aqp);
            const double sign = theta >= 0.0 ? 1.0 : -1.0;
            const double t = sign / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            // 1 - s tau with tau = s / (1 + c); equals c.
            const double keep = 1.0 - s * s / (1.0 + c);
            a[p][p] = a[p][p] - t * aqp;
            a[q][q] = a[q][q] + t * aqp;
            aqp = 0.0;
            // The elements pairing r with p and with q, each taken from the lower triangle.
            double& arp = r > p ? a[r][p] : a[p][r];
            double& arq = r > q ? a[r][q] : a[q][r];
            const double gp = arp;
            const double gq = arq;
            arp = keep * gp - s * gq;
            arq = s * gp + keep * gq;
            for (int k = 0; k < 3; ++k) {
                const double vp = v[k][p];
                const double vq = v[k][q];
                v[k][p] = keep * vp - s * vq;
                v[k][q] = s * vp + keep * vq;
            }
        }
    }
    return false;
}

void swapEigenPairs(double a[3][3], double v[3][3], int i, int j) {
    const double value = a[i][i];
    a[i][i] = a[j][j];
    a[j][j] = value;
    for (int k = 0; k < 3; ++k) {
        const double x = v[k][i];
        v[k][i] = v[k][j];
        v[k][j] = x;
    }
}

Vec3 column(const double m[3][3], int j) { return {m[0][j], m[1][j], m[2][j]}; }
Vec3 column(const Transform& t, int j) { return {t.m[0][j], t.m[1][j], t.m[2][j]}; }

Vec3 normalised(const Vec3& v) {
    const double n = length(v);
    return {v.x / n, v.y / n, v.z / n};
}

double component(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// A unit vector perpendicular to the unit vector n, as close as possible to the non-zero `hint`.
Vec3 perpendicularTo(const Vec3& n, const Vec3& hint) {
    const Vec3 h = normalised(hint);
    const Vec3 p = h - dot(h, n) * n;
    if (length(p) > 1e-6) return normalised(p);
    // The hint lies along n: use the axis least aligned with n.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : (ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
    return normalised(cross(n, axis));
}

// Below this ratio of the second to the first column of B the second is round-off: the points
// are collinear (or one), and any rotation about the line fits equally well.
constexpr double RANK_ONE_RATIO = 1e-6;
// Below this ratio the second column carries no direction at all.
constexpr double NOISE_RATIO = 1e-12;

double rmsdFromEigenvalues(double e, double s1, double s2, double s3, int L) {
    return std::sqrt(std::fabs(2.0 * (e - s1 - s2 - s3)) / L);
}

// The estimate once the coefficients of the characteristic polynomial of M are formed: Cardano's root
// in complex form, the two others by deflation, and the RMSD from the three.
double estimateFromCoefficients(double c2, double c1, double a, double Q, double Rh, double D, int L, double e) {
    double lambda1 = -a, lambda2 = -a, lambda3 = -a;
    double zRe = Rh;
    double zIm = 0.0;
    if (D < 0.0) {
        zIm = std::sqrt(-D);
    } else {
        zRe = Rh + std::sqrt(D);
    }
    const double zAbs = std::sqrt(zRe * zRe + zIm * zIm);
    // A zero z can only come from round-off around a triple root; it takes the triple-root path.
    if (!(std::fabs(D) < 1e-6) && zAbs > 0.0) {
        const double rho = std::pow(zAbs, 1.0 / 3.0);
        const double cosine = std::fmin(1.0, std::fmax(-1.0, zRe / zAbs));
        const double phi = std::acos(cosine) / 3.0;
        const double uRe = rho * std::cos(phi);
        const double uIm = rho * std::sin(phi);
        const double k = Q / (uRe * uRe + uIm * uIm);
        const double tRe = -uRe + k * uRe;
        const double tIm = -uIm - k * uIm;
        lambda1 = tRe - a;
        if (std::fabs(tIm) > 1e-5 * lambda1 && std::fabs(tIm) > 1e-5) return ESTIMATE_FAILED;
        const double h = -(c2 + lambda1) / 2.0;
        double d = h * h - (c1 + lambda1 * (c2 + lambda1));
        if (d < 0.0) {
            if (d > -1e-5) {
                d = 0.0;
            } else {
                return ESTIMATE_FAILED;
            }
        }
        lambda2 = h + std::sqrt(d);
        lambda3 = h - std::sqrt(d);
    }
    const double rmsd = rmsdFromEigenvalues(e, std::sqrt(std::fabs(lambda1)), std::sqrt(std::fabs(lambda2)),
                                            std::sqrt(std::fabs(lambda3)), L);
    return std::isnan(rmsd) ? ESTIMATE_FAILED : rmsd;
}

// The rest of kabschFit once M's eigen decomposition has converged: eigenvalues on the diagonal of a,
// eigenvectors in the columns of v.
double rotationFromEigen(double a[3][3], double v[3][3], const Transform& R, int L, double e, Transform& U) {
    if (a[2][2] > a[0][0]) swapEigenPairs(a, v, 0, 2);
    if (a[1][1] > a[0][0]) {
        swapEigenPairs(a, v, 0, 1);
    } else if (a[2][2] > a[1][1]) {
        swapEigenPairs(a, v, 1, 2);
    }

    const Vec3 a0 = normalised(column(v, 0));
    const Vec3 a1 = normalised(column(v, 1));
    const Vec3 a2 = normalised(cross(column(v, 0), column(v, 1)));
    const Transform axes = {{{a0.x, a1.x, a2.x, 0}, {a0.y, a1.y, a2.y, 0}, {a0.z, a1.z, a2.z, 0}}};
    const Transform B = rotationMultiply(R, axes);
    Vec3 b0 = column(B, 0);
    Vec3 b1 = column(B, 1);
    const Vec3 b2 = column(B, 2);
    Vec3 c = cross(b0, b1);
    const double sigma = dot(c, b2) < 0.0 ? -1.0 : 1.0;

    const double n0 = length(b0);
    const double n1 = length(b1);
    if (!(n0 > 0.0)) {
        // R is zero (coincident points or a single one): every rotation fits alike; keep the identity.
        b0 = a0;
        b1 = a1;
        c = a2;
    } else if (!(n1 > RANK_ONE_RATIO * n0)) {
        // Collinear points: b1 is (nearly) round-off. Complete b0 to an orthonormal frame, keeping
        // what direction b1 has unless it is pure noise, then the one nearest to the identity.
        b0 = normalised(b0);
        b1 = perpendicularTo(b0, n1 > NOISE_RATIO * n0 ? b1 : a1);
        c = cross(b0, b1);
    } else {
        b0 = normalised(b0);
        b1 = normalised(b1);
        c = normalised(c);
    }
    const Vec3 bc[3] = {b0, b1, c};
    for (int r = 0; r < 3; ++r) {
        const double x0 = component(bc[0], r), x1 = component(bc[1], r), x2 = component(bc[2], r);
        U.m[r][0] = x0 * a0.x + x1 * a1.x + x2 * a2.x;
        U.m[r][1] = x0 * a0.y + x1 * a1.y + x2 * a2.y;
        U.m[r][2] = x0 * a0.z + x1 * a1.z + x2 * a2.z;
    }
    return rmsdFromEigenvalues(e, std::sqrt(std::fabs(a[0][0])), std::sqrt(std::fabs(a[1][1])),
                               sigma * std::sqrt(std::fabs(a[2][2])), L);
}

// G pairs of SSE2 lanes taken as one value, so that the Jacobi sweeps of 2G matrices run side by side
// and the dependent steps of one pair overlap those of the others. Every operation is the IEEE
// operation of the scalar code, lane by lane.
template <int G>
struct Wide {
    __m128d x[G];

    static Wide all(double value) {
        Wide w;
        for (int g = 0; g < G; ++g) w.x[g] = _mm_set1_pd(value);
        return w;
    }
};

template <int G, typename F>
Wide<G> laneWise(const Wide<G>& a, const Wide<G>& b, F f) {
    Wide<G> r;
    for (int g = 0; g < G; ++g) r.x[g] = f(a.x[g], b.x[g]);
    return r;
}

template <int G>
Wide<G> operator+(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_add_pd); }
template <int G>
Wide<G> operator-(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_sub_pd); }
template <int G>
Wide<G> operator*(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_mul_pd); }
template <int G>
Wide<G> operator/(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_div_pd); }
// Masks: all bits set in a lane where the comparison holds.
template <int G>
Wide<G> operator&(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_and_pd); }
template <int G>
Wide<G> operator|(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_or_pd); }
// a without the lanes of mask m.
template <int G>
Wide<G> without(const Wide<G>& a, const Wide<G>& m) { return laneWise(m, a, _mm_andnot_pd); }
template <int G>
Wide<G> equal(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_cmpeq_pd); }
template <int G>
Wide<G> greater(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_cmpgt_pd); }
template <int G>
Wide<G> greaterOrEqual(const Wide<G>& a, const Wide<G>& b) { return laneWise(a, b, _mm_cmpge_pd); }

template <int G>
Wide<G> squareRoot(const Wide<G>& a) {
    Wide<G> r;
    for (int g = 0; g < G; ++g) r.x[g] = _mm_sqrt_pd(a.x[g]);
    return r;
}

// |a|: the sign bit cleared, as std::fabs does.
template <int G>
Wide<G> magnitude(const Wide<G>& a) {
    Wide<G> r;
    const __m128d bits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    for (int g = 0; g < G; ++g) r.x[g] = _mm_and_pd(a.x[g], bits);
    return r;
}

// chosen where the mask is set, kept elsewhere.
template <int G>
Wide<G> select(const Wide<G>& mask, const Wide<G>& chosen, const Wide<G>& kept) {
    return (mask & chosen) | without(kept, mask);
}

// Bit 2g + l set where lane l of pair g is set.
template <int G>
int laneBits(const Wide<G>& mask) {
    int bits = 0;
    for (int g = 0; g < G; ++g) bits |= _mm_movemask_pd(mask.x[g]) << (2 * g);
    return bits;
}

// jacobiEigen3 on 2G matrices side by side: each lane does the operations of the single call in its
// order; a lane that has converged, or does not rotate a pair, keeps its values. converged[l] is what
// jacobiEigen3 returns for lane l.
template <int G>
void jacobiEigen3Wide(Wide<G> a[3][3], Wide<G> v[3][3], bool converged[2 * G]) {
    const Wide<G> zero = Wide<G>::all(0.0);
    const Wide<G> one = Wide<G>::all(1.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? one : zero;
    }
    static constexpr int pairP[3] = {0, 0, 1};
    static constexpr int pairQ[3] = {1, 2, 2};
    static constexpr int pairR[3] = {2, 1, 0};
    Wide<G> running = equal(zero, zero);
    Wide<G> done = zero;
    for (int sweep = 0; sweep < SWEEP_LIMIT; ++sweep) {
        const Wide<G> sm = magnitude(a[1][0]) + magnitude(a[2][0]) + magnitude(a[2][1]);
        const Wide<G> finished = running & equal(sm, zero);
        done = done | finished;
        running = without(running, finished);
        if (laneBits(running) == 0) break;
        const Wide<G> threshold = sweep < 3 ? Wide<G>::all(0.2) * sm : zero;
        for (int pair = 0; pair < 3; ++pair) {
            const int p = pairP[pair];
            const int q = pairQ[pair];
            const int r = pairR[pair];
            Wide<G>& aqp = a[q][p];
            Wide<G> rotate = running;
            if (sweep > 3) {
                const Wide<G> g = Wide<G>::all(100.0) * magnitude(aqp);
                const Wide<G> app = magnitude(a[p][p]);
                const Wide<G> aqq = magnitude(a[q][q]);
                const Wide<G> negligible = running & equal(app + g, app) & equal(aqq + g, aqq);
                aqp = without(aqp, negligible);
                rotate = without(rotate, negligible);
            }
            rotate = rotate & greater(magnitude(aqp), threshold);
            if (laneBits(rotate) == 0) continue;
            const Wide<G> theta = (a[q][q] - a[p][p]) / (Wide<G>::all(2.0) * aqp);
            const Wide<G> sign = select(greaterOrEqual(theta, zero), one, Wide<G>::all(-1.0));
            const Wide<G> t = sign / (magnitude(theta) + squareRoot(theta * theta + one));
            const Wide<G> c = one / squareRoot(t * t + one);
            const Wide<G> s = t * c;
            const Wide<G> keep = one - s * s / (one + c);
            a[p][p] = select(rotate, a[p][p] - t * aqp, a[p][p]);
            a[q][q] = select(rotate, a[q][q] + t * aqp, a[q][q]);
            aqp = without(aqp, rotate);
            Wide<G>& arp = r > p ? a[r][p] : a[p][r];
            Wide<G>& arq = r > q ? a[r][q] : a[q][r];
            const Wide<G> gp = arp;
            const Wide<G> gq = arq;
            arp = select(rotate, keep * gp - s * gq, gp);
            arq = select(rotate, s * gp + keep * gq, gq);
            for (int k = 0; k < 3; ++k) {
                const Wide<G> vp = v[k][p];
                const Wide<G> vq = v[k][q];
                v[k][p] = select(rotate, keep * vp - s * vq, vp);
                v[k][q] = select(rotate, s * vp + keep * vq, vq);
            }
        }
    }
    const int bits = laneBits(done);
    for (int l = 0; l < 2 * G; ++l) converged[l] = (bits >> l & 1) != 0;
}

inline double laneOf(__m128d x, int l) {
    double lanes[2];
    _mm_storeu_pd(lanes, x);
    return lanes[l];
}

// kabschFit of 2G inputs: the decompositions side by side, the rest lane by lane.
template <int G>
void kabschFitWide(const Transform M[], const Transform R[], int L, const double e[], Transform U[], double rmsd[]) {
    Wide<G> a[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int g = 0; g < G; ++g) a[i][j].x[g] = _mm_set_pd(M[2 * g + 1].m[i][j], M[2 * g].m[i][j]);
        }
    }
    Wide<G> v[3][3];
    bool converged[2 * G];
    jacobiEigen3Wide(a, v, converged);
    // Sorting the eigenpairs and forming the rotation take branches: lane by lane.
    for (int l = 0; l < 2 * G; ++l) {
        if (!converged[l]) {
            setIdentityRotation(U[l]);
            rmsd[l] = FIT_FAILED;
            continue;
        }
        double al[3][3];
        double vl[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                al[i][j] = laneOf(a[i][j].x[l / 2], l % 2);
                vl[i][j] = laneOf(v[i][j].x[l / 2], l % 2);
            }
        }
        rmsd[l] = rotationFromEigen(al, vl, R[l], L, e[l], U[l]);
    }
}

template <int G>
Wide<G> negated(const Wide<G>& a) { return laneWise(a, Wide<G>::all(-0.0), _mm_xor_pd); }

// kabschRmsdEstimate of 2G inputs side by side: M, the coefficients and the roots in the lanes, both
// ways through each branch with the lane's own way selected; only the power, arc cosine, cosine and
// sine of the mathematics library are taken lane by lane.
template <int G>
void estimateWide(const Transform R[], int L, const double e[], Transform M[], double rmsd[]) {
    Wide<G> r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int g = 0; g < G; ++g) r[i][j].x[g] = _mm_set_pd(R[2 * g + 1].m[i][j], R[2 * g].m[i][j]);
        }
    }
    // M = R^T R as rotationMultiply forms it: m_ij = r_0i r_0j + r_1i r_1j + r_2i r_2j.
    Wide<G> m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r[0][i] * r[0][j] + r[1][i] * r[1][j] + r[2][i] * r[2][j];
    }
    for (int l = 0; l < 2 * G; ++l) {
        M[l] = Transform{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) M[l].m[i][j] = laneOf(m[i][j].x[l / 2], l % 2);
        }
    }
    const Wide<G> &m00 = m[0][0], &m01 = m[0][1], &m02 = m[0][2];
    const Wide<G> &m10 = m[1][0], &m11 = m[1][1], &m12 = m[1][2];
    const Wide<G> &m20 = m[2][0], &m21 = m[2][1], &m22 = m[2][2];
    const Wide<G> c2 = negated(m00 + m11 + m22);
    const Wide<G> c1 = m00 * m11 + m00 * m22 + m11 * m22 - m12 * m21 - m02 * m20 - m01 * m10;
    const Wide<G> det = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    const Wide<G> c0 = negated(det);
    const Wide<G> three = Wide<G>::all(3.0);
    const Wide<G> two = Wide<G>::all(2.0);
    const Wide<G> a = c2 / three;
    const Wide<G> Q = c1 / three - a * a;
    const Wide<G> Rh = (c0 + a * (two * a * a - c1)) / two;
    const Wide<G> D = Q * Q * Q + Rh * Rh;

    const Wide<G> zero = Wide<G>::all(0.0);
    const Wide<G> negativeD = laneWise(D, zero, _mm_cmplt_pd);
    const Wide<G> zIm = select(negativeD, squareRoot(negated(D)), zero);
    const Wide<G> zRe = select(negativeD, Rh, Rh + squareRoot(D));
    const Wide<G> zAbs = squareRoot(zRe * zRe + zIm * zIm);
    // Not the triple root: !(|D| < 1e-6) and z not zero.
    const Wide<G> cardano = laneWise(magnitude(D), Wide<G>::all(1e-6), _mm_cmpnlt_pd) & greater(zAbs, zero);
    const int cardanoBits = laneBits(cardano);
    Wide<G> uRe = Wide<G>::all(1.0);
    Wide<G> uIm = Wide<G>::all(1.0);
    for (int l = 0; l < 2 * G; ++l) {
        if (!(cardanoBits >> l & 1)) continue;
        const double re = laneOf(zRe.x[l / 2], l % 2);
        const double absolute = laneOf(zAbs.x[l / 2], l % 2);
        const double rho = std::pow(absolute, 1.0 / 3.0);
        const double cosine = std::fmin(1.0, std::fmax(-1.0, re / absolute));
        const double phi = std::acos(cosine) / 3.0;
        double lanes[2];
        _mm_storeu_pd(lanes, uRe.x[l / 2]);
        lanes[l % 2] = rho * std::cos(phi);
        uRe.x[l / 2] = _mm_loadu_pd(lanes);
        _mm_storeu_pd(lanes, uIm.x[l / 2]);
        lanes[l % 2] = rho * std::sin(phi);
        uIm.x[l / 2] = _mm_loadu_pd(lanes);
    }
    const Wide<G> k = Q / (uRe * uRe + uIm * uIm);
    const Wide<G> tRe = negated(uRe) + k * uRe;
    const Wide<G> tIm = negated(uIm) - k * uIm;
    const Wide<G> root1 = tRe - a;
    const Wide<G> limit = Wide<G>::all(1e-5);
    const Wide<G> complex = greater(magnitude(tIm), limit * root1) & greater(magnitude(tIm), limit);
    const Wide<G> h = negated(c2 + root1) / two;
    Wide<G> d = h * h - (c1 + root1 * (c2 + root1));
    const Wide<G> negativeRest = laneWise(d, zero, _mm_cmplt_pd);
    const Wide<G> roundOff = greater(d, negated(limit));
    const Wide<G> failed = cardano & (complex | without(negativeRest, roundOff));
    d = without(d, negativeRest);
    const Wide<G> root2 = h + squareRoot(d);
    const Wide<G> root3 = h - squareRoot(d);
    const Wide<G> triple = negated(a);
    const Wide<G> lambda1 = select(cardano, root1, triple);
    const Wide<G> lambda2 = select(cardano, root2, triple);
    const Wide<G> lambda3 = select(cardano, root3, triple);
    Wide<G> half;
    for (int g = 0; g < G; ++g) half.x[g] = _mm_set_pd(e[2 * g + 1], e[2 * g]);
    const Wide<G> spread = magnitude(two * (half - squareRoot(magnitude(lambda1)) - squareRoot(magnitude(lambda2)) -
                                            squareRoot(magnitude(lambda3))));
    const Wide<G> value = squareRoot(spread / Wide<G>::all(static_cast<double>(L)));
    const int failedBits = laneBits(failed);
    for (int l = 0; l < 2 * G; ++l) {
        const double estimate = laneOf(value.x[l / 2], l % 2);
        rmsd[l] = (failedBits >> l & 1) || std::isnan(estimate) ? ESTIMATE_FAILED : estimate;
    }
}

}  // namespace

double kabschFit(const Transform& M, const Transform& R, int L, double e, Transform& U) {
    double a[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = M.m[i][j];
    }
    double v[3][3];
    if (!jacobiEigen3(a, v)) {
        setIdentityRotation(U);
        return FIT_FAILED;
    }
    return rotationFromEigen(a, v, R, L, e, U);
}

void kabschFitBatch(int count, const Transform M[], const Transform R[], int L, const double e[], Transform U[],
                    double rmsd[]) {
    int n = 0;
    for (; n + 4 <= count; n += 4) kabschFitWide<2>(M + n, R + n, L, e + n, U + n, rmsd + n);
    for (; n + 2 <= count; n += 2) kabschFitWide<1>(M + n, R + n, L, e + n, U + n, rmsd + n);
    if (n < count) rmsd[n] = kabschFit(M[n], R[n], L, e[n], U[n]);
}

double kabschFitFromCorrelation(const Transform& R, int L, double e, Transform& U) {
    const Transform M = rotationMultiply(transposeRotation(R), R);
    return kabschFit(M, R, L, e, U);
}

double kabschRmsdEstimate(const Transform& R, int L, double e, Transform& M) {
    M = rotationMultiply(transposeRotation(R), R);
    const double m00 = M.m[0][0], m01 = M.m[0][1], m02 = M.m[0][2];
    const double m10 = M.m[1][0], m11 = M.m[1][1], m12 = M.m[1][2];
    const double m20 = M.m[2][0], m21 = M.m[2][1], m22 = M.m[2][2];
    const double c2 = -(m00 + m11 + m22);
    const double c1 = m00 * m11 + m00 * m22 + m11 * m22 - m12 * m21 - m02 * m20 - m01 * m10;
    const double det = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    const double c0 = -det;

    const double a = c2 / 3.0;
    const double Q = c1 / 3.0 - a * a;
    const double Rh = (c0 + a * (2.0 * a * a - c1)) / 2.0;
    const double D = Q * Q * Q + Rh * Rh;
    return estimateFromCoefficients(c2, c1, a, Q, Rh, D, L, e);
}

void kabschRmsdEstimateBatch(int count, const Transform R[], int L, const double e[], Transform M[], double rmsd[]) {
    int n = 0;
    for (; n + 4 <= count; n += 4) estimateWide<2>(R + n, L, e + n, M + n, rmsd + n);
    for (; n + 2 <= count; n += 2) estimateWide<1>(R + n, L, e + n, M + n, rmsd + n);
    if (n < count) rmsd[n] = kabschRmsdEstimate(R[n], L, e[n], M[n]);
}

// The move of group 2 onto group 1: to the origin from c2, the rotation U, then to c1. U keeps its
// zero translation column: the solvers write only its rotation.
Transform fittedMove(const Transform& U, const Vec3& c1, const Vec3& c2) {
    Transform toOrigin = identityTransform;
    toOrigin.m[0][3] = -c2.x;
    toOrigin.m[1][3] = -c2.y;
    toOrigin.m[2][3] = -c2.z;
    Transform toReference = identityTransform;
    toReference.m[0][3] = c1.x;
    toReference.m[1][3] = c1.y;
    toReference.m[2][3] = c1.z;
    return transformCompose(toReference, transformCompose(U, toOrigin));
}

}  // namespace vorn
