#include "geom/superposition_scoring.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <limits>
#include <vector>

#include "geom/superposition.hpp"
#include "tests/align/alignment_fixtures.hpp"
#include "tests/geom/random_geometry.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

// ---- The score table ----

struct TableRow {
    int index;
    double value;
};

// The rows the table is defined by.
constexpr TableRow definedRows[] = {
    {0, 22.483}, {1, 22.483}, {2, 14.25664538781148}, {3, 10.92169821004553}, {4, 9.04024986495603},
    {5, 7.80712573188103}, {10, 4.95055922508055}, {20, 3.1391881574226}, {30, 2.30258509299405},
    {40, 1.98069751050723}, {50, 1.74070455392155}, {60, 1.53772827477002}, {80, 1.27672372823129},
    {100, 1.09582401547454}, {200, 0.68871661963172}, {300, 0.56481009037288}, {400, 0.50889057066131},
    {500, 0.47372147620723}, {600, 0.44512481037158}, {700, 0.4189061628609}, {800, 0.39395820823598},
    {900, 0.36984636293846}, {1000, 0.34674189059674}, {1100, 0.32506265231848}, {1200, 0.30466580517997},
    {1300, 0.28529248056945}, {1400, 0.2667798547858}, {1500, 0.2484291066946}, {1600, 0.23026278854996},
    {1700, 0.21227543988159}, {1800, 0.19437918815938}, {1900, 0.17672792566993}, {2000, 0.15911573134238},
    {2100, 0.14123878406863}, {2200, 0.12344288914547}, {2300, 0.10704825494276}, {2400, 0.09222526983064},
    {2500, 0.07891482613856}, {2600, 0.06708811379467}, {2700, 0.05669525252313}, {2800, 0.04743632512363},
    {2801, 0.04734735438808}, {2900, 0.03906360929632}, {2999, 0.03140820390084}, {3000, -99},
};

TEST(RmsdScoreTable, HoldsTheDefinedRowsExactly) {
    for (const TableRow& row : definedRows) EXPECT_EQ(rmsdScoreTable[row.index], row.value) << "entry " << row.index;
}

TEST(RmsdScoreTable, FallsMonotonicallyAndSmoothlyBetweenTheRows) {
    for (int i = 0; i + 1 < 3000; ++i) {
        ASSERT_LE(rmsdScoreTable[i + 1], rmsdScoreTable[i]) << "entry " << i + 1;
        ASSERT_GT(rmsdScoreTable[i + 1], 0.0) << "entry " << i + 1;
    }
    // Smooth: at a defined row between two long intervals the step changes by a small part of the
    // change in slope between the neighbouring rows (a straight-line join would change by all of it).
    const int count = static_cast<int>(sizeof definedRows / sizeof definedRows[0]) - 1;  // without 3000
    for (int k = 1; k + 1 < count; ++k) {
        const int before = definedRows[k - 1].index, at = definedRows[k].index, after = definedRows[k + 1].index;
        if (at - before < 10 || after - at < 10) continue;
        const double slopeChange = (definedRows[k + 1].value - definedRows[k].value) / (after - at) -
                                   (definedRows[k].value - definedRows[k - 1].value) / (at - before);
        const double stepChange = (rmsdScoreTable[at + 1] - rmsdScoreTable[at]) - (rmsdScoreTable[at] - rmsdScoreTable[at - 1]);
        EXPECT_LE(std::fabs(stepChange), 0.2 * std::fabs(slopeChange)) << "entry " << at;
    }
}

struct ScoreCase {
    const char* name;
    double rmsd;
    int L;
    double expected;
};

void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class RmsdTableScore : public testing::TestWithParam<ScoreCase> {};

