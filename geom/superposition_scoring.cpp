// The superposition of two weighted groups of alignment rows over a run of positions, and the
// per-position score of an RMSD read from a table.
#include "geom/superposition_scoring.hpp"

#include <algorithm>
#include <array>
#include <emmintrin.h>
#include <vector>

#include "base/thread_storage.hpp"
#include "geom/superposition.hpp"

namespace vorn {
namespace {

// The anchor rows of the score table. Between them the table follows the monotone piecewise-cubic
// Hermite curve through the anchors, so it is smooth and never rises.
struct Anchor {
    int index;
    double value;
};

constexpr Anchor scoreAnchors[] = {
    {0, 22.483},
    {1, 22.483},
    {2, 14.25664538781148},
    {3, 10.92169821004553},
    {4, 9.04024986495603},
    {5, 7.80712573188103},
    {10, 4.95055922508055},
    {20, 3.1391881574226},
    {30, 2.30258509299405},
    {40, 1.98069751050723},
    {50, 1.74070455392155},
    {60, 1.53772827477002},
    {80, 1.27672372823129},
    {100, 1.09582401547454},
    {200, 0.68871661963172},
    {300, 0.56481009037288},
    {400, 0.50889057066131},
    {500, 0.47372147620723},
    {600, 0.44512481037158},
    {700, 0.4189061628609},
    {800, 0.39395820823598},
    {900, 0.36984636293846},
    {1000, 0.34674189059674},
    {1100, 0.32506265231848},
    {1200, 0.30466580517997},
    {1300, 0.28529248056945},
    {1400, 0.2667798547858},
    {1500, 0.2484291066946},
    {1600, 0.23026278854996},
    {1700, 0.21227543988159},
    {1800, 0.19437918815938},
    {1900, 0.17672792566993},
    {2000, 0.15911573134238},
    {2100, 0.14123878406863},
    {2200, 0.12344288914547},
    {2300, 0.10704825494276},
    {2400, 0.09222526983064},
    {2500, 0.07891482613856},
    {2600, 0.06708811379467},
    {2700, 0.05669525252313},
    {2800, 0.04743632512363},
    {2801, 0.04734735438808},
    {2900, 0.03906360929632},
    {2999, 0.03140820390084},
};
constexpr int anchorCount = static_cast<int>(sizeof scoreAnchors / sizeof scoreAnchors[0]);

constexpr double secantSlope(int k) {
    return (scoreAnchors[k + 1].value - scoreAnchors[k].value) /
           (scoreAnchors[k + 1].index - scoreAnchors[k].index);
}

constexpr bool sameSign(double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// Knot slopes of the monotone cubic (Fritsch-Carlson conditions met by the weighted harmonic mean
// of the neighbouring secants; zero where the data are flat or turn).
constexpr double knotSlope(int k) {
    if (k == 0 || k == anchorCount - 1) {
        // One-sided three-point slope, clipped to keep the end intervals monotone.
        const bool first = k == 0;
        const int i = first ? 0 : anchorCount - 2;
        const int j = first ? 1 : anchorCount - 3;
        const double h0 = scoreAnchors[i + 1].index - scoreAnchors[i].index;
        const double h1 = scoreAnchors[j + 1].index - scoreAnchors[j].index;
        const double d0 = secantSlope(i);
        const double d1 = secantSlope(j);
        double m = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        const double absM = m < 0 ? -m : m;
        const double absThree = d0 < 0 ? -3 * d0 : 3 * d0;
        if (!sameSign(m, d0)) {
            m = 0;
        } else if (!sameSign(d0, d1) && absM > absThree) {
            m = 3 * d0;
        }
        return m;
    }
    const double dl = secantSlope(k - 1);
    const double dr = secantSlope(k);
    if (!sameSign(dl, dr)) return 0;
    const double hl = scoreAnchors[k].index - scoreAnchors[k - 1].index;
    const double hr = scoreAnchors[k + 1].index - scoreAnchors[k].index;
    const double w1 = 2 * hr + hl;
    const double w2 = hr + 2 * hl;
    return (w1 + w2) / (w1 / dl + w2 / dr);
}

constexpr std::array<double, RMSD_SCORE_TABLE_SIZE> buildScoreTable() {
    std::array<double, RMSD_SCORE_TABLE_SIZE> table{};
    for (int k = 0; k + 1 < anchorCount; ++k) {
        const int i0 = scoreAnchors[k].index;
        const int i1 = scoreAnchors[k + 1].index;
        const double y0 = scoreAnchors[k].value;
        const double y1 = scoreAnchors[k + 1].value;
        const double h = i1 - i0;
        const double m0 = knotSlope(k) * h;
        const double m1 = knotSlope(k + 1) * h;
        table[i0] = y0;
        for (int i = i0 + 1; i < i1; ++i) {
            const double t = (i - i0) / h;
            const double t2 = t * t;
            const double t3 = t2 * t;
            table[i] = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * y1 +
                       (t3 - t2) * m1;
        }
    }
    table[scoreAnchors[anchorCount - 1].index] = scoreAnchors[anchorCount - 1].value;
    table[RMSD_SCORE_TABLE_SIZE - 1] = -99;
    return table;
}

constexpr std::array<double, RMSD_SCORE_TABLE_SIZE> scoreTable = buildScoreTable();

constexpr bool tableFallsMonotonically() {
    for (int i = 0; i + 1 < RMSD_SCORE_TABLE_SIZE - 1; ++i) {
        if (scoreTable[i + 1] > scoreTable[i]) return false;
    }
    return true;
}
static_assert(tableFallsMonotonically());

// Stack storage for the per-position weights of runs up to this length.
constexpr int FIXED_RUN_LIMIT = 1000;

}  // namespace

#define VORN_T1(n) scoreTable[n],
#define VORN_T10(n) VORN_T1((n) * 10 + 0) VORN_T1((n) * 10 + 1) VORN_T1((n) * 10 + 2) VORN_T1((n) * 10 + 3) \
    VORN_T1((n) * 10 + 4) VORN_T1((n) * 10 + 5) VORN_T1((n) * 10 + 6) VORN_T1((n) * 10 + 7) VORN_T1((n) * 10 + 8) \
    VORN_T1((n) * 10 + 9)
#define VORN_T100(n) VORN_T10((n) * 10 + 0) VORN_T10((n) * 10 + 1) VORN_T10((n) * 10 + 2) VORN_T10((n) * 10 + 3) \
    VORN_T10((n) * 10 + 4) VORN_T10((n) * 10 + 5) VORN_T10((n) * 10 + 6) VORN_T10((n) * 10 + 7) VORN_T10((n) * 10 + 8) \
    VORN_T10((n) * 10 + 9)
#define VORN_T1000(n) VORN_T100((n) * 10 + 0) VORN_T100((n) * 10 + 1) VORN_T100((n) * 10 + 2) VORN_T100((n) * 10 + 3) \
    VORN_T100((n) * 10 + 4) VORN_T100((n) * 10 + 5) VORN_T100((n) * 10 + 6) VORN_T100((n) * 10 + 7) \
    VORN_T100((n) * 10 + 8) VORN_T100((n) * 10 + 9)

// The table is computed at compile time above; the index expansion only copies it into the
// declared array, element by element, as a constant initialiser.
const double rmsdScoreTable[RMSD_SCORE_TABLE_SIZE] = {VORN_T1000(0) VORN_T1000(1) VORN_T1000(2) scoreTable[3000]};

#undef VORN_T1
#undef VORN_T10
#undef VORN_T100
#undef VORN_T1000

double rmsdTableScore(double rmsd, int L) {
    // Negative values (MISSING_RESIDUE) and NaN are no superposition: they score nothing, and never
    // index the table.
    if (!(rmsd >= 0.0) || rmsd > SCORE_RMSD_LIMIT) return 0.0;
    const double u = 1000.0 * rmsd;
    const int i = static_cast<int>(u);
    const double f = u - i;
    return L * ((1.0 - f) * rmsdScoreTable[i] + f * rmsdScoreTable[i + 1]);
}

namespace {

// The weighted sum of one group's C-alphas at position `cell`, and its weights into *weight.
// False when a row's cell is not present.
inline bool addGroupPosition(const GroupRow* rows, int count, int cell, double* weight, Vec3& centroid) {
    double w = 0.0;
    Vec3 sum;
    for (int r = 0; r < count; ++r) {
        const AlignedResidue& residue = rows[r].cells[cell];
        if (!residue.present) return false;
        const double rw = rows[r].weight;
        w += rw;
        sum.x += rw * residue.ca.x;
        sum.y += rw * residue.ca.y;
        sum.z += rw * residue.ca.z;
    }
    *weight = w;
    // Dividing by a weight of 1 changes nothing; a weight of 0 gives the position nothing to add.
    if (w == 1.0) {
        centroid = centroid + sum;
    } else if (w != 0.0) {
        centroid.x += sum.x / w;
        centroid.y += sum.y / w;
        centroid.z += sum.z / w;
    }
    return true;
}

// The weighted mean of one group's C-alphas about `centre` at position `cell` into m, and the
// weighted mean squared distance from `centre` as the return value.
inline double groupMoment(const GroupRow* rows, int count, int cell, double weight, const Vec3& centre, Vec3& m) {
    double s = 0.0;
    m = Vec3{};
    if (weight == 1.0) {
        for (int r = 0; r < count; ++r) {
            const double rw = rows[r].weight;
            const Vec3 d = rows[r].cells[cell].ca - centre;
            m.x += rw * d.x;
            m.y += rw * d.y;
            m.z += rw * d.z;
            s += rw * dot(d, d);
        }
    } else {
        for (int r = 0; r < count; ++r) {
            const double rw = rows[r].weight;
            const Vec3 d = rows[r].cells[cell].ca - centre;
            m.x += rw * d.x / weight;
            m.y += rw * d.y / weight;
            m.z += rw * d.z / weight;
            s += rw * dot(d, d) / weight;
        }
    }
    return s;
}

// R[i][j] += x[i] * y[j] for the fixed group's mean offset x and the moving group's y.
inline void addCorrelation(Transform& R, const Vec3& m1, const Vec3& m2) {
    const double x[3] = {m1.x, m1.y, m1.z};
    const double y[3] = {m2.x, m2.y, m2.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) R.m[i][j] += x[i] * y[j];
    }
}

// The full fit from M = R^T R formed by the estimate, and the transform it gives.
double fitWithProduct(const Transform& M, const Transform& R, int L, double e, const Vec3& c1, const Vec3& c2,
                      Transform& T) {
    // U keeps its zero translation column: the solvers write only its rotation.
    Transform U;
    const double rmsd = kabschFit(M, R, L, e, U);
    T = fittedMove(U, c1, c2);
    return rmsd;
}

// Moves the moving group onto the fixed one once its correlation R and half-norm e are known:
// the estimate first when a threshold is given (returned at once when its score falls below it),
// else or then the full fit, and T = translate(+c1) after U after translate(-c2).
double fitCorrelation(const Transform& R, int L, double e, const Vec3& c1, const Vec3& c2, Transform& T,
                      double threshold) {
    if (threshold > 0.0) {
        Transform M;
        const double estimate = kabschRmsdEstimate(R, L, e, M);
        if (rmsdTableScore(estimate, L) < threshold) return estimate;
        return fitWithProduct(M, R, L, e, c1, c2, T);
    }
    Transform U;
    const double rmsd = kabschFitFromCorrelation(R, L, e, U);
    T = fittedMove(U, c1, c2);
    return rmsd;
}

double superposeWithStorage(int a, int b, int firstCount, int secondCount, const GroupRow* group1Rows,
                            const GroupRow* group2Rows, int L, Transform& T, double threshold, double* W1,
                            double* W2) {
    Vec3 c1;
    Vec3 c2;
    for (int k = 0; k < L; ++k) {
        if (!addGroupPosition(group1Rows, firstCount, a + k, &W1[k], c1)) return MISSING_RESIDUE;
        if (!addGroupPosition(group2Rows, secondCount, b + k, &W2[k], c2)) return MISSING_RESIDUE;
    }
    c1 = Vec3{c1.x / L, c1.y / L, c1.z / L};
    c2 = Vec3{c2.x / L, c2.y / L, c2.z / L};

    double E = 0.0;
    Transform R;
    for (int k = 0; k < L; ++k) {
        if (W1[k] == 0.0 || W2[k] == 0.0) continue;
        Vec3 m1;
        Vec3 m2;
        const double s1 = groupMoment(group1Rows, firstCount, a + k, W1[k], c1, m1);
        const double s2 = groupMoment(group2Rows, secondCount, b + k, W2[k], c2, m2);
        E += s1 + s2;
        addCorrelation(R, m1, m2);
    }
    return fitCorrelation(R, L, E / 2.0, c1, c2, T, threshold);
}

}  // namespace

double superposeGroups(int a, int b, int firstCount, int secondCount, const GroupRow* group1Rows,
                       const GroupRow* group2Rows, int L, Transform& T, double threshold) {
    if (L <= FIXED_RUN_LIMIT) {
        double W1[FIXED_RUN_LIMIT];
        double W2[FIXED_RUN_LIMIT];
        return superposeWithStorage(a, b, firstCount, secondCount, group1Rows, group2Rows, L, T, threshold, W1, W2);
    }
    std::vector<double> weights(2 * static_cast<std::size_t>(L));
    return superposeWithStorage(a, b, firstCount, secondCount, group1Rows, group2Rows, L, T, threshold,
                                weights.data(), weights.data() + L);
}


void groupWindowOf(const GroupRow* rows, int count, int start, int L, GroupWindow& window) {
    window.length = L;
    window.missing = false;
    window.weightless = false;
    Vec3 centroid;
    for (int k = 0; k < L; ++k) {
        if (!addGroupPosition(rows, count, start + k, &window.weight[k], centroid)) {
            window.missing = true;
            return;
        }
    }
    centroid = Vec3{centroid.x / L, centroid.y / L, centroid.z / L};
    window.centroid = centroid;
    for (int k = 0; k < L; ++k) {
        window.mean[k] = Vec3{};
        window.spread[k] = 0.0;
        // A weightless position is skipped by every superposition; its moment would divide by zero.
        if (window.weight[k] == 0.0) {
            window.weightless = true;
            continue;
        }
        window.spread[k] = groupMoment(rows, count, start + k, window.weight[k], centroid, window.mean[k]);
    }
}

double superposeWindows(const GroupWindow& fixed, const GroupWindow& moving, Transform& T, double threshold) {
    if (fixed.missing || moving.missing) return MISSING_RESIDUE;
    const int L = fixed.length;
    double E = 0.0;
    Transform R;
    for (int k = 0; k < L; ++k) {
        if (fixed.weight[k] == 0.0 || moving.weight[k] == 0.0) continue;
        E += fixed.spread[k] + moving.spread[k];
        addCorrelation(R, fixed.mean[k], moving.mean[k]);
    }
    return fitCorrelation(R, L, E / 2.0, fixed.centroid, moving.centroid, T, threshold);
}

namespace {

// Whether a window can take a lane: nothing missing and no weightless position (which the single
// call skips, a branch the lanes do not take).
bool laneable(const GroupWindow& window) { return !window.missing && !window.weightless; }

// Window pairs taken through the lanes together.
constexpr int BATCH = 32;

inline double lane(__m128d x, int l) {
    double lanes[2];
    _mm_storeu_pd(lanes, x);
    return lanes[l];
}

// The correlation R and half-norm e of the fixed window with two moving ones, in the order of
// superposeWindows: r_ij accumulates x_i y_j position by position.
void correlatePair(const GroupWindow& fixed, const GroupWindow& first, const GroupWindow& second, Transform R[2],
                   double e[2]) {
    __m128d E = _mm_setzero_pd();
    __m128d r00 = E, r01 = E, r02 = E, r10 = E, r11 = E, r12 = E, r20 = E, r21 = E, r22 = E;
    for (int k = 0; k < fixed.length; ++k) {
        const __m128d s1 = _mm_set1_pd(fixed.spread[k]);
        const __m128d s2 = _mm_set_pd(second.spread[k], first.spread[k]);
        E = _mm_add_pd(E, _mm_add_pd(s1, s2));
        const Vec3& m1 = fixed.mean[k];
        const __m128d x0 = _mm_set1_pd(m1.x), x1 = _mm_set1_pd(m1.y), x2 = _mm_set1_pd(m1.z);
        const Vec3& a = first.mean[k];
        const Vec3& b = second.mean[k];
        const __m128d y0 = _mm_set_pd(b.x, a.x), y1 = _mm_set_pd(b.y, a.y), y2 = _mm_set_pd(b.z, a.z);
        r00 = _mm_add_pd(r00, _mm_mul_pd(x0, y0));
        r01 = _mm_add_pd(r01, _mm_mul_pd(x0, y1));
        r02 = _mm_add_pd(r02, _mm_mul_pd(x0, y2));
        r10 = _mm_add_pd(r10, _mm_mul_pd(x1, y0));
        r11 = _mm_add_pd(r11, _mm_mul_pd(x1, y1));
        r12 = _mm_add_pd(r12, _mm_mul_pd(x1, y2));
        r20 = _mm_add_pd(r20, _mm_mul_pd(x2, y0));
        r21 = _mm_add_pd(r21, _mm_mul_pd(x2, y1));
        r22 = _mm_add_pd(r22, _mm_mul_pd(x2, y2));
    }
    const __m128d half = _mm_div_pd(E, _mm_set1_pd(2.0));
    const __m128d r[3][3] = {{r00, r01, r02}, {r10, r11, r12}, {r20, r21, r22}};
    for (int l = 0; l < 2; ++l) {
        R[l] = Transform{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) R[l].m[i][j] = lane(r[i][j], l);
        }
        e[l] = lane(half, l);
    }
}

// Working storage of superposeWindowBatch, kept per thread: every entry is written before it is read.
struct BatchStorage {
    Transform R[BATCH];
    Transform M[BATCH];
    Transform fitM[BATCH];
    Transform fitR[BATCH];
    Transform U[BATCH];
};

}  // namespace

