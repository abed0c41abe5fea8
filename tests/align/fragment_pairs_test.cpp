// Fragment pairs and block passes: the pass settings, the enumeration with its bounds and jumps, the
// running estimate of the length loop, the rotation quaternion, the walk back that inserts a chain,
// and whole block passes on synthetic and real chains.
#include "align/fragment_pairs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "align/fragment_chaining.hpp"
#include "align/helper_pool.hpp"
#include "align/merge.hpp"
#include "geom/superposition_scoring.hpp"
#include "tests/align/alignment_fixtures.hpp"
#include "tests/geometry_kit.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

// A trace of the points with the residues at `absent` lacking their C-alpha (which cuts blocks).
AlignedStructure traceWithout(const std::vector<Vec3>& points, const std::vector<int>& absent, int inputIndex) {
    AlignedStructure structure = test::traceOfPoints(points, inputIndex);
    for (const int i : absent) structure.residues[i].present = 0;
    return structure;
}

// The inverse of a rigid transform.
Transform inverseOf(const Transform& t) {
    Transform inverse;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) inverse.m[i][j] = t.m[j][i];
        inverse.m[i][3] = -(t.m[0][i] * t.m[0][3] + t.m[1][i] * t.m[1][3] + t.m[2][i] * t.m[2][3]);
    }
    return inverse;
}

double largestDifference(const Transform& a, const Transform& b) {
    double largest = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) largest = std::max(largest, std::fabs(a.m[i][j] - b.m[i][j]));
    }
    return largest;
}

// A block of the list as a window: startA, startB and length.
FragmentPair window(int startA, int startB, int length) {
    FragmentPair pair;
    pair.transform = identityTransform;
    pair.startA = startA;
    pair.startB = startB;
    pair.length = length;
    return pair;
}

// ---------------------------------------------------------------------------------------------
// Pass settings