TEST_P(RmsdTableScore, InterpolatesTheTableTimesLength) {
    const ScoreCase& c = GetParam();
    EXPECT_NEAR(rmsdTableScore(c.rmsd, c.L), c.expected, 1e-12 * (1 + std::fabs(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RmsdTableScore,
    testing::Values(ScoreCase{"Zero", 0.0, 7, 22.483 * 7},
                    ScoreCase{"HalfWayBetweenFirstSteps", 0.0015, 1, (22.483 + 14.25664538781148) / 2},
                    ScoreCase{"OnARow", 0.03, 5, 5 * 2.30258509299405},
                    ScoreCase{"AtTheLimit", 2.8, 3, 3 * 0.04743632512363},
                    ScoreCase{"QuarterPastTheLastRead", 2.79975, 1,
                              0.25 * rmsdScoreTable[2799] + 0.75 * 0.04743632512363},
                    ScoreCase{"JustAboveTheLimit", 2.8000001, 9, 0.0},
                    ScoreCase{"AboveTheLimit", 2.81, 9, 0.0},
                    ScoreCase{"FitFailed", FIT_FAILED, 9, 0.0},
                    ScoreCase{"EstimateFailed", ESTIMATE_FAILED, 9, 0.0},
                    // Never a table index below 0, even though callers check first.
                    ScoreCase{"MissingResidue", MISSING_RESIDUE, 9, 0.0},
                    ScoreCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 9, 0.0}),
    [](const testing::TestParamInfo<ScoreCase>& param) { return std::string(param.param.name); });

// ---- superposeGroups ----

AlignmentRow rowOf(const std::vector<Vec3>& points, double weight) {
    AlignmentRow row;
    for (const Vec3& p : points) {
        AlignedResidue cell;
        cell.ca = p;
        cell.present = 1;
        row.cells.push_back(cell);
    }
    row.weight = weight;
    return row;
}

std::vector<GroupRow> viewsOf(const std::vector<AlignmentRow>& rows) {
    std::vector<GroupRow> views;
    for (const AlignmentRow& row : rows) views.push_back(groupRowOf(row));
    return views;
}

// The RMSD that T actually reaches: the root of the mean over positions of the weighted mean,
// over every pair of a group-1 row and a group-2 row, of the squared distance after moving group 2.
double reachedRmsd(int a, int b, const std::vector<AlignmentRow>& g1, const std::vector<AlignmentRow>& g2, int L,
                   const Transform& T) {
    double sum = 0;
    for (int k = 0; k < L; ++k) {
        double w1 = 0, w2 = 0;
        for (const AlignmentRow& r : g1) w1 += r.weight;
        for (const AlignmentRow& r : g2) w2 += r.weight;
        double pairSum = 0;
        for (const AlignmentRow& r1 : g1) {
            for (const AlignmentRow& r2 : g2) {
                const Vec3 d = r1.cells[a + k].ca - transformApply(T, r2.cells[b + k].ca);
                pairSum += (r1.weight / w1) * (r2.weight / w2) * dot(d, d);
            }
        }
        sum += pairSum;
    }
    return std::sqrt(sum / L);
}

const Transform untouched = {{{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}};

TEST(SuperposeGroups, TranslatedCopyGivesZeroAndThePureShift) {
    const std::vector<Vec3> trace = {{0, 0, 0}, {3.8, 0, 0}, {5, 3.5, 0}, {4, 6, 2.5}, {1, 7, 4}};
    const Vec3 shift{-12.5, 4.25, 30};
    std::vector<Vec3> copy;
    for (const Vec3& p : trace) copy.push_back(p - shift);
    const std::vector<AlignmentRow> g1 = {rowOf(trace, 1)};
    const std::vector<AlignmentRow> g2 = {rowOf(copy, 1)};
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    for (double threshold : {0.0, 1.0}) {
        Transform T = untouched;
        EXPECT_LT(superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 5, T, threshold), 1e-6);
        const Transform expected = {{{1, 0, 0, shift.x}, {0, 1, 0, shift.y}, {0, 0, 1, shift.z}}};
        EXPECT_LT(test::maxDifference(T, expected), 1e-9) << "threshold " << threshold;
    }
}

TEST(SuperposeGroups, RecoversRigidMotionsBetweenOffsetRuns) {
    test::Random random(4242);
    for (int trial = 0; trial < 100; ++trial) {
        const int L = 4 + trial % 9;
        const int a = trial % 3;
        const int b = 5 - trial % 4;
        // Group 1 holds the run at a, group 2 a moved copy of it at b; the cells around are noise
        // that a wrong offset would pick up.
        const std::vector<Vec3> run = random.cloud(L, 12);
        const Transform motion = random.rigidMotion(40);
        std::vector<Vec3> first = random.cloud(a, 12);
        first.insert(first.end(), run.begin(), run.end());
        for (const Vec3& p : random.cloud(3, 12)) first.push_back(p);
        const Transform back = [&] {
            // The inverse of the motion, which superposeGroups must find: group 2 moves onto group 1.
            Transform inv;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) inv.m[i][j] = motion.m[j][i];
            }
            for (int i = 0; i < 3; ++i) {
                inv.m[i][3] = -(inv.m[i][0] * motion.m[0][3] + inv.m[i][1] * motion.m[1][3] + inv.m[i][2] * motion.m[2][3]);
            }
            return inv;
        }();
        std::vector<Vec3> second = random.cloud(b, 12);
        for (const Vec3& p : test::moved(motion, run)) second.push_back(p);
        for (const Vec3& p : random.cloud(2, 12)) second.push_back(p);
        const std::vector<AlignmentRow> g1 = {rowOf(first, 1)};
        const std::vector<AlignmentRow> g2 = {rowOf(second, 1)};
        const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
        Transform T;
        const double rmsd = superposeGroups(a, b, 1, 1, v1.data(), v2.data(), L, T, trial % 2 ? 1e-3 : 0.0);
        EXPECT_LT(rmsd, 1e-4) << "trial " << trial;
        ASSERT_LT(test::maxDifference(T, back), 1e-9) << "trial " << trial;
    }
}