void superposeWindowBatch(const GroupWindow& fixed, const GroupWindow* const moving[], int count, Transform T[],
                          double threshold, double results[]) {
    const bool lanes = threshold > 0.0 && laneable(fixed);
    const int L = fixed.length;
    BatchStorage& storage = threadStorage<BatchStorage>();
    for (int first = 0; first < count; first += BATCH) {
        const int n = std::min(BATCH, count - first);
        int laned[BATCH];
        int lanedCount = 0;
        for (int i = first; i < first + n; ++i) {
            if (lanes && laneable(*moving[i])) {
                laned[lanedCount++] = i;
            } else {
                results[i] = superposeWindows(fixed, *moving[i], T[i], threshold);
            }
        }
        // Correlations two at a time (an odd last one shares the lanes with itself), then the estimates.
        Transform* R = storage.R;
        Transform* M = storage.M;
        double e[BATCH];
        double estimates[BATCH];
        for (int p = 0; p < lanedCount; p += 2) {
            const int q = p + 1 < lanedCount ? p + 1 : p;
            Transform pairR[2];
            double pairE[2];
            correlatePair(fixed, *moving[laned[p]], *moving[laned[q]], pairR, pairE);
            for (int l = 0; l < 2 && p + l < lanedCount; ++l) {
                R[p + l] = pairR[l];
                e[p + l] = pairE[l];
            }
        }
        kabschRmsdEstimateBatch(lanedCount, R, L, e, M, estimates);
        // The full fits of those whose estimate scores enough, side by side.
        int fitting[BATCH];
        Transform* fitM = storage.fitM;
        Transform* fitR = storage.fitR;
        double fitE[BATCH];
        int fittingCount = 0;
        for (int p = 0; p < lanedCount; ++p) {
            if (rmsdTableScore(estimates[p], L) < threshold) {
                results[laned[p]] = estimates[p];
            } else {
                fitM[fittingCount] = M[p];
                fitR[fittingCount] = R[p];
                fitE[fittingCount] = e[p];
                fitting[fittingCount++] = laned[p];
            }
        }
        // The solvers write only the rotation; the translation column must be zero.
        Transform* U = storage.U;
        for (int f = 0; f < fittingCount; ++f) U[f] = Transform{};
        double rmsd[BATCH];
        kabschFitBatch(fittingCount, fitM, fitR, L, fitE, U, rmsd);
        for (int f = 0; f < fittingCount; ++f) {
            const int i = fitting[f];
            results[i] = rmsd[f];
            T[i] = fittedMove(U[f], fixed.centroid, moving[i]->centroid);
        }
    }
}

