#include "geom/superposition.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/geom/random_geometry.hpp"

namespace vorn {
namespace {

// The solvers' input built directly from two point sets: both centred on their own centroid, R the
// correlation of reference x with moving y, e half the summed squared norms.
struct FitInput {
    Transform R;
    double e = 0;
    int L = 0;
    std::vector<Vec3> x;  // centred reference
    std::vector<Vec3> y;  // centred moving set
};

FitInput fitInput(const std::vector<Vec3>& reference, const std::vector<Vec3>& moving) {
    FitInput in;
    in.L = static_cast<int>(reference.size());
    const Vec3 cx = test::centroidOf(reference);
    const Vec3 cy = test::centroidOf(moving);
    for (int k = 0; k < in.L; ++k) {
        const Vec3 x = reference[k] - cx;
        const Vec3 y = moving[k] - cy;
        in.x.push_back(x);
        in.y.push_back(y);
        const double xs[3] = {x.x, x.y, x.z};
        const double ys[3] = {y.x, y.y, y.z};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) in.R.m[i][j] += xs[i] * ys[j];
        }
        in.e += (dot(x, x) + dot(y, y)) / 2;
    }
    return in;
}

// The RMSD actually reached by rotating the centred moving set with U.
double appliedRmsd(const FitInput& in, const Transform& U) {
    double sum = 0;
    for (int k = 0; k < in.L; ++k) {
        const Vec3 d = in.x[k] - transformApply(U, in.y[k]);
        sum += dot(d, d);
    }
    return std::sqrt(sum / in.L);
}

std::vector<Vec3> mirrored(const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    for (const Vec3& p : points) out.push_back({-p.x, p.y, p.z});
    return out;
}

void expectProperRotation(const Transform& U) {
    EXPECT_NEAR(test::determinant(U), 1.0, 1e-12);
    EXPECT_LT(test::orthonormalityError(U), 1e-12);
}

TEST(KabschFit, RecoversRandomRigidMotions) {
    test::Random random(20240501);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 4 + trial % 40;
        const std::vector<Vec3> y = random.cloud(n, 20);
        const Transform motion = random.rigidMotion(50);
        const FitInput in = fitInput(test::moved(motion, y), y);
        Transform U;
        const double rmsd = kabschFitFromCorrelation(in.R, in.L, in.e, U);
        ASSERT_LT(test::maxDifference(U, motion, false), 1e-9) << "trial " << trial;
        // The RMSD is a square root of a difference of sums of squares, and the square root of the
        // smallest eigenvalue magnifies its round-off when the points lie near a plane: for clouds of
        // 20 A, zero means below 1e-4 A.
        EXPECT_LT(rmsd, 1e-4) << "trial " << trial;
        // The translation follows from the centroids and the recovered rotation.
        const Vec3 cx = test::centroidOf(test::moved(motion, y));
        const Vec3 cy = test::centroidOf(y);
        const Vec3 t = cx - transformApply(U, cy);
        EXPECT_NEAR(t.x, motion.m[0][3], 1e-9);
        EXPECT_NEAR(t.y, motion.m[1][3], 1e-9);
        EXPECT_NEAR(t.z, motion.m[2][3], 1e-9);
        Transform M;
        EXPECT_LT(kabschRmsdEstimate(in.R, in.L, in.e, M), 1e-4) << "trial " << trial;
    }
}

TEST(KabschFit, ReportsTheRmsdItsRotationReachesAndNoRotationDoesBetter) {
    test::Random random(77);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 4 + trial % 30;
        const std::vector<Vec3> y = random.cloud(n, 15);
        std::vector<Vec3> x = test::moved(random.rigidMotion(40), y);
        for (Vec3& p : x) p = p + random.point(1.5);
        const FitInput in = fitInput(x, y);
        Transform U;
        const double rmsd = kabschFitFromCorrelation(in.R, in.L, in.e, U);
        expectProperRotation(U);
        const double reached = appliedRmsd(in, U);
        ASSERT_NEAR(rmsd, reached, 1e-9 * (1 + reached)) << "trial " << trial;
        // Optimality: small turns away from U about any axis never lower the RMSD.
        for (int k = 0; k < 6; ++k) {
            Vec3 axis = random.point(1);
            axis = (1 / length(axis)) * axis;
            const Transform turned = rotationMultiply(test::axisRotation(axis, 1e-3), U);
            EXPECT_GE(appliedRmsd(in, turned), reached - 1e-12);
        }
        // When no reflection fits better (det R > 0) the closed form agrees with the decomposition.
        Transform M;
        const double estimate = kabschRmsdEstimate(in.R, in.L, in.e, M);
        if (test::determinant(in.R) > 0) {
            EXPECT_NEAR(estimate, rmsd, 1e-6 * (1 + rmsd)) << "trial " << trial;
        }
    }
}