TEST(SuperposeGroups, WeightedGroupsReachTheRmsdTheyReport) {
    test::Random random(31337);
    for (int trial = 0; trial < 60; ++trial) {
        const int L = 5 + trial % 10;
        const std::vector<Vec3> core = random.cloud(L + 4, 10);
        std::vector<AlignmentRow> g1;
        std::vector<AlignmentRow> g2;
        // Members of each group scatter around a common trace; group 2 lies elsewhere in space.
        const int n1 = 1 + trial % 3;
        const int n2 = 1 + (trial / 3) % 4;
        for (int r = 0; r < n1; ++r) {
            std::vector<Vec3> member;
            for (const Vec3& p : core) member.push_back(p + random.point(1.0));
            g1.push_back(rowOf(member, random.uniform(0.1, 2)));
        }
        const Transform motion = random.rigidMotion(25);
        for (int r = 0; r < n2; ++r) {
            std::vector<Vec3> member;
            for (const Vec3& p : core) member.push_back(transformApply(motion, p + random.point(1.0)));
            g2.push_back(rowOf(member, random.uniform(0.1, 2)));
        }
        const int a = trial % 4;
        const int b = (trial + 1) % 4;
        const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
        Transform T;
        const double rmsd = superposeGroups(a, b, n1, n2, v1.data(), v2.data(), L, T, 0.0);
        EXPECT_NEAR(rmsd, reachedRmsd(a, b, g1, g2, L, T), 1e-9 * (1 + rmsd)) << "trial " << trial;
        // No nearby transform does better.
        for (int k = 0; k < 6; ++k) {
            Vec3 axis = random.point(1);
            axis = (1 / length(axis)) * axis;
            Transform turned = transformCompose(test::axisRotation(axis, 2e-3), T);
            const Vec3 nudge = random.point(0.01);
            turned.m[0][3] += nudge.x;
            turned.m[1][3] += nudge.y;
            turned.m[2][3] += nudge.z;
            EXPECT_GE(reachedRmsd(a, b, g1, g2, L, turned), rmsd - 1e-9);
        }
    }
}

TEST(SuperposeGroups, DisagreeingMembersKeepTheirSpread) {
    // Group 1: two members 1 A apart along z at every position, weights 1 and 1; group 2: their mean.
    // The means match exactly, but each group-1 member stays 0.5 A from the moved group 2.
    const std::vector<Vec3> mean = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 1}, {2, 2, 3}};
    std::vector<Vec3> up, down;
    for (const Vec3& p : mean) {
        up.push_back(p + Vec3{0, 0, 0.5});
        down.push_back(p - Vec3{0, 0, 0.5});
    }
    const std::vector<AlignmentRow> g1 = {rowOf(up, 1), rowOf(down, 1)};
    const std::vector<AlignmentRow> g2 = {rowOf(mean, 0.25)};
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    Transform T;
    EXPECT_NEAR(superposeGroups(0, 0, 2, 1, v1.data(), v2.data(), 5, T, 0.0), 0.5, 1e-9);
    EXPECT_LT(test::maxDifference(T, identityTransform), 1e-9);
}