TEST(FragmentPasses, SettingsOfTheThreePassesInOrder) {
    const struct {
        double scoreThreshold, maxJunctionDistance;
    } expected[FRAGMENT_PASS_COUNT] = {{2.0, 4.0}, {1.6, 5.0}, {0.6, 10.0}};
    ASSERT_EQ(FRAGMENT_PASS_COUNT, 3);
    for (int pass = 0; pass < FRAGMENT_PASS_COUNT; ++pass) {
        SCOPED_TRACE(pass);
        const FragmentPassParameters parameters = fragmentPass(pass);
        EXPECT_EQ(parameters.scoreThreshold, expected[pass].scoreThreshold);
        EXPECT_EQ(parameters.maxJunctionDistance, expected[pass].maxJunctionDistance);
        EXPECT_EQ(parameters.minRotationCosine, std::cos(std::numbers::pi / 8));
        EXPECT_EQ(parameters.hasPrevious, 0);
        EXPECT_EQ(parameters.hasNext, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Rotation quaternion

struct QuaternionCase {
    const char* name;
    Transform rotation;
    double x, y, z, w;
    double tolerance = 1e-12;  // near the trace limit the small terms lose digits
};

void PrintTo(const QuaternionCase& c, std::ostream* out) { *out << c.name; }

class RotationQuaternion : public testing::TestWithParam<QuaternionCase> {};

TEST_P(RotationQuaternion, TakesTheBranchOfTheLargestTermWithItsSign) {
    const QuaternionCase& c = GetParam();
    double q[4] = {9, 9, 9, 9};
    rotationQuaternion(c.rotation, q);
    EXPECT_NEAR(q[0], c.x, c.tolerance);
    EXPECT_NEAR(q[1], c.y, c.tolerance);
    EXPECT_NEAR(q[2], c.z, c.tolerance);
    EXPECT_NEAR(q[3], c.w, c.tolerance);
}

const double kRootHalf = std::sqrt(0.5);
// Half-turn about the unit axis n: R = 2 n n^T - I.
Transform halfTurn(Vec3 n) { return test::axisRotation(n, std::numbers::pi); }
// A rotation about -x whose 1 + trace, 4 cos^2(angle / 2), is `onePlusTrace`.
Transform nearHalfTurnAboutMinusX(double onePlusTrace) {
    return test::axisRotation({-1, 0, 0}, 2 * std::acos(std::sqrt(onePlusTrace / 4)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationQuaternion,
    testing::Values(
        QuaternionCase{"Identity", identityTransform, 0, 0, 0, 1},
        QuaternionCase{"OneRadianAboutAnAxis", test::axisRotation({1, 2, 3}, 1.0), 1 / std::sqrt(14.0) * std::sin(0.5),
                       2 / std::sqrt(14.0) * std::sin(0.5), 3 / std::sqrt(14.0) * std::sin(0.5), std::cos(0.5)},
        // The translation column plays no part.
        QuaternionCase{"TranslationIgnored", test::axisRotation({0, 0, 1}, 0.5, {10, -20, 30}), 0, 0, std::sin(0.25),
                       std::cos(0.25)},
        // Half-turns: 1 + trace is 0, so the largest diagonal term decides, and its component is positive.
        QuaternionCase{"HalfTurnAboutX", halfTurn({1, 0, 0}), 1, 0, 0, 0},
        QuaternionCase{"HalfTurnAboutY", halfTurn({0, -1, 0}), 0, 1, 0, 0},
        QuaternionCase{"HalfTurnAboutZ", halfTurn({0, 0, 1}), 0, 0, 1, 0},
        // r00 = r11 > r22: r00 is not larger than both, so the y branch (y positive) is taken.
        QuaternionCase{"TieOfXAndYTakesY", halfTurn({1, -1, 0}), -kRootHalf, kRootHalf, 0, 0},
        // r00 = r22 > r11: neither the x nor the y branch; z comes out positive.
        QuaternionCase{"TieOfXAndZTakesZ", halfTurn({1, 0, -1}), -kRootHalf, 0, kRootHalf, 0},
        // 1 + trace just above 1e-7 still gives w > 0; just below, x > 0 and w < 0 (the same rotation).
        QuaternionCase{"AboveTheTraceLimit", nearHalfTurnAboutMinusX(1.2e-7), -std::sqrt(1 - 0.3e-7), 0, 0,
                       std::sqrt(0.3e-7), 1e-8},
        QuaternionCase{"BelowTheTraceLimit", nearHalfTurnAboutMinusX(0.8e-7), std::sqrt(1 - 0.2e-7), 0, 0,
                       -std::sqrt(0.2e-7), 1e-8}),
    [](const testing::TestParamInfo<QuaternionCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Enumeration bounds and jumps

struct EnumerationCase {
    const char* name;
    int countA, countB;
    std::vector<int> absentA, absentB;  // residues without C-alpha, which cut the blocks
    bool hasPrevious;
    FragmentPair previous;
    bool hasNext;
    FragmentPair next;
    std::vector<int> startsA, startsB;  // the start positions tried, ascending
};

void PrintTo(const EnumerationCase& c, std::ostream* out) { *out << c.name; }

class FragmentEnumeration : public testing::TestWithParam<EnumerationCase> {};

// On helices every window pair scores the top score, so every window pair tried is a fragment pair:
// each start in A with each start in B, lengths 5 to 9 as far as both blocks reach, in this order.
TEST_P(FragmentEnumeration, TriesTheStartsTheBoundsAllowInOrder) {
    const EnumerationCase& c = GetParam();
    AlignedStructure traceA = traceWithout(test::helixPoints(c.countA), c.absentA, 0);
    AlignedStructure traceB = traceWithout(test::helixPoints(c.countB), c.absentB, 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    auto blockEnd = [](const MultipleAlignment& alignment, int position) {
        for (const AlignedBlock& block : alignment.blocks) {
            if (block.first <= position && position <= block.last) return block.last;
        }
        return -1;
    };
    std::vector<FragmentPair> expected;
    for (const int pA : c.startsA) {
        for (const int pB : c.startsB) {
            for (int m = 5; m <= 9 && pA + m - 1 <= blockEnd(a, pA) && pB + m - 1 <= blockEnd(b, pB); ++m) {
                expected.push_back(window(pA, pB, m));
            }
        }
    }
    const FragmentPassParameters parameters = fragmentPass(0);
    const std::vector<FragmentPair> entries = gapSearchEntries(a, b, parameters, c.hasPrevious ? &c.previous : nullptr,
                                                               c.hasNext ? &c.next : nullptr);
    const size_t copies = (c.hasPrevious ? 1 : 0) + (c.hasNext ? 1 : 0);
    ASSERT_EQ(entries.size(), expected.size() + copies);
    const size_t first = c.hasPrevious ? 1 : 0;
    if (c.hasPrevious) {
        EXPECT_EQ(entries.front().startA, c.previous.startA);
    }
    if (c.hasNext) {
        EXPECT_EQ(entries.back().startA, c.next.startA);
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        const FragmentPair& entry = entries[first + k];
        SCOPED_TRACE(testing::Message() << "window " << expected[k].startA << "/" << expected[k].startB << "/"
                                        << expected[k].length);
        EXPECT_EQ(entry.startA, expected[k].startA);
        EXPECT_EQ(entry.startB, expected[k].startB);
        EXPECT_EQ(entry.length, expected[k].length);
        EXPECT_EQ(entry.previous, -1);
        EXPECT_FLOAT_EQ(entry.score, static_cast<float>(rmsdTableScore(0, entry.length)));
    }
}

std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int v = first; v <= last; ++v) values.push_back(v);
    return values;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FragmentEnumeration,
    testing::Values(
        EnumerationCase{"WholeChains", 20, 16, {}, {}, false, {}, false, {}, range(0, 15), range(0, 11)},
        // A blocks [0,3] (too short), [5,13], [15,19]; B blocks [0,6], [8,15].
        EnumerationCase{"BlocksShorterThanFiveGiveNothing", 20, 16, {4, 14}, {7}, false, {}, false, {},
                        joined(range(5, 9), {15}), joined(range(0, 2), range(8, 11))},
        EnumerationCase{"AllBlocksShorterThanFive", 14, 14, {4, 9}, {}, false, {}, false, {}, {}, range(0, 9)},
        // P ends at 7 in A: the scan jumps to 8 and goes on at 9; in B it jumps to 3 + 5 = 8 and goes on at 9.
        EnumerationCase{"PreviousJumpSkipsTheBound", 20, 16, {}, {}, true, window(2, 3, 6), false, {}, range(9, 15),
                        range(9, 11)},
        // A blocks [0,5] and [7,19], P bound 7 in A: the jump happens in the first block, which it ends;
        // the second block starts at the bound and tries it. B blocks [0,2] and [4,15], bound 5: the jump
        // from 4 skips 5.
        EnumerationCase{"BoundItselfTriedWhereNoJumpWasNeeded", 20, 16, {6}, {3}, true, window(2, 0, 5), false, {},
                        range(7, 15), range(6, 11)},
        // N at 14 in A and 10 in B: starts up to 9 and 5; windows still reach past N's start.
        EnumerationCase{"NextBoundsTheStarts", 20, 16, {}, {}, false, {}, true, window(14, 10, 5), range(0, 9),
                        range(0, 5)},
        // The bound in B is lowered only when N.startB is below the block bound plus 5.
        EnumerationCase{"NextJustBeyondTheBlockBound", 20, 16, {}, {}, false, {}, true, window(14, 16, 5),
                        range(0, 9), range(0, 11)},
        EnumerationCase{"NextLowersTheBlockBoundByOne", 20, 16, {}, {}, false, {}, true, window(14, 15, 5),
                        range(0, 9), range(0, 10)},
        // The lowered bound applies to every block of B: here the second block [8,15] keeps no start.
        EnumerationCase{"NextBoundInEveryBlockOfB", 20, 16, {}, {7}, false, {}, true, window(14, 10, 5), range(0, 9),
                        range(0, 2)},
        EnumerationCase{"PreviousAndNext", 20, 16, {}, {}, true, window(2, 3, 6), true, window(14, 15, 5), {9},
                        range(9, 10)}),
    [](const testing::TestParamInfo<EnumerationCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// Running estimate and length loop

struct LengthLoopCase {
    const char* name;
    double tailShift;   // how far B's positions 5 to 8 are moved away
    double headShift;   // how far B's positions 0 to 4 are moved (one at a time, in turn)
    long long superposed;
    std::vector<int> lengths;  // of the fragment pairs kept
};

void PrintTo(const LengthLoopCase& c, std::ostream* out) { *out << c.name; }

class LengthLoop : public testing::TestWithParam<LengthLoopCase> {};

// One start pair only (N at 5 in both bounds the starts to 0): the superpositions made are those of
// the lengths whose optimistic bound, from the last RMSD scaled down by (m - 1) / m at every length,
// can reach the threshold.
TEST_P(LengthLoop, SuperposesOnlyLengthsWhoseBoundCanReachTheThreshold) {
    const LengthLoopCase& c = GetParam();
    const std::vector<Vec3> helix = test::helixPoints(9);
    std::vector<Vec3> other = helix;
    for (int i = 0; i < 5; ++i) other[i].z += (i % 2 ? 1 : -1) * c.headShift;
    for (int i = 5; i < 9; ++i) other[i].x += c.tailShift;
    AlignedStructure traceA = test::traceOfPoints(helix, 0), traceB = test::traceOfPoints(other, 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const FragmentPair next = window(5, 5, 5);
    long long superposed = -1;
    const std::vector<FragmentPair> entries = gapSearchEntries(a, b, fragmentPass(0), nullptr, &next, &superposed);
    EXPECT_EQ(superposed, c.superposed);
    ASSERT_EQ(entries.size(), c.lengths.size() + 1);
    for (size_t k = 0; k < c.lengths.size(); ++k) {
        EXPECT_EQ(entries[k].startA, 0);
        EXPECT_EQ(entries[k].startB, 0);
        EXPECT_EQ(entries[k].length, c.lengths[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LengthLoop,
    testing::Values(
        LengthLoopCase{"SameWindowsTryEveryLength", 0, 0, 5, {5, 6, 7, 8, 9}},
        // The 6-window fits badly; the estimate from its RMSD, scaled by 6/7, 6/8, 6/9, stays far above
        // the score limit, so no longer window is superposed.
        LengthLoopCase{"FarTailStopsSuperposing", 100, 0, 2, {5}},
        // The 5-window itself is bad: it is superposed (always), and nothing after it.
        LengthLoopCase{"BadFirstWindowIsStillSuperposed", 0, 30, 1, {}}),
    [](const testing::TestParamInfo<LengthLoopCase>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// The walk back of a gap search

// A fragment pair of the window as the enumeration makes it, with the transform t.
FragmentPair fragmentOf(const MultipleAlignment& b, int startA, int startB, int length, const Transform& t,
                        float score, float cumulativeScore) {
    FragmentPair pair = window(startA, startB, length);
    pair.transform = t;
    rotationQuaternion(t, pair.rotation);
    pair.endPoint = transformApply(t, b.centroids[startB + length - 1]);
    pair.score = score;
    pair.cumulativeScore = cumulativeScore;
    return pair;
}

// Blocks in order along both alignments, without overlap.
void expectInOrder(const std::vector<FragmentPair>& blocks) {
    for (size_t k = 1; k < blocks.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(blocks[k].startA, blocks[k - 1].startA + blocks[k - 1].length);
        EXPECT_GE(blocks[k].startB, blocks[k - 1].startB + blocks[k - 1].length);
    }
}

class GapSearch : public testing::Test {
protected:
    void SetUp() override {
        traceA = test::traceOfPoints(test::randomWalkTrace(60, 5), 0);
        traceB = test::traceOfPoints(test::randomWalkTrace(60, 5), 1);
        a = test::preparedAlignment(traceA);
        b = test::preparedAlignment(traceB);
    }
    AlignedStructure traceA, traceB;
    MultipleAlignment a, b;
};

TEST_F(GapSearch, InsertsTheChainBetweenItsNeighboursInForwardOrder) {
    std::vector<FragmentPair> blocks;
    const int found = fragmentGapSearch(a, b, 0, blocks, -1);
    ASSERT_EQ(found, static_cast<int>(blocks.size()));
    ASSERT_GE(found, 4);
    expectInOrder(blocks);
    // The chain is linked from its first block to its last, each block naming its predecessor's index
    // among the entries of the search; only the first has none.
    EXPECT_EQ(blocks.front().previous, -1);
    for (size_t k = 1; k < blocks.size(); ++k) EXPECT_GE(blocks[k].previous, 0);
    for (size_t k = 1; k < blocks.size(); ++k) EXPECT_GT(blocks[k].cumulativeScore, blocks[k - 1].cumulativeScore);

    // Searching again between the first and the last block inserts a chain between them, in order, and
    // re-chains both: same windows and transforms, new values (the first counts from its own old value).
    // The first block covers 0-4 in both, so the scan jumps to 5 in both and skips it.
    ASSERT_EQ(blocks.front().startA + blocks.front().length, 5);
    std::vector<FragmentPair> ends = {blocks.front(), blocks.back()};
    const FragmentPair first = ends[0], last = ends[1];
    const int inserted = fragmentGapSearch(a, b, 0, ends, 0);
    EXPECT_EQ(inserted, static_cast<int>(ends.size()) - 2);
    EXPECT_GE(inserted, 4);
    expectInOrder(ends);
    EXPECT_EQ(ends[1].startA, 6);
    EXPECT_EQ(ends[1].startB, 6);
    EXPECT_EQ(ends.front().startA, first.startA);
    EXPECT_EQ(ends.front().cumulativeScore, first.cumulativeScore);
    EXPECT_EQ(ends.front().previous, -1);
    EXPECT_EQ(ends.back().startA, last.startA);
    EXPECT_EQ(largestDifference(ends.back().transform, last.transform), 0.0);
    EXPECT_NE(ends.back().cumulativeScore, last.cumulativeScore);
    EXPECT_GT(ends.back().cumulativeScore, ends[ends.size() - 2].cumulativeScore);
    EXPECT_GE(ends.back().previous, 1);
}

struct NeighbourCase {
    const char* name;
    double nextAngle;  // rotation of N's transform and quaternion about z
    bool linked;
};

void PrintTo(const NeighbourCase& c, std::ostream* out) { *out << c.name; }

class GapSearchNeighbours : public GapSearch, public testing::WithParamInterface<NeighbourCase> {};

// A gap too narrow for any fragment pair (N starts in both right after P): N is re-chained after P,
// or, when it cannot follow P, kept with its new values; nothing is inserted either way.
TEST_P(GapSearchNeighbours, NarrowGapReChainsNextAfterPreviousAndInsertsNothing) {
    const NeighbourCase& c = GetParam();
    const Transform turn = test::axisRotation({0, 0, 1}, c.nextAngle);
    std::vector<FragmentPair> blocks = {fragmentOf(b, 0, 0, 5, identityTransform, 10, 30),
                                        fragmentOf(b, 5, 5, 5, turn, 8, 50)};
    EXPECT_EQ(fragmentGapSearch(a, b, 0, blocks, 0), 0);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].cumulativeScore, 30.0f);
    EXPECT_EQ(blocks[0].previous, -1);
    EXPECT_EQ(blocks[1].startA, 5);
    EXPECT_EQ(blocks[1].length, 5);
    if (!c.linked) {
        EXPECT_EQ(blocks[1].previous, -1);
        EXPECT_EQ(blocks[1].cumulativeScore, -5000.0f);
        return;
    }
    EXPECT_EQ(blocks[1].previous, 0);
    // P's last position lies where N puts it up to the turn; the link value starts from P's 30.
    EXPECT_GT(blocks[1].cumulativeScore, 8 + 30 + 4 - 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, GapSearchNeighbours,
                         testing::Values(NeighbourCase{"SameRotationLinks", 0.0, true},
                                         NeighbourCase{"RotationTooFarKeepsNextUnlinked", 1.0, false}),
                         [](const testing::TestParamInfo<NeighbourCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(GapSearch, WithoutNextAndNothingBetterThePreviousBlockIsKept) {
    // P covers the end of both alignments: no fragment pair can follow it.
    std::vector<FragmentPair> blocks = {fragmentOf(b, 52, 52, 8, identityTransform, 40, 100)};
    EXPECT_EQ(fragmentGapSearch(a, b, 2, blocks, 0), 0);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].cumulativeScore, 100.0f);
    EXPECT_EQ(blocks[0].previous, -1);
}

// ---------------------------------------------------------------------------------------------
// Whole block passes

// Blocks on the diagonal (startA = startB) in order, every transform within `tolerance` of `expected`.
void expectDiagonal(const std::vector<FragmentPair>& blocks, const Transform& expected, double tolerance) {
    ASSERT_FALSE(blocks.empty());
    expectInOrder(blocks);
    for (const FragmentPair& block : blocks) {
        SCOPED_TRACE(testing::Message() << "block at " << block.startA << "/" << block.startB);
        EXPECT_EQ(block.startA, block.startB);
        EXPECT_LT(largestDifference(block.transform, expected), tolerance);
        double q[4];
        rotationQuaternion(block.transform, q);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(block.rotation[k], q[k]);
        EXPECT_GE(block.length, 5);
        EXPECT_LE(block.length, 9);
    }
}

// Number of positions of A covered by blocks.
int coveredPositions(const std::vector<FragmentPair>& blocks) {
    int covered = 0;
    for (const FragmentPair& block : blocks) covered += block.length;
    return covered;
}

TEST(BlockPasses, CopiesOfOneChainGiveTheWholeDiagonalWithIdentityTransforms) {
    AlignedStructure traceA = test::traceOfPoints(test::randomWalkTrace(80, 3), 0);
    AlignedStructure traceB = test::traceOfPoints(test::randomWalkTrace(80, 3), 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const std::vector<FragmentPair> blocks = runBlockPasses(a, b);
    expectDiagonal(blocks, identityTransform, 1e-9);
    EXPECT_EQ(blocks.front().startA, 0);
    EXPECT_EQ(blocks.back().startA + blocks.back().length, 80);
    EXPECT_EQ(coveredPositions(blocks), 80);
}

TEST(BlockPasses, RotatedCopyRecoversTheInverseMove) {
    const std::vector<Vec3> points = test::randomWalkTrace(80, 4);
    const Transform move = test::axisRotation({1, -2, 0.5}, 2.0, {15, -7, 3});
    AlignedStructure traceA = test::traceOfPoints(points, 0);
    AlignedStructure traceB = test::traceOfPoints(test::moved(move, points), 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const std::vector<FragmentPair> blocks = runBlockPasses(a, b);
    expectDiagonal(blocks, inverseOf(move), 1e-7);
    EXPECT_EQ(coveredPositions(blocks), 80);
}

TEST(BlockPasses, HingeGivesTwoRotationsOnEitherSide) {
    // B is A with residues 40 on turned by 40 degrees about an axis through residue 39.
    const std::vector<Vec3> points = test::randomWalkTrace(80, 6);
    const Vec3 pivot = points[39];
    const Transform turn = transformCompose(test::axisRotation({0.3, 1, -0.2}, 40 * std::numbers::pi / 180, pivot),
                                            test::axisRotation({1, 0, 0}, 0, Vec3{-pivot.x, -pivot.y, -pivot.z}));
    std::vector<Vec3> other = points;
    for (int i = 40; i < 80; ++i) other[i] = transformApply(turn, points[i]);
    AlignedStructure traceA = test::traceOfPoints(points, 0), traceB = test::traceOfPoints(other, 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const std::vector<FragmentPair> blocks = runBlockPasses(a, b);
    std::vector<FragmentPair> before, after;
    for (const FragmentPair& block : blocks) {
        if (block.startA + block.length <= 40) before.push_back(block);
        if (block.startA >= 40) after.push_back(block);
    }
    expectDiagonal(before, identityTransform, 1e-9);
    expectDiagonal(after, inverseOf(turn), 1e-7);
    expectInOrder(blocks);
    EXPECT_EQ(before.size() + after.size(), blocks.size()) << "a block spans the hinge";
    EXPECT_EQ(coveredPositions(blocks), 80);
}

TEST(BlockPasses, BlocksShorterThanFiveGiveNoBlock) {
    // Every fifth residue lacks its C-alpha: blocks of four.
    std::vector<int> absent;
    for (int i = 4; i < 40; i += 5) absent.push_back(i);
    AlignedStructure traceA = traceWithout(test::helixPoints(40), absent, 0);
    AlignedStructure traceB = traceWithout(test::helixPoints(40), {}, 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    EXPECT_TRUE(runBlockPasses(a, b).empty());
    EXPECT_TRUE(runBlockPasses(b, a).empty());
}

// ---------------------------------------------------------------------------------------------
// Real chains

AlignedStructure realTrace(const std::string& file, int inputIndex) {
    return test::traceOfFile(test::dataPath(file), inputIndex);
}

TEST(BlockPassesOnRealChains, ZincFingerAgainstItselfGivesTheWholeDiagonal) {
    AlignedStructure traceA = realTrace("zf/1zaa1.pdb", 0), traceB = realTrace("zf/1zaa1.pdb", 1);
    ASSERT_GT(traceA.residueCount, 20);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const std::vector<FragmentPair> blocks = runBlockPasses(a, b);
    expectDiagonal(blocks, identityTransform, 1e-9);
    EXPECT_EQ(blocks.front().startA, a.blocks.front().first);
    EXPECT_EQ(blocks.back().startA + blocks.back().length - 1, a.blocks.back().last);
    int present = 0;
    for (const AlignedBlock& block : a.blocks) present += block.last - block.first + 1;
    EXPECT_EQ(coveredPositions(blocks), present);
}

TEST(BlockPassesOnRealChains, ZincFingerAgainstARotatedCopyRecoversTheRotation) {
    AlignedStructure traceA = realTrace("zf/1zaa1.pdb", 0), traceB = realTrace("zf/1zaa1.pdb", 1);
    ASSERT_GT(traceA.residueCount, 20);
    const Transform move = test::axisRotation({-0.4, 0.2, 1}, 2.6, {-30, 12, 55});
    for (AlignedResidue& residue : traceB.residues) residue.ca = transformApply(move, residue.ca);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const std::vector<FragmentPair> blocks = runBlockPasses(a, b);
    expectDiagonal(blocks, inverseOf(move), 1e-6);
    int present = 0;
    for (const AlignedBlock& block : a.blocks) present += block.last - block.first + 1;
    EXPECT_EQ(coveredPositions(blocks), present);
}

// The chaining of one gap search's entries by the octree and by a scan of every candidate: the same
// links, values and end.
void expectOctreeMatchesScan(const MultipleAlignment& a, const MultipleAlignment& b) {
    const std::vector<FragmentPair> found = runBlockPasses(a, b);
    ASSERT_GE(found.size(), 2u);
    for (int pass = 0; pass < FRAGMENT_PASS_COUNT; ++pass) {
        // The whole of both alignments, and the gap between the first two blocks found.
        for (const bool inGap : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << (inGap ? " in a gap" : " whole"));
            FragmentPassParameters parameters = fragmentPass(pass);
            parameters.hasPrevious = parameters.hasNext = inGap ? 1 : 0;
            std::vector<FragmentPair> entries =
                gapSearchEntries(a, b, parameters, inGap ? &found[0] : nullptr, inGap ? &found[1] : nullptr);
            std::vector<FragmentPair> scanned = entries;
            ChainingWorkspace workspace;
            const int end = chainFragments(entries, parameters, a, b, workspace, PredecessorSearch::Octree);
            const int scannedEnd = chainFragments(scanned, parameters, a, b, workspace, PredecessorSearch::BruteForce);
            EXPECT_EQ(end, scannedEnd);
            int linked = 0, differing = 0;
            for (size_t i = 0; i < entries.size(); ++i) {
                linked += entries[i].previous >= 0 ? 1 : 0;
                if (entries[i].cumulativeScore != scanned[i].cumulativeScore ||
                    entries[i].previous != scanned[i].previous) {
                    ++differing;
                }
            }
            EXPECT_EQ(differing, 0) << "of " << entries.size();
            if (!inGap) {
                EXPECT_GT(linked, 10);
            }
        }
    }
}

TEST(BlockPassesOnRealChains, OctreeChainsLikeAScanOnTwoZincFingers) {
    AlignedStructure traceA = realTrace("zf/1zaa1.pdb", 0), traceB = realTrace("zf/1zaa2.pdb", 1);
    ASSERT_GT(traceA.residueCount, 20);
    ASSERT_GT(traceB.residueCount, 20);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    expectOctreeMatchesScan(a, b);
}

TEST(BlockPassesOnRealChains, OctreeChainsLikeAScanOnTwoCytochromes) {
    AlignedStructure traceA = realTrace("cyt/d1cih__.pdb.gz", 0), traceB = realTrace("cyt/d1lfma_.pdb.gz", 1);
    ASSERT_GT(traceA.residueCount, 20);
    ASSERT_GT(traceB.residueCount, 20);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    expectOctreeMatchesScan(a, b);
}

// Every gap search of the three block passes, run with the Bounded search and with the full search of
// the octree: the two must give every entry of every gap the same bits, and the same blocks.
void expectBoundedMatchesOctreeInEveryGap(const MultipleAlignment& a, const MultipleAlignment& b) {
    auto bitsOf = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    std::vector<FragmentPair> blocks;
    int gaps = 0, inGaps = 0, linked = 0;
    for (int pass = 0; pass < FRAGMENT_PASS_COUNT; ++pass) {
        int d = -1;
        while (d < static_cast<int>(blocks.size())) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " after block " << d);
            FragmentPassParameters parameters = fragmentPass(pass);
            parameters.hasPrevious = d >= 0 ? 1 : 0;
            parameters.hasNext = d < static_cast<int>(blocks.size()) - 1 ? 1 : 0;
            const std::vector<FragmentPair> found =
                gapSearchEntries(a, b, parameters, parameters.hasPrevious ? &blocks[d] : nullptr,
                                 parameters.hasNext ? &blocks[d + 1] : nullptr);
            std::vector<FragmentPair> octree = found, bounded = found, byScore = found;
            ChainingWorkspace workspace;
            const int end = chainFragments(octree, parameters, a, b, workspace, PredecessorSearch::Octree);
            EXPECT_EQ(chainFragments(bounded, parameters, a, b, workspace, PredecessorSearch::Bounded), end);
            // Without listed candidates: the octrees searched under bounds on their scores.
            ChainingWorkspace unlisted;
            unlisted.candidatePairLimit = 0;
            unlisted.candidatePairsPerEntry = 0;
            EXPECT_EQ(chainFragments(byScore, parameters, a, b, unlisted, PredecessorSearch::Bounded), end);
            EXPECT_EQ(unlisted.fullSearches, 0);
            int differing = 0, differingByScore = 0;
            for (size_t i = 0; i < found.size(); ++i) {
                linked += octree[i].previous >= 0 ? 1 : 0;
                if (bitsOf(octree[i].cumulativeScore) != bitsOf(bounded[i].cumulativeScore) ||
                    octree[i].previous != bounded[i].previous) {
                    ++differing;
                }
                if (bitsOf(octree[i].cumulativeScore) != bitsOf(byScore[i].cumulativeScore) ||
                    octree[i].previous != byScore[i].previous) {
                    ++differingByScore;
                }
            }
            EXPECT_EQ(differing, 0) << "of " << found.size();
            EXPECT_EQ(differingByScore, 0) << "of " << found.size();
            ++gaps;
            inGaps += parameters.hasPrevious && parameters.hasNext ? 1 : 0;

            std::vector<FragmentPair> octreeBlocks = blocks;
            const int inserted = fragmentGapSearch(a, b, pass, blocks, d);
            EXPECT_EQ(fragmentGapSearch(a, b, pass, octreeBlocks, d, PredecessorSearch::Octree), inserted);
            EXPECT_EQ(octreeBlocks.size(), blocks.size());
            for (size_t k = 0; k < std::min(blocks.size(), octreeBlocks.size()); ++k) {
                EXPECT_EQ(blocks[k].startA, octreeBlocks[k].startA);
                EXPECT_EQ(blocks[k].startB, octreeBlocks[k].startB);
                EXPECT_EQ(blocks[k].length, octreeBlocks[k].length);
                EXPECT_EQ(bitsOf(blocks[k].cumulativeScore), bitsOf(octreeBlocks[k].cumulativeScore));
                EXPECT_EQ(blocks[k].previous, octreeBlocks[k].previous);
            }
            d = d + inserted + 1;
        }
    }
    EXPECT_GT(inGaps, 3) << "too few gaps between two blocks";
    EXPECT_GT(linked, 50) << "too few links";
    EXPECT_GE(gaps, inGaps + 3);
}

// The first `count` residues of a trace.
AlignedStructure firstResidues(AlignedStructure structure, int count) {
    if (structure.residueCount > count) {
        structure.residues.resize(count);
        structure.residueCount = count;
    }
    return structure;
}

struct RealPairCase {
    const char* name;
    const char* fileA;
    const char* fileB;
    int residues;  // of each trace kept
};

void PrintTo(const RealPairCase& c, std::ostream* out) { *out << c.name; }

class BoundedChaining : public testing::TestWithParam<RealPairCase> {};

TEST_P(BoundedChaining, MatchesTheOctreeBitForBitInEveryGapOfEveryPass) {
    const RealPairCase& c = GetParam();
    AlignedStructure traceA = firstResidues(realTrace(c.fileA, 0), c.residues);
    AlignedStructure traceB = firstResidues(realTrace(c.fileB, 1), c.residues);
    ASSERT_GT(traceA.residueCount, 20);
    ASSERT_GT(traceB.residueCount, 20);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    expectBoundedMatchesOctreeInEveryGap(a, b);
}

// The bits of a block as the merge reads them.
std::vector<std::uint64_t> blockBits(const std::vector<FragmentPair>& blocks) {
    std::vector<std::uint64_t> bits;
    for (const FragmentPair& block : blocks) {
        for (const double v : {block.endPoint.x, block.endPoint.y, block.endPoint.z}) bits.push_back(std::bit_cast<std::uint64_t>(v));
        for (const auto& row : block.transform.m) {
            for (const double v : row) bits.push_back(std::bit_cast<std::uint64_t>(v));
        }
        for (const double v : block.rotation) bits.push_back(std::bit_cast<std::uint64_t>(v));
        bits.push_back(std::bit_cast<std::uint32_t>(block.score));
        bits.push_back(std::bit_cast<std::uint32_t>(block.cumulativeScore));
        for (const int v : {block.startA, block.startB, block.length, block.previous}) bits.push_back(static_cast<std::uint32_t>(v));
    }
    return bits;
}

// Idle threads that take parts of the enumeration and of the listing of candidates change nothing: the
// blocks, every chained value of every gap, and the fallback beyond the limit of listed pairs.
TEST_P(BoundedChaining, HelpersGiveTheBlocksAndValuesOfOneThread) {
    const RealPairCase& c = GetParam();
    AlignedStructure traceA = firstResidues(realTrace(c.fileA, 0), c.residues);
    AlignedStructure traceB = firstResidues(realTrace(c.fileB, 1), c.residues);
    if (traceA.residueCount == 0 || traceB.residueCount == 0) GTEST_SKIP() << "gzip input cannot be read here";
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    const std::vector<FragmentPair> alone = runBlockPasses(a, b);
    ASSERT_FALSE(alone.empty());
    for (const int threads : {2, 5}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<FragmentPair> helped;
        runWithHelpers(threads, [&] { helped = runBlockPasses(a, b); });
        EXPECT_TRUE(blockBits(helped) == blockBits(alone));

        // The first gap of the last pass, between two blocks, and the whole of pass 1, with the limit of
        // listed pairs passed in some parts and not others.
        for (const bool between : {false, true}) {
            FragmentPassParameters parameters = fragmentPass(between ? 2 : 0);
            const FragmentPair* previous = between && alone.size() >= 2 ? &alone[0] : nullptr;
            const FragmentPair* next = between && alone.size() >= 2 ? &alone[1] : nullptr;
            parameters.hasPrevious = previous ? 1 : 0;
            parameters.hasNext = next ? 1 : 0;
            const std::vector<FragmentPair> found = gapSearchEntries(a, b, parameters, previous, next);
            std::vector<FragmentPair> foundHelped;
            runWithHelpers(threads, [&] { foundHelped = gapSearchEntries(a, b, parameters, previous, next); });
            EXPECT_TRUE(blockBits(foundHelped) == blockBits(found)) << "enumeration, between " << between;
            std::vector<FragmentPair> octree = found;
            ChainingWorkspace workspace;
            const int end = chainFragments(octree, parameters, a, b, workspace, PredecessorSearch::Octree);
            // The limits of listed pairs: the default; 40 pairs and none at all, passed in some parts or in
            // all; and none at all but 16 per entry.
            const std::pair<std::size_t, std::size_t> limits[] = {
                {std::size_t{1} << 22, 16}, {40, 0}, {0, 0}, {0, 16}};
            for (const auto& [limit, perEntry] : limits) {
                std::vector<FragmentPair> bounded = found;
                ChainingWorkspace helpedWorkspace;
                helpedWorkspace.candidatePairLimit = limit;
                helpedWorkspace.candidatePairsPerEntry = perEntry;
                int helpedEnd = -2;
                runWithHelpers(threads, [&] {
                    helpedEnd = chainFragments(bounded, parameters, a, b, helpedWorkspace, PredecessorSearch::Bounded);
                });
                EXPECT_EQ(helpedEnd, end) << "limit " << limit << " and " << perEntry << " per entry";
                EXPECT_TRUE(blockBits(bounded) == blockBits(octree))
                    << "limit " << limit << " and " << perEntry << " per entry, between " << between;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, BoundedChaining,
                         testing::Values(RealPairCase{"ZincFingers", "zf/1zaa1.pdb", "zf/1zaa2.pdb", 1000},
                                         RealPairCase{"ZincFingersApart", "zf/1ard.pdb", "zf/2drp1.pdb", 1000},
                                         RealPairCase{"Cytochromes", "cyt/d1cih__.pdb.gz", "cyt/d1lfma_.pdb.gz", 1000},
                                         RealPairCase{"Dehydrogenases", "ldh/1a5z_A.pdb.gz", "ldh/1b8p_A.pdb.gz", 150}),
                         [](const testing::TestParamInfo<RealPairCase>& param) { return std::string(param.param.name); });

// A thread keeps its search storage from one run of the block passes to the next and frees part of it
// after a run with a long gap. Runs of pairs of very different sizes one after another, alone and with
// helpers, give what each gives on a thread of its own, whose storage is new.
TEST(BlockPassesOnRealChains, StorageKeptOrFreedBetweenRunsChangesNoBlock) {
    AlignedStructure traceA = firstResidues(realTrace("ldh/1a5z_A.pdb.gz", 0), 200);
    AlignedStructure traceB = firstResidues(realTrace("ldh/1b8p_A.pdb.gz", 1), 200);
    if (traceA.residueCount == 0 || traceB.residueCount == 0) GTEST_SKIP() << "gzip input cannot be read here";
    const MultipleAlignment longA = test::preparedAlignment(traceA), longB = test::preparedAlignment(traceB);
    AlignedStructure fingerA = realTrace("zf/1zaa1.pdb", 2), fingerB = realTrace("zf/1zaa2.pdb", 3);
    const MultipleAlignment shortA = test::preparedAlignment(fingerA), shortB = test::preparedAlignment(fingerB);
    // The long pair's first gap holds more entries than the storage of short chains.
    ASSERT_GT(gapSearchEntries(longA, longB, fragmentPass(0), nullptr, nullptr).size(),
              static_cast<std::size_t>(FRAGMENT_BUFFER_STEP));

    const auto onNewThread = [](const MultipleAlignment& a, const MultipleAlignment& b) {
        std::vector<FragmentPair> blocks;
        std::thread([&] { blocks = runBlockPasses(a, b); }).join();
        return blockBits(blocks);
    };
    const std::vector<std::uint64_t> longAlone = onNewThread(longA, longB);
    const std::vector<std::uint64_t> shortAlone = onNewThread(shortA, shortB);
    const std::vector<std::uint64_t> reversedAlone = onNewThread(longB, longA);
    ASSERT_FALSE(longAlone.empty());
    ASSERT_FALSE(shortAlone.empty());
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::thread([&] {
            runWithHelpers(threads, [&] {
                EXPECT_TRUE(blockBits(runBlockPasses(shortA, shortB)) == shortAlone);
                EXPECT_TRUE(blockBits(runBlockPasses(longA, longB)) == longAlone);
                EXPECT_TRUE(blockBits(runBlockPasses(shortA, shortB)) == shortAlone);
                EXPECT_TRUE(blockBits(runBlockPasses(longB, longA)) == reversedAlone);
                EXPECT_TRUE(blockBits(runBlockPasses(longA, longB)) == longAlone);
            });
        }).join();
    }
}

// ---------------------------------------------------------------------------------------------
// The enumeration against the plain loop

namespace plain {

double residueScore(double rmsd) { return rmsdTableScore(rmsd, 1); }

// The entries of a gap as the plain loop makes them: every start in A with every start in B, the
// lengths 5 to 9 with the running estimate, one superposeGroups per window tried.
std::vector<FragmentPair> enumeration(const MultipleAlignment& a, const MultipleAlignment& b, double threshold,
                                      const FragmentPair* previous, const FragmentPair* next, long long& superposed) {
    std::vector<GroupRow> rowsA, rowsB;
    for (const AlignmentRow& row : a.rows) rowsA.push_back(groupRowOf(row));
    for (const AlignmentRow& row : b.rows) rowsB.push_back(groupRowOf(row));
    std::vector<FragmentPair> entries;
    if (previous) entries.push_back(*previous);
    superposed = 0;
    for (const AlignedBlock& blockA : a.blocks) {
        if (blockA.last - blockA.first + 1 < 5) continue;
        for (int pA = blockA.first; pA <= blockA.last - 4; ++pA) {
            if (previous && pA < previous->startA + previous->length) {
                pA = previous->startA + previous->length;
                continue;
            }
            if (next && next->startA < pA + 5) break;
            for (const AlignedBlock& blockB : b.blocks) {
                int lastB = blockB.last - 4;
                if (next && next->startB < lastB + 5) lastB = next->startB - 5;
                for (int pB = blockB.first; pB <= lastB; ++pB) {
                    if (previous && pB < previous->startB + 5) {
                        pB = previous->startB + 5;
                        continue;
                    }
                    double estimate = 0;
                    for (int m = 5; m <= 9; ++m) {
                        estimate = estimate * (m - 1) / m;
                        if (m * residueScore(estimate) < threshold) continue;
                        if (pA + m - 1 > blockA.last || pB + m - 1 > blockB.last) break;
                        ++superposed;
                        Transform t;
                        const double rmsd = superposeGroups(pA, pB, a.memberCount(), b.memberCount(), rowsA.data(),
                                                            rowsB.data(), m, t, threshold);
                        if (rmsd < 0) break;
                        const double value = m * residueScore(rmsd);
                        estimate = rmsd;
                        if (value < threshold) continue;
                        FragmentPair pair;
                        pair.transform = t;
                        pair.score = static_cast<float>(value);
                        pair.startA = pA;
                        pair.startB = pB;
                        pair.length = m;
                        pair.endPoint = transformApply(t, b.centroids[pB + m - 1]);
                        rotationQuaternion(t, pair.rotation);
                        entries.push_back(pair);
                    }
                }
            }
        }
    }
    if (next) entries.push_back(*next);
    return entries;
}

}  // namespace plain

bool sameBits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

// Every field of the two entries, bit for bit.
bool sameEntry(const FragmentPair& x, const FragmentPair& y) {
    bool same = sameBits(x.endPoint.x, y.endPoint.x) && sameBits(x.endPoint.y, y.endPoint.y) &&
                sameBits(x.endPoint.z, y.endPoint.z);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) same = same && sameBits(x.transform.m[i][j], y.transform.m[i][j]);
    }
    for (int k = 0; k < 4; ++k) same = same && sameBits(x.rotation[k], y.rotation[k]);
    return same && std::bit_cast<std::uint32_t>(x.score) == std::bit_cast<std::uint32_t>(y.score) &&
           std::bit_cast<std::uint32_t>(x.cumulativeScore) == std::bit_cast<std::uint32_t>(y.cumulativeScore) &&
           x.startA == y.startA && x.startB == y.startB && x.length == y.length && x.previous == y.previous;
}

// Every gap search of the three block passes, enumerated alone and with three idle threads helping,
// against the plain loop: the same entries bit for bit, and the same count of superpositions.
void expectEnumerationMatchesThePlainLoop(const MultipleAlignment& a, const MultipleAlignment& b) {
    std::vector<FragmentPair> blocks;
    long long entriesSeen = 0;
    for (int pass = 0; pass < FRAGMENT_PASS_COUNT; ++pass) {
        int d = -1;
        while (d < static_cast<int>(blocks.size())) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " after block " << d);
            const FragmentPassParameters parameters = fragmentPass(pass);
            const FragmentPair* previous = d >= 0 ? &blocks[d] : nullptr;
            const FragmentPair* next = d + 1 < static_cast<int>(blocks.size()) ? &blocks[d + 1] : nullptr;
            long long expectedCount = 0;
            const std::vector<FragmentPair> expected =
                plain::enumeration(a, b, parameters.scoreThreshold, previous, next, expectedCount);
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(testing::Message() << threads << " threads");
                long long count = 0;
                std::vector<FragmentPair> found;
                runWithHelpers(threads, [&] { found = gapSearchEntries(a, b, parameters, previous, next, &count); });
                EXPECT_EQ(count, expectedCount);
                ASSERT_EQ(found.size(), expected.size());
                int differing = 0;
                for (size_t k = 0; k < found.size(); ++k) differing += sameEntry(found[k], expected[k]) ? 0 : 1;
                EXPECT_EQ(differing, 0) << "of " << found.size();
            }
            entriesSeen += static_cast<long long>(expected.size());
            d = d + fragmentGapSearch(a, b, pass, blocks, d) + 1;
        }
    }
    EXPECT_GT(entriesSeen, 100);
}

class WindowedEnumeration : public testing::TestWithParam<RealPairCase> {};

TEST_P(WindowedEnumeration, MatchesThePlainLoopBitForBitInEveryGapOfEveryPass) {
    const RealPairCase& c = GetParam();
    AlignedStructure traceA = firstResidues(realTrace(c.fileA, 0), c.residues);
    AlignedStructure traceB = firstResidues(realTrace(c.fileB, 1), c.residues);
    ASSERT_GT(traceA.residueCount, 20);
    ASSERT_GT(traceB.residueCount, 20);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    expectEnumerationMatchesThePlainLoop(a, b);
}

INSTANTIATE_TEST_SUITE_P(Pairs, WindowedEnumeration,
                         testing::Values(RealPairCase{"ZincFingers", "zf/1zaa1.pdb", "zf/1zaa2.pdb", 1000},
                                         RealPairCase{"ZincFingersApart", "zf/1ard.pdb", "zf/2drp1.pdb", 1000},
                                         RealPairCase{"Cytochromes", "cyt/d1cih__.pdb.gz", "cyt/d1lfma_.pdb.gz", 1000},
                                         RealPairCase{"Dehydrogenases", "ldh/1a5z_A.pdb.gz", "ldh/1b8p_A.pdb.gz", 120}),
                         [](const testing::TestParamInfo<RealPairCase>& param) { return std::string(param.param.name); });

// A merged pair of zinc fingers (two rows of weight one half, moved onto their consensus) against a
// third, and the other way round: the windows of a group of rows are those the plain loop superposes.
TEST(WindowedEnumeration, MergedGroupMatchesThePlainLoopBitForBit) {
    AlignedStructure first = realTrace("zf/1zaa1.pdb", 0), second = realTrace("zf/1zaa2.pdb", 1);
    AlignedStructure third = realTrace("zf/1sp1.pdb", 2);
    ASSERT_GT(third.residueCount, 20);
    const MultipleAlignment a = test::preparedAlignment(first), b = test::preparedAlignment(second);
    MultipleAlignment merged = alignmentMerge(a, b, 0, 0);
    ASSERT_EQ(merged.memberCount(), 2);
    alignmentPrepare(merged);
    ASSERT_NE(merged.rows[0].weight, 1.0);
    const MultipleAlignment single = test::preparedAlignment(third);
    {
        SCOPED_TRACE("merged as A");
        expectEnumerationMatchesThePlainLoop(merged, single);
    }
    {
        SCOPED_TRACE("merged as B");
        expectEnumerationMatchesThePlainLoop(single, merged);
    }
}

}  // namespace
}  // namespace vorn