TEST(KabschFit, MirroredSetGetsProperRotationAndEstimateOfReflectedFit) {
    test::Random random(5);
    for (int trial = 0; trial < 100; ++trial) {
        const std::vector<Vec3> y = random.cloud(6 + trial % 20, 12);
        const std::vector<Vec3> x = mirrored(test::moved(random.rigidMotion(30), y));
        const FitInput in = fitInput(x, y);
        Transform U;
        const double rmsd = kabschFitFromCorrelation(in.R, in.L, in.e, U);
        expectProperRotation(U);
        EXPECT_GT(rmsd, 0.1);
        EXPECT_NEAR(rmsd, appliedRmsd(in, U), 1e-9 * (1 + rmsd));
        // The estimate allows the reflection, so it sees the exact mirror: RMSD 0.
        Transform M;
        const double estimate = kabschRmsdEstimate(in.R, in.L, in.e, M);
        EXPECT_LT(estimate, 1e-5);
        EXPECT_LT(estimate, rmsd);
    }
}

TEST(KabschRmsdEstimate, NeverExceedsTheFitAndEqualsTheFitOfTheMirrorImage) {
    test::Random random(99);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 4 + trial % 25;
        const std::vector<Vec3> y = random.cloud(n, 10);
        std::vector<Vec3> x = trial % 2 ? mirrored(random.cloud(n, 10)) : random.cloud(n, 10);
        if (trial % 3 == 0) x = test::moved(random.rigidMotion(10), y);
        for (Vec3& p : x) p = p + random.point(trial % 5);
        const FitInput in = fitInput(x, y);
        Transform U;
        Transform M;
        const double fit = kabschFitFromCorrelation(in.R, in.L, in.e, U);
        const double estimate = kabschRmsdEstimate(in.R, in.L, in.e, M);
        // Round-off: see RecoversRandomRigidMotions.
        ASSERT_LE(estimate, fit + 1e-4 + 1e-6 * fit) << "trial " << trial;
        // The best fit allowing a reflection is the better of the proper fits of y and of its mirror.
        const FitInput flipped = fitInput(x, mirrored(y));
        const double mirrorFit = kabschFitFromCorrelation(flipped.R, flipped.L, flipped.e, U);
        EXPECT_NEAR(estimate, std::fmin(fit, mirrorFit), 1e-4 + 1e-6 * fit) << "trial " << trial;
        // The estimate leaves M = R^T R for the fit to reuse.
        Transform U2;
        EXPECT_EQ(kabschFit(M, in.R, in.L, in.e, U2), fit);
    }
}

TEST(KabschFit, IdenticalSetsGiveIdentityAndZero) {
    const std::vector<Vec3> points = {{1, 2, 3}, {-4, 0.5, 2}, {3, -3, -1}, {0, 7, -2}, {2, 2, 8}};
    const FitInput in = fitInput(points, points);
    Transform U;
    EXPECT_LT(kabschFitFromCorrelation(in.R, in.L, in.e, U), 1e-6);
    EXPECT_LT(test::maxDifference(U, identityTransform, false), 1e-12);
    Transform M;
    EXPECT_LT(kabschRmsdEstimate(in.R, in.L, in.e, M), 1e-6);
}

// A diagonal correlation matrix: the decomposition does nothing and the sort orders the axes.
struct DiagonalCase {
    const char* name;
    double d[3];
    double expectedU[3];  // the rotation is diagonal too
    double expectedRmsd;  // sqrt(|2 (e - s1 - s2 - sigma s3)| / L) with e = 20, L = 4
};

void PrintTo(const DiagonalCase& c, std::ostream* os) { *os << c.name; }

class KabschFitDiagonal : public testing::TestWithParam<DiagonalCase> {};