TEST(SuperposeGroups, MissingCellAnywhereGivesMissingResidueAndLeavesTransform) {
    test::Random random(8);
    std::vector<AlignmentRow> g1 = {rowOf(random.cloud(8, 10), 1), rowOf(random.cloud(8, 10), 0.5)};
    std::vector<AlignmentRow> g2 = {rowOf(random.cloud(8, 10), 1), rowOf(random.cloud(8, 10), 2)};
    struct Hole {
        int group, row, cell;
    };
    // The run covers cells 1..6 of group 1 and 2..7 of group 2.
    const Hole holes[] = {{1, 0, 1}, {1, 1, 6}, {1, 1, 3}, {2, 0, 2}, {2, 1, 7}, {2, 0, 5}};
    for (const Hole& hole : holes) {
        auto& cell = (hole.group == 1 ? g1 : g2)[hole.row].cells[hole.cell];
        cell.present = 0;
        const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
        for (double threshold : {0.0, 5.0}) {
            Transform T = untouched;
            EXPECT_EQ(superposeGroups(1, 2, 2, 2, v1.data(), v2.data(), 6, T, threshold), MISSING_RESIDUE)
                << hole.group << "/" << hole.row << "/" << hole.cell;
            EXPECT_EQ(test::maxDifference(T, untouched), 0.0);
        }
        cell.present = 1;
    }
    // Absent cells outside the run do not matter.
    g1[0].cells[0].present = 0;
    g2[1].cells[1].present = 0;
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    Transform T;
    EXPECT_GE(superposeGroups(1, 2, 2, 2, v1.data(), v2.data(), 6, T, 0.0), 0.0);
}

TEST(SuperposeGroups, ThresholdRejectsOnlyScoresStrictlyBelowIt) {
    test::Random random(55);
    const std::vector<Vec3> run = random.cloud(7, 8);
    std::vector<Vec3> noisy = test::moved(random.rigidMotion(20), run);
    for (Vec3& p : noisy) p = p + random.point(0.6);
    const std::vector<AlignmentRow> g1 = {rowOf(run, 1)};
    const std::vector<AlignmentRow> g2 = {rowOf(noisy, 1)};
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);

    Transform exact = untouched;
    const double fit = superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 7, exact, 0.0);
    ASSERT_GT(fit, 0.1);
    ASSERT_LT(fit, SCORE_RMSD_LIMIT);

    // A threshold no score reaches returns the estimate, without a transform.
    Transform T = untouched;
    const double estimate = superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 7, T, 1e9);
    EXPECT_EQ(test::maxDifference(T, untouched), 0.0);
    EXPECT_LE(estimate, fit + 1e-9);
    EXPECT_NEAR(estimate, fit, 1e-6);

    // Exactly at the score of the estimate the full fit runs and writes T.
    const double score = rmsdTableScore(estimate, 7);
    T = untouched;
    EXPECT_EQ(superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 7, T, score), fit);
    EXPECT_EQ(test::maxDifference(T, exact), 0.0);

    // Just above it the candidate is rejected.
    T = untouched;
    EXPECT_EQ(superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 7, T, std::nextafter(score, 1e9)), estimate);
    EXPECT_EQ(test::maxDifference(T, untouched), 0.0);
}

TEST(SuperposeGroups, EstimateBeyondTheTableScoresZeroAndReturnsEarly) {
    test::Random random(56);
    const std::vector<AlignmentRow> g1 = {rowOf(random.cloud(9, 15), 1)};
    const std::vector<AlignmentRow> g2 = {rowOf(random.cloud(9, 15), 1)};
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    Transform T = untouched;
    const double estimate = superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 9, T, 1e-12);
    EXPECT_GT(estimate, SCORE_RMSD_LIMIT);
    EXPECT_EQ(test::maxDifference(T, untouched), 0.0);
    // Unrelated clouds: the estimate is their best fit, reflections allowed.
    Transform U;
    const double fit = superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 9, U, 0.0);
    EXPECT_LE(estimate, fit + 1e-9);
}