namespace {

// addGroupPosition of a packed group: the weights' sum and the weighted sum of the C-alphas at k.
inline void packedPositionSum(const PackedGroup& g, int k, double& weight, Vec3& sum) {
    const Vec3* ca = g.ca + static_cast<std::size_t>(k) * g.stride + g.first;
    double w = 0.0;
    Vec3 s;
    for (int r = 0; r < g.count; ++r) {
        const double rw = g.weights[r];
        w += rw;
        s.x += rw * ca[r].x;
        s.y += rw * ca[r].y;
        s.z += rw * ca[r].z;
    }
    weight = w;
    sum = s;
}

// addGroupPosition's step from one position's sums to the running centroid.
inline void addPositionSum(double weight, const Vec3& sum, Vec3& centroid) {
    if (weight == 1.0) {
        centroid = centroid + sum;
    } else if (weight != 0.0) {
        centroid.x += sum.x / weight;
        centroid.y += sum.y / weight;
        centroid.z += sum.z / weight;
    }
}

// groupMoment of a packed group.
inline double packedMoment(const PackedGroup& g, int k, double weight, const Vec3& centre, Vec3& m) {
    const Vec3* ca = g.ca + static_cast<std::size_t>(k) * g.stride + g.first;
    double s = 0.0;
    m = Vec3{};
    if (weight == 1.0) {
        for (int r = 0; r < g.count; ++r) {
            const double rw = g.weights[r];
            const Vec3 d = ca[r] - centre;
            m.x += rw * d.x;
            m.y += rw * d.y;
            m.z += rw * d.z;
            s += rw * dot(d, d);
        }
    } else {
        for (int r = 0; r < g.count; ++r) {
            const double rw = g.weights[r];
            const Vec3 d = ca[r] - centre;
            m.x += rw * d.x / weight;
            m.y += rw * d.y / weight;
            m.z += rw * d.z / weight;
            s += rw * dot(d, d) / weight;
        }
    }
    return s;
}

// Positions per task when the sums are spread over threads; below this many row cells in all, one
// thread does them.
constexpr int PACKED_POSITIONS_PER_TASK = 16;
constexpr long PACKED_PARALLEL_CELLS = 20000;

}  // namespace