TEST_P(KabschFitDiagonal, SortsAxesAndKeepsHandedness) {
    const DiagonalCase& c = GetParam();
    Transform R;
    for (int i = 0; i < 3; ++i) R.m[i][i] = c.d[i];
    Transform U;
    U.m[0][3] = 7;  // the translation column is the caller's
    const double rmsd = kabschFitFromCorrelation(R, 4, 20, U);
    EXPECT_NEAR(rmsd, c.expectedRmsd, 1e-12);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(U.m[i][j], i == j ? c.expectedU[i] : 0.0, 1e-15) << i << j;
    }
    EXPECT_EQ(U.m[0][3], 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KabschFitDiagonal,
    testing::Values(
        // Singular values 3, 2, 1: RMSD sqrt(2 (20 - 6) / 4).
        DiagonalCase{"Positive", {2, 3, 1}, {1, 1, 1}, std::sqrt(7.0)},
        // Two negative entries are a half turn about z.
        DiagonalCase{"HalfTurn", {-2, -3, 1}, {-1, -1, 1}, std::sqrt(7.0)},
        // One negative entry is a reflection: the smallest singular value counts against the fit.
        DiagonalCase{"ReflectedSmallest", {2, 3, -1}, {1, 1, 1}, std::sqrt(2 * (20 - 5 + 1) / 4.0)},
        // The reflection sits on the largest value: the best proper fit is a half turn about x,
        // which gives up the smallest value instead.
        DiagonalCase{"ReflectedLargest", {2, -3, 1}, {1, -1, -1}, std::sqrt(2 * (20 - 5 + 1) / 4.0)}),
    [](const testing::TestParamInfo<DiagonalCase>& param) { return std::string(param.param.name); });

TEST(KabschRmsdEstimate, ThreeEqualEigenvaluesUseAThirdOfTheTrace) {
    // R = 2 Q for a rotation Q: M = 4 I, singular values 2, 2, 2.
    const Transform Q = test::axisRotation({0, 0.6, 0.8}, 0.7);
    Transform R;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) R.m[i][j] = 2 * Q.m[i][j];
    }
    Transform M;
    const double estimate = kabschRmsdEstimate(R, 5, 10, M);
    EXPECT_NEAR(estimate, std::sqrt(2 * (10 - 6) / 5.0), 1e-7);
    Transform U;
    EXPECT_NEAR(kabschFit(M, R, 5, 10, U), std::sqrt(2 * (10 - 6) / 5.0), 1e-9);
    EXPECT_LT(test::maxDifference(U, Q, false), 1e-9);

    // Exactly representable: the triple-root shortcut, no cube roots.
    Transform scaled;
    for (int i = 0; i < 3; ++i) scaled.m[i][i] = 3;
    EXPECT_EQ(kabschRmsdEstimate(scaled, 2, 9, M), 0.0);
}

// Rank-deficient inputs: a line, coincident points, one point. The fit must still be a proper
// rotation with a finite RMSD.
TEST(KabschFit, CollinearPointsGiveProperRotationAlongTheLine) {
    test::Random random(3);
    for (int trial = 0; trial < 50; ++trial) {
        Vec3 direction = random.point(1);
        direction = (1 / length(direction)) * direction;
        std::vector<Vec3> y;
        for (int k = 0; k < 5 + trial % 7; ++k) y.push_back((random.uniform(-10, 10)) * direction);
        const Transform motion = random.rigidMotion(20);
        const FitInput in = fitInput(test::moved(motion, y), y);
        Transform U;
        const double rmsd = kabschFitFromCorrelation(in.R, in.L, in.e, U);
        ASSERT_TRUE(std::isfinite(rmsd));
        expectProperRotation(U);
        // Two eigenvalues are round-off of order 1e-16 mu1, and their square roots enter the RMSD:
        // it is zero only to about 1e-8 of the spread, after a square root about 1e-4 of it.
        EXPECT_LT(rmsd, 1e-3 * std::sqrt(in.e / in.L));
        EXPECT_LT(appliedRmsd(in, U), 1e-9);
        Transform M;
        EXPECT_TRUE(std::isfinite(kabschRmsdEstimate(in.R, in.L, in.e, M)));
    }
    // Both sets on the same line: nothing to turn about it, so the rotation is the identity.
    const std::vector<Vec3> line = {{0, 0, -2}, {0, 0, 1}, {0, 0, 4}};
    const FitInput in = fitInput(line, line);
    Transform U;
    EXPECT_LT(kabschFitFromCorrelation(in.R, in.L, in.e, U), 1e-12);
    EXPECT_LT(test::maxDifference(U, identityTransform, false), 1e-12);
}