TEST(SuperposeGroups, LongRunsMatchTheirDirectEvaluation) {
    // 1500 positions: past the stack storage. Three rows per group with their own weights.
    test::Random random(1500);
    const int L = 1500;
    const std::vector<Vec3> core = random.cloud(L + 10, 30);
    const Transform motion = random.rigidMotion(50);
    std::vector<AlignmentRow> g1, g2;
    for (int r = 0; r < 3; ++r) {
        std::vector<Vec3> m1, m2;
        for (const Vec3& p : core) {
            m1.push_back(p + random.point(0.8));
            m2.push_back(transformApply(motion, p + random.point(0.8)));
        }
        g1.push_back(rowOf(m1, 1.0 + r));
        g2.push_back(rowOf(m2, 3.0 - r));
    }
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    for (double threshold : {0.0, 1.0}) {
        Transform T;
        const double rmsd = superposeGroups(4, 4, 3, 3, v1.data(), v2.data(), L, T, threshold);
        EXPECT_NEAR(rmsd, reachedRmsd(4, 4, g1, g2, L, T), 1e-9);
        EXPECT_GT(rmsd, 0.5);
        EXPECT_LT(rmsd, 1.5);
    }
    // The stack-sized run right at the limit of 1000 positions.
    Transform T1000;
    const double rmsd1000 = superposeGroups(4, 4, 3, 3, v1.data(), v2.data(), 1000, T1000, 0.0);
    EXPECT_NEAR(rmsd1000, reachedRmsd(4, 4, g1, g2, 1000, T1000), 1e-9);
}

TEST(SuperposeGroups, WeightlessGroupStaysFinite) {
    // Outside the domain (weights must sum to a positive value), but never NaN.
    test::Random random(9);
    const std::vector<AlignmentRow> g1 = {rowOf(random.cloud(6, 10), 1)};
    const std::vector<AlignmentRow> g2 = {rowOf(random.cloud(6, 10), 0)};
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    Transform T;
    const double rmsd = superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 6, T, 0.0);
    EXPECT_TRUE(std::isfinite(rmsd));
    for (const auto& row : T.m) {
        for (double v : row) EXPECT_TRUE(std::isfinite(v));
    }
}

// Runs of one or two positions (a point, a segment) leave the rotation undetermined in part: the
// transform must still be a proper rotation that lays the run on its partner, with a finite RMSD.
TEST(SuperposeGroups, OneAndTwoPositionRunsGiveProperRotations) {
    test::Random random(12);
    for (int trial = 0; trial < 40; ++trial) {
        const int L = 1 + trial % 2;
        const Transform motion = random.rigidMotion(30);
        std::vector<AlignmentRow> g1, g2;
        const std::vector<Vec3> run = random.cloud(L, 10);
        // Two members per group scattered about the run, so the groups keep a spread of their own.
        for (int r = 0; r < 2; ++r) {
            std::vector<Vec3> m1, m2;
            for (const Vec3& p : run) {
                m1.push_back(p + random.point(0.3));
                m2.push_back(transformApply(motion, p + random.point(0.3)));
            }
            g1.push_back(rowOf(m1, 0.5));
            g2.push_back(rowOf(m2, 0.5));
        }
        const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
        // Callers fit such runs without a threshold (the threshold path only sees windows of five
        // or more positions).
        Transform T = untouched;
        const double rmsd = superposeGroups(0, 0, 2, 2, v1.data(), v2.data(), L, T, -1);
        ASSERT_TRUE(std::isfinite(rmsd)) << "trial " << trial;
        EXPECT_NEAR(test::determinant(T), 1.0, 1e-12) << "trial " << trial;
        EXPECT_LT(test::orthonormalityError(T), 1e-12) << "trial " << trial;
        // The two zero eigenvalues of a segment carry round-off of about 1e-16 of the first, and
        // enter the RMSD through their square roots.
        EXPECT_NEAR(rmsd, reachedRmsd(0, 0, g1, g2, L, T), 1e-5) << "trial " << trial;
        EXPECT_GT(rmsd, 0.0) << "trial " << trial;
    }
}