double superposePackedGroups(const PackedGroup& group1, const PackedGroup& group2, int L, Transform& T,
                             TaskPool* pool) {
    std::vector<double> W1(L), W2(L), s1(L), s2(L);
    std::vector<Vec3> sum1(L), sum2(L);
    const long cells = static_cast<long>(L) * (group1.count + group2.count);
    const bool spread = pool && pool->threadCount() > 1 && cells >= PACKED_PARALLEL_CELLS;
    const int tasks = (L + PACKED_POSITIONS_PER_TASK - 1) / PACKED_POSITIONS_PER_TASK;
    auto eachPosition = [&](const auto& step) {
        if (!spread) {
            for (int k = 0; k < L; ++k) step(k);
            return;
        }
        pool->run(tasks, [&](int t) {
            const int end = std::min(L, (t + 1) * PACKED_POSITIONS_PER_TASK);
            for (int k = t * PACKED_POSITIONS_PER_TASK; k < end; ++k) step(k);
        });
    };

    eachPosition([&](int k) {
        packedPositionSum(group1, k, W1[k], sum1[k]);
        packedPositionSum(group2, k, W2[k], sum2[k]);
    });
    Vec3 c1;
    Vec3 c2;
    for (int k = 0; k < L; ++k) {
        addPositionSum(W1[k], sum1[k], c1);
        addPositionSum(W2[k], sum2[k], c2);
    }
    c1 = Vec3{c1.x / L, c1.y / L, c1.z / L};
    c2 = Vec3{c2.x / L, c2.y / L, c2.z / L};

    // sum1 and sum2 now hold the moments about the centroids.
    eachPosition([&](int k) {
        if (W1[k] == 0.0 || W2[k] == 0.0) return;
        s1[k] = packedMoment(group1, k, W1[k], c1, sum1[k]);
        s2[k] = packedMoment(group2, k, W2[k], c2, sum2[k]);
    });
    double E = 0.0;
    Transform R;
    for (int k = 0; k < L; ++k) {
        if (W1[k] == 0.0 || W2[k] == 0.0) continue;
        E += s1[k] + s2[k];
        const double x[3] = {sum1[k].x, sum1[k].y, sum1[k].z};
        const double y[3] = {sum2[k].x, sum2[k].y, sum2[k].z};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) R.m[i][j] += x[i] * y[j];
        }
    }
    const double e = E / 2.0;
    Transform U;
    const double rmsd = kabschFitFromCorrelation(R, L, e, U);
    T = fittedMove(U, c1, c2);
    return rmsd;
}

}  // namespace vorn