TEST(KabschFit, CoincidentOrSinglePointsGiveIdentity) {
    const std::vector<std::vector<Vec3>> cases = {{{3, 4, 5}}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    for (const auto& points : cases) {
        const FitInput in = fitInput(points, std::vector<Vec3>(points.size(), Vec3{-7, 2, 9}));
        Transform U;
        const double rmsd = kabschFitFromCorrelation(in.R, in.L, in.e, U);
        EXPECT_EQ(rmsd, 0.0);
        EXPECT_EQ(test::maxDifference(U, identityTransform, false), 0.0);
        Transform M;
        EXPECT_EQ(kabschRmsdEstimate(in.R, in.L, in.e, M), 0.0);
    }
}

TEST(KabschFit, FailedDecompositionGivesFitFailedAndIdentityRotation) {
    Transform R;
    R.m[0][0] = std::numeric_limits<double>::quiet_NaN();
    R.m[1][0] = 1;
    Transform U = {{{9, 9, 9, 4}, {9, 9, 9, 5}, {9, 9, 9, 6}}};
    EXPECT_EQ(kabschFitFromCorrelation(R, 3, 1, U), FIT_FAILED);
    const Transform expected = {{{1, 0, 0, 4}, {0, 1, 0, 5}, {0, 0, 1, 6}}};
    EXPECT_EQ(test::maxDifference(U, expected), 0.0);
    Transform M;
    EXPECT_EQ(kabschRmsdEstimate(R, 3, 1, M), ESTIMATE_FAILED);
}


// ---- Two solvers side by side ----

// Correlations of real-sized point sets near and far from a rigid copy (proper and mirrored), then the
// edge cases: three equal eigenvalues, a zero correlation, collinear points, a diagonal one (no
// rotation at all), large flat sets, and a NaN (failed estimate and failed decomposition).
std::vector<FitInput> laneInputs() {
    test::Random random(41);
    std::vector<FitInput> inputs;
    for (int trial = 0; trial < 400; ++trial) {
        const int L = 5 + trial % 5;
        const std::vector<Vec3> reference = random.cloud(L, 8);
        std::vector<Vec3> moving = test::moved(random.rigidMotion(20), reference);
        const double noise = trial % 3 == 0 ? 0.0 : (trial % 3 == 1 ? 0.3 : 4.0);
        for (Vec3& p : moving) p = p + random.point(noise);
        inputs.push_back(fitInput(reference, trial % 7 == 0 ? mirrored(moving) : moving));
    }
    FitInput equal;
    for (int i = 0; i < 3; ++i) equal.R.m[i][i] = 3;
    equal.L = 5;
    equal.e = 9;
    inputs.push_back(equal);
    FitInput zero;
    zero.L = 5;
    zero.e = 4;
    inputs.push_back(zero);
    std::vector<Vec3> line;
    for (int k = 0; k < 6; ++k) line.push_back({1.0 * k, 2.0 * k, -1.0 * k});
    inputs.push_back(fitInput(line, line));
    FitInput diagonal;
    diagonal.R.m[0][0] = 1;
    diagonal.R.m[1][1] = 4;
    diagonal.R.m[2][2] = -2;
    diagonal.L = 6;
    diagonal.e = 12;
    inputs.push_back(diagonal);
    // Rank-deficient sets far from the origin's scale: the cube root comes out complex beyond the
    // tolerance (the estimate fails without any NaN), and D lands on either side of zero.
    test::Random flat(7);
    for (int n = 0; n < 15; ++n) {
        const int L = 5 + n % 5;
        const double scale = n < 5 ? 1e2 : (n < 10 ? 1e3 : 1e4);
        std::vector<Vec3> plane, straight;
        for (int k = 0; k < L; ++k) {
            const Vec3 p = scale * flat.point(1);
            plane.push_back({p.x, p.y, p.x + p.y});
            straight.push_back({p.x, 2 * p.x, -p.x});
        }
        inputs.push_back(fitInput(plane, plane));
        inputs.push_back(fitInput(straight, straight));
        // At this scale round-off leaves the root an imaginary part above 1e-5 that is still tiny
        // beside the root itself: real by the relative test.
        const std::vector<Vec3> far = random.cloud(L, 1e6);
        inputs.push_back(fitInput(far, test::moved(random.rigidMotion(1e6), far)));
    }
    FitInput failing = inputs[1];
    failing.R.m[0][0] = std::numeric_limits<double>::quiet_NaN();
    failing.R.m[1][0] = 1;
    inputs.push_back(failing);
    return inputs;
}

bool sameBits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

bool sameTransform(const Transform& x, const Transform& y) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!sameBits(x.m[r][c], y.m[r][c])) return false;
        }
    }
    return true;
}