// When the decomposition fails the transform carries the identity rotation, never what the
// solver's buffer happened to hold; with a threshold the failed estimate returns early.
TEST(SuperposeGroups, FailedFitComposesTheIdentityRotation) {
    test::Random random(13);
    std::vector<AlignmentRow> g1 = {rowOf(random.cloud(6, 10), 1)};
    const std::vector<AlignmentRow> g2 = {rowOf(random.cloud(6, 10), 1)};
    g1[0].cells[2].ca.y = std::numeric_limits<double>::quiet_NaN();
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    Transform T = untouched;
    EXPECT_EQ(superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 6, T, 0.0), FIT_FAILED);
    EXPECT_EQ(test::maxDifference(T, identityTransform, false), 0.0);
    T = untouched;
    EXPECT_EQ(superposeGroups(0, 0, 1, 1, v1.data(), v2.data(), 6, T, 1.0), ESTIMATE_FAILED);
    EXPECT_EQ(test::maxDifference(T, untouched), 0.0);
}


// ---- Windows formed once, superposed in pairs ----

bool sameBits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

bool sameTransform(const Transform& x, const Transform& y) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (!sameBits(x.m[i][j], y.m[i][j])) return false;
        }
    }
    return true;
}

// Every window pair (i, j) of length L between the groups, superposed by superposeGroups, by
// superposeWindows and, with a positive threshold, by superposeWindowBatch (all j in order, and again in
// the order j * step, so that other pairs share the lanes): the same RMSD and the same transform bit
// for bit, an untouched transform where superposeGroups writes none. Returns the pairs compared.
int expectWindowsMatchGroups(const std::vector<AlignmentRow>& g1, const std::vector<AlignmentRow>& g2, int L,
                             double threshold, int step) {
    const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
    const int count1 = static_cast<int>(g1.size()), count2 = static_cast<int>(g2.size());
    const int n1 = static_cast<int>(g1[0].cells.size()), n2 = static_cast<int>(g2[0].cells.size());
    const int windows = n2 - L + 1;
    std::vector<GroupWindow> windows2(windows);
    for (int j = 0; j < windows; ++j) groupWindowOf(v2.data(), count2, j, L, windows2[j]);
    int compared = 0;
    for (int i = 0; i + L <= n1; ++i) {
        GroupWindow window1;
        groupWindowOf(v1.data(), count1, i, L, window1);
        std::vector<Transform> expected(windows, untouched);
        std::vector<double> rmsd(windows);
        for (int j = 0; j < windows; ++j) {
            rmsd[j] = superposeGroups(i, j, count1, count2, v1.data(), v2.data(), L, expected[j], threshold);
            Transform single = untouched;
            const double alone = superposeWindows(window1, windows2[j], single, threshold);
            EXPECT_TRUE(sameBits(alone, rmsd[j]) && sameTransform(single, expected[j]))
                << "alone, windows " << i << "/" << j << ": " << alone << " vs " << rmsd[j];
        }
        if (threshold > 0) {
            for (const int stride : {1, step}) {
                std::vector<int> order;
                for (int k = 0; k < windows; ++k) order.push_back(static_cast<int>((1LL * k * stride) % windows));
                std::vector<const GroupWindow*> moving;
                for (const int j : order) moving.push_back(&windows2[j]);
                std::vector<Transform> T(windows, untouched);
                std::vector<double> results(windows);
                superposeWindowBatch(window1, moving.data(), static_cast<int>(moving.size()), T.data(), threshold,
                                     results.data());
                for (int k = 0; k < windows; ++k) {
                    const int j = order[k];
                    EXPECT_TRUE(sameBits(results[k], rmsd[j]) && sameTransform(T[k], expected[j]))
                        << "batch in steps of " << stride << ", windows " << i << "/" << j << ": " << results[k]
                        << " vs " << rmsd[j];
                }
            }
        }
        if (testing::Test::HasFailure()) return compared;
        compared += windows;
    }
    return compared;
}

std::vector<AlignmentRow> rowsOfFile(const std::string& file) {
    AlignedStructure structure = test::traceOfFile(test::dataPath(file), 0);
    std::vector<Vec3> points;
    for (const AlignedResidue& residue : structure.residues) {
        if (residue.present) points.push_back(residue.ca);
    }
    return {rowOf(points, 1.0)};
}

struct WindowCase {
    const char* name;
    const char* fileA;
    const char* fileB;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class GroupWindows : public testing::TestWithParam<WindowCase> {};

// Real chains, every length of a fragment window, no threshold and the pass thresholds (where most
// pairs end with the estimate and the others go on to the fit).
TEST_P(GroupWindows, RealChainsMatchSuperposeGroupsBitForBit) {
    const WindowCase& c = GetParam();
    const std::vector<AlignmentRow> g1 = rowsOfFile(c.fileA), g2 = rowsOfFile(c.fileB);
    ASSERT_GT(g1[0].cells.size(), 20u);
    ASSERT_GT(g2[0].cells.size(), 20u);
    for (int L = 5; L <= GROUP_WINDOW_LIMIT; ++L) {
        for (const double threshold : {0.0, 2.0, 1.6, 0.6}) {
            SCOPED_TRACE(testing::Message() << "L " << L << ", threshold " << threshold);
            EXPECT_GT(expectWindowsMatchGroups(g1, g2, L, threshold, 1 + L), 100);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, GroupWindows,
                         testing::Values(WindowCase{"ZincFingers", "zf/1zaa1.pdb", "zf/2drp1.pdb"},
                                         WindowCase{"Cytochromes", "cyt/d1cih__.pdb.gz", "cyt/d1lfma_.pdb.gz"}),
                         [](const testing::TestParamInfo<WindowCase>& param) { return std::string(param.param.name); });

// Groups of several rows whose weights do not sum to one, weightless positions (which the lanes leave
// to the single call), a missing cell on either side (MISSING_RESIDUE, transform untouched), and a
// threshold the score meets exactly (the full fit runs).
TEST(GroupWindows, WeightedGapsAndTiesMatchSuperposeGroupsBitForBit) {
    test::Random random(12);
    const std::vector<Vec3> shape = random.cloud(24, 6);
    std::vector<AlignmentRow> g1 = {rowOf(shape, 0.3), rowOf(test::moved(random.rigidMotion(1), shape), 0.45)};
    std::vector<Vec3> near = test::moved(random.rigidMotion(30), shape);
    for (Vec3& p : near) p = p + random.point(0.4);
    std::vector<AlignmentRow> g2 = {rowOf(near, 1.0), rowOf(random.cloud(24, 6), 0.25), rowOf(near, 2.0)};
    EXPECT_GT(expectWindowsMatchGroups(g1, g2, 7, 1.0, 3), 100);
    EXPECT_GT(expectWindowsMatchGroups(g1, g2, 9, 0.0, 5), 100);

    // A tie: the threshold is the score of one pair's estimate.
    {
        const auto v1 = viewsOf(g1), v2 = viewsOf(g2);
        Transform T;
        const double estimate = superposeGroups(2, 3, 2, 3, v1.data(), v2.data(), 6, T, 1e9);
        EXPECT_GT(expectWindowsMatchGroups(g1, g2, 6, rmsdTableScore(estimate, 6), 1), 100);
    }

    // Rows of weight 0 leave every position of the group without weight.
    std::vector<AlignmentRow> weightless = g2;
    for (AlignmentRow& row : weightless) row.weight = 0.0;
    {
        SCOPED_TRACE("weightless group");
        EXPECT_GT(expectWindowsMatchGroups(g1, weightless, 5, 0.6, 2), 100);
    }

    g1[1].cells[10].present = 0;
    g2[2].cells[15].present = 0;
    {
        SCOPED_TRACE("missing cells");
        EXPECT_GT(expectWindowsMatchGroups(g1, g2, 8, 0.6, 4), 100);
        EXPECT_GT(expectWindowsMatchGroups(g1, g2, 5, 0.0, 4), 100);
    }
}

}  // namespace
}  // namespace vorn