// Every input in batches of every size from one to nine (four, two and one at a time in the lanes),
// among inputs of the same length: f(batch) is checked against the single call for each input.
template <typename Check>
void forBatches(const std::vector<FitInput>& inputs, const Check& check) {
    std::vector<const FitInput*> sameLength[10];
    for (const FitInput& input : inputs) sameLength[input.L].push_back(&input);
    for (int L = 0; L < 10; ++L) {
        const std::vector<const FitInput*>& group = sameLength[L];
        for (int count = 1; count <= 9; ++count) {
            for (size_t first = 0; first + count <= group.size(); first += 3) {
                std::vector<Transform> R(count);
                std::vector<double> e(count);
                for (int k = 0; k < count; ++k) {
                    R[k] = group[first + k]->R;
                    e[k] = group[first + k]->e;
                }
                check(L, R, e);
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// The lanes must give each estimate and each M exactly as the single call does, whatever path each
// lane takes through the roots; lanes on different paths must not disturb each other.
TEST(KabschRmsdEstimateBatch, GivesTheSingleCallsBitsForEveryInput) {
    int failed = 0, shortcut = 0, compared = 0;
    forBatches(laneInputs(), [&](int L, const std::vector<Transform>& R, const std::vector<double>& e) {
        const int count = static_cast<int>(R.size());
        std::vector<Transform> M(count);
        std::vector<double> rmsd(count);
        kabschRmsdEstimateBatch(count, R.data(), L, e.data(), M.data(), rmsd.data());
        for (int k = 0; k < count; ++k) {
            Transform single;
            const double expected = kabschRmsdEstimate(R[k], L, e[k], single);
            ASSERT_TRUE(sameBits(rmsd[k], expected))
                << "batch of " << count << ", input " << k << ": " << rmsd[k] << " vs " << expected;
            ASSERT_TRUE(sameTransform(M[k], single)) << "batch of " << count << ", input " << k;
            failed += expected == ESTIMATE_FAILED && !std::isnan(R[k].m[0][0]) ? 1 : 0;
            shortcut += R[k].m[0][0] == 3 && R[k].m[1][1] == 3 ? 1 : 0;
            ++compared;
        }
    });
    EXPECT_GT(failed, 0);
    EXPECT_GT(shortcut, 0);
    EXPECT_GT(compared, 1000);
}

// The same for the full fit, in batches of every size from one to nine (four, two and one at a time
// in the lanes): the RMSD and the rotation of each input, through lanes that converge after different
// numbers of sweeps, never rotate, or fail.
TEST(KabschFitBatch, GivesTheSingleCallsBitsForEveryInput) {
    int failed = 0, compared = 0;
    forBatches(laneInputs(), [&](int L, const std::vector<Transform>& R, const std::vector<double>& e) {
        const int count = static_cast<int>(R.size());
        std::vector<Transform> M(count), U(count, test::translation(1, 2, 3));
        std::vector<double> rmsd(count);
        for (int k = 0; k < count; ++k) {
            // M as kabschFitFromCorrelation forms it: m_ij = sum over k of r_ki r_kj.
            Transform transposed;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) transposed.m[r][c] = R[k].m[c][r];
            }
            M[k] = rotationMultiply(transposed, R[k]);
        }
        kabschFitBatch(count, M.data(), R.data(), L, e.data(), U.data(), rmsd.data());
        for (int k = 0; k < count; ++k) {
            Transform single = test::translation(1, 2, 3);
            const double expected = kabschFit(M[k], R[k], L, e[k], single);
            ASSERT_TRUE(sameBits(rmsd[k], expected))
                << "batch of " << count << ", input " << k << ": " << rmsd[k] << " vs " << expected;
            ASSERT_TRUE(sameTransform(U[k], single)) << "batch of " << count << ", input " << k;
            failed += expected == FIT_FAILED ? 1 : 0;
            ++compared;
        }
    });
    EXPECT_GT(failed, 0);
    EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace vorn
