// Fragment chaining: link values, the tests a predecessor must pass, tie rules, the previous and
// next blocks of a gap, and the octree against a scan of every candidate.
#include "align/fragment_chaining.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "align/alignment_operations.hpp"
#include "align/bounded_search.hpp"
#include "align/helper_pool.hpp"
#include "geom/superposition_scoring.hpp"
#include "tests/align/alignment_fixtures.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

// The bonus of a link between fragments whose rotations differ by `bend` radians, written out
// from its definition.
double bendBonus(double bend) { return -std::log((1 - std::cos(std::max(bend, 0.1))) / 2); }

// An alignment of `positions` positions on the x axis, `spacing` apart, with `members` identical
// members. `swapAt` >= 0 swaps the residue indices of member 1 at positions swapAt and swapAt + 1.
MultipleAlignment lineAlignment(int positions, int members, int swapAt = -1, double spacing = 3.8) {
    MultipleAlignment alignment;
    alignment.positionCount = positions;
    for (int k = 0; k < members; ++k) {
        alignment.members.push_back(nullptr);
        AlignmentRow row;
        row.weight = 1.0 / members;
        for (int p = 0; p < positions; ++p) row.cells.push_back(AlignedResidue{Vec3{spacing * p, 0, 0}, 1, p, 'A'});
        if (k == 1 && swapAt >= 0) std::swap(row.cells[swapAt].residueIndex, row.cells[swapAt + 1].residueIndex);
        alignment.rows.push_back(row);
    }
    alignment.blocks.push_back(AlignedBlock{0, positions - 1});
    alignmentBuildOrderTable(alignment);
    alignmentBuildCentroids(alignment);
    return alignment;
}

struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

// A hand-made fragment pair whose transform is the translation `shift` and whose rotation field is q
// (the two need not agree: the chaining reads the quaternion for the bend and the transform for the
// junction).
FragmentPair fragment(const MultipleAlignment& b, int startA, int startB, int length, float score,
                      Vec3 shift = {}, Quaternion q = {}) {
    FragmentPair pair;
    pair.transform = identityTransform;
    pair.transform.m[0][3] = shift.x;
    pair.transform.m[1][3] = shift.y;
    pair.transform.m[2][3] = shift.z;
    pair.rotation[0] = q.x;
    pair.rotation[1] = q.y;
    pair.rotation[2] = q.z;
    pair.rotation[3] = q.w;
    pair.score = score;
    pair.startA = startA;
    pair.startB = startB;
    pair.length = length;
    pair.endPoint = transformApply(pair.transform, b.centroids[startB + length - 1]);
    return pair;
}

FragmentPassParameters firstPass(int hasPrevious = 0, int hasNext = 0) {
    FragmentPassParameters parameters = fragmentPass(0);
    parameters.hasPrevious = hasPrevious;
    parameters.hasNext = hasNext;
    return parameters;
}

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Runs every predecessor search on copies of the entries: the Bounded search must give the Octree's bits
// for every entry, and the scan of every candidate the same values.
int chainBoth(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
              const MultipleAlignment& a, const MultipleAlignment& b) {
    std::vector<FragmentPair> bounded = entries, scanned = entries;
    ChainingWorkspace workspace;
    const int end = chainFragments(entries, parameters, a, b, workspace, PredecessorSearch::Octree);
    const int boundedEnd = chainFragments(bounded, parameters, a, b, workspace, PredecessorSearch::Bounded);
    const int scannedEnd = chainFragments(scanned, parameters, a, b, workspace, PredecessorSearch::BruteForce);
    EXPECT_EQ(end, boundedEnd);
    EXPECT_EQ(end, scannedEnd);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(bitsOf(entries[i].cumulativeScore), bitsOf(bounded[i].cumulativeScore)) << "entry " << i;
        EXPECT_EQ(entries[i].previous, bounded[i].previous) << "entry " << i;
        EXPECT_EQ(entries[i].cumulativeScore, scanned[i].cumulativeScore) << "entry " << i;
        EXPECT_EQ(entries[i].previous, scanned[i].previous) << "entry " << i;
    }
    return end;
}

// Runs the Bounded search and the Octree on copies of the entries; they must give every entry the same
// bits, with the candidates listed (up to candidatePairLimit) and without (limit 0: the octrees searched
// under bounds on their scores). *fullSearches receives the number of entries the Bounded search with
// the given limit had to search in full.
int chainIndexed(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                 const MultipleAlignment& a, const MultipleAlignment& b, long long* fullSearches = nullptr,
                 std::size_t candidatePairLimit = std::size_t{1} << 22) {
    const std::vector<FragmentPair> given = entries;
    const int end = chainFragments(entries, parameters, a, b, *std::make_unique<ChainingWorkspace>(),
                                   PredecessorSearch::Octree);
    for (const std::size_t limit : {candidatePairLimit, std::size_t{0}}) {
        SCOPED_TRACE(testing::Message() << "listed pairs up to " << limit);
        std::vector<FragmentPair> bounded = given;
        ChainingWorkspace workspace;
        workspace.candidatePairLimit = limit;
        workspace.candidatePairsPerEntry = 0;
        EXPECT_EQ(chainFragments(bounded, parameters, a, b, workspace, PredecessorSearch::Bounded), end);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(bitsOf(entries[i].cumulativeScore), bitsOf(bounded[i].cumulativeScore)) << "entry " << i;
            EXPECT_EQ(entries[i].previous, bounded[i].previous) << "entry " << i;
        }
        if (fullSearches && limit == candidatePairLimit) *fullSearches = workspace.fullSearches;
    }
    return end;
}

struct LinkCase {
    const char* name;
    int startA, startB;  // of the second fragment; the first covers positions 0-4 in both
    Vec3 shift;          // translation of the second fragment
    Quaternion rotation; // of the second fragment; the first has the identity
    bool linked;
    double junction;     // expected mean displacement at the junction
    double bend;         // expected angle between the two rotations
};

class ChainLink : public testing::TestWithParam<LinkCase> {};

TEST_P(ChainLink, FollowsOnlyValidPredecessorsWithItsLinkValue) {
    const LinkCase& c = GetParam();
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    std::vector<FragmentPair> entries = {fragment(b, 0, 0, 5, 10),
                                         fragment(b, c.startA, c.startB, 5, 8, c.shift, c.rotation)};
    EXPECT_EQ(chainBoth(entries, firstPass(), a, b), c.linked ? 1 : 0);
    EXPECT_EQ(entries[0].previous, -1);
    EXPECT_EQ(entries[0].cumulativeScore, 10.0f);
    if (!c.linked) {
        EXPECT_EQ(entries[1].previous, -1);
        EXPECT_EQ(entries[1].cumulativeScore, 8.0f);
        return;
    }
    EXPECT_EQ(entries[1].previous, 0);
    const float link = static_cast<float>(4 - c.junction + (10 + bendBonus(c.bend)));
    EXPECT_FLOAT_EQ(entries[1].cumulativeScore, static_cast<float>(8.0 + link));
}

const double kHalfQuarter = 0.9238795325112867;  // cos(pi/8): rotations pi/4 apart

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainLink,
    testing::Values(
        LinkCase{"Adjacent", 5, 5, {}, {}, true, 0, 0},
        LinkCase{"GapInBoth", 9, 12, {}, {}, true, 0, 0},
        LinkCase{"Displaced", 5, 5, {0, 2, 0}, {}, true, 2, 0},
        LinkCase{"DisplacedByExactlyTheLimit", 5, 5, {0, 4, 0}, {}, true, 4, 0},
        LinkCase{"DisplacedBeyondTheLimit", 5, 5, {0, 4.001, 0}, {}, false, 0, 0},
        LinkCase{"RotatedByExactlyAQuarter", 5, 5, {}, {0, 0, std::sqrt(1 - kHalfQuarter * kHalfQuarter), kHalfQuarter},
                 true, 0, 2 * std::acos(kHalfQuarter)},
        LinkCase{"RotatedBeyondAQuarter", 5, 5, {}, {0, 0, 0.3827, std::nextafter(kHalfQuarter, 0.0)}, false, 0, 0},
        // The opposite quaternion is the same rotation: the absolute value of the dot product counts.
        LinkCase{"OppositeQuaternion", 5, 5, {}, {0, 0, 0, -1}, true, 0, 0},
        LinkCase{"OverlapInA", 4, 5, {}, {}, false, 0, 0},
        LinkCase{"StartsAtPositionFour", 5, 4, {}, {}, false, 0, 0}),
    [](const testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

TEST(FragmentChaining, FragmentEndingBeforePositionFourIsNeverAPredecessor) {
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    // The first ends at position 3 of B; the octrees searched start at position 4.
    std::vector<FragmentPair> entries = {fragment(b, 0, 0, 4, 10), fragment(b, 5, 4, 5, 8), fragment(b, 10, 9, 5, 8)};
    chainBoth(entries, firstPass(), a, b);
    EXPECT_EQ(entries[1].previous, -1);
    EXPECT_EQ(entries[2].previous, 1);
}

struct CrossingCase {
    const char* name;
    bool crossInA;  // member 1 of A (else of B) swaps its residues at positions 4 and 5
    int start;      // startA and startB of the second fragment
    bool linked;
};

class ChainOrder : public testing::TestWithParam<CrossingCase> {};

TEST_P(ChainOrder, RejectsPredecessorNotStrictlyBeforeInEveryMember) {
    const CrossingCase& c = GetParam();
    const MultipleAlignment a = lineAlignment(30, 2, c.crossInA ? 4 : -1);
    const MultipleAlignment b = lineAlignment(30, 2, c.crossInA ? -1 : 4);
    std::vector<FragmentPair> entries = {fragment(b, 0, 0, 5, 10), fragment(b, c.start, c.start, 5, 8)};
    chainBoth(entries, firstPass(), a, b);
    EXPECT_EQ(entries[1].previous, c.linked ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainOrder,
                         testing::Values(CrossingCase{"CrossingInARejects", true, 5, false},
                                         CrossingCase{"AfterCrossingInALinks", true, 6, true},
                                         CrossingCase{"CrossingInBRejects", false, 5, false},
                                         CrossingCase{"AfterCrossingInBLinks", false, 6, true}),
                         [](const testing::TestParamInfo<CrossingCase>& param) { return std::string(param.param.name); });

// The link value of a predecessor with score u at the same place and rotation.
double sameRotationLink(float u) { return 4 - 0.0 + (static_cast<double>(u) + bendBonus(0)); }

// A score whose link value rounds up (up = true) or down when kept in single precision.
float scoreRoundingLink(bool up) {
    for (float u = 10;; u += 0.125f) {
        const double link = sameRotationLink(u);
        if ((static_cast<double>(static_cast<float>(link)) > link) == up) return u;
    }
}

TEST(FragmentChaining, EqualLinkValueReplacesUnlessTheKeptValueRoundedAbove) {
    // The running value is single precision: after J = L, a later candidate of the same L is taken when
    // float(L) <= L and passed over when float(L) rounded above L (J > L).
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    for (const bool up : {false, true}) {
        SCOPED_TRACE(up ? "rounded up" : "rounded down");
        const float u = scoreRoundingLink(up);
        // Positions of B are searched in ascending order: the candidate ending at 6 (index 0) is examined
        // after the one ending at 5 (index 1).
        std::vector<FragmentPair> acrossPositions = {fragment(b, 0, 2, 5, u), fragment(b, 0, 1, 5, u),
                                                     fragment(b, 10, 10, 5, 8)};
        chainBoth(acrossPositions, firstPass(), a, b);
        EXPECT_EQ(acrossPositions[2].previous, up ? 1 : 0);
        EXPECT_EQ(acrossPositions[2].cumulativeScore,
                  static_cast<float>(8.0 + static_cast<float>(sameRotationLink(u))));
        // Two candidates ending at the same position and point come in slot order (index order).
        std::vector<FragmentPair> samePoint = {fragment(b, 0, 2, 5, u), fragment(b, 0, 1, 6, u),
                                               fragment(b, 10, 10, 5, 8)};
        chainBoth(samePoint, firstPass(), a, b);
        EXPECT_EQ(samePoint[2].previous, up ? 0 : 1);
    }
}

TEST(FragmentChaining, BestOfEqualChainsEndsAtTheSmallestIndex) {
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    // Entries 1 and 2 overlap in A, so neither follows the other; both follow entry 0 alike.
    std::vector<FragmentPair> entries = {fragment(b, 0, 0, 5, 10), fragment(b, 5, 5, 5, 5), fragment(b, 5, 5, 5, 5)};
    EXPECT_EQ(chainBoth(entries, firstPass(), a, b), 1);
    EXPECT_EQ(entries[2].previous, 0);
    EXPECT_EQ(entries[1].cumulativeScore, entries[2].cumulativeScore);
}

TEST(FragmentChaining, ShortFragmentStartingWithinALongOneStillPrecedesALaterOne) {
    // Entry 1 starts within entry 0 in A but ends before entry 2 starts, so it is entry 2's only
    // candidate: the score-bounded search, which finds the candidates of entries that cannot precede one
    // another together, must not take entry 2 with the first two.
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    std::vector<FragmentPair> entries = {fragment(b, 0, 0, 9, 10), fragment(b, 1, 1, 5, 5), fragment(b, 6, 6, 5, 5)};
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<FragmentPair> chained = entries;
        runWithHelpers(threads, [&] { EXPECT_EQ(chainIndexed(chained, firstPass(), a, b), 2); });
        EXPECT_EQ(chained[2].previous, 1);
        EXPECT_EQ(chained[1].previous, -1);
    }
}

TEST(FragmentChaining, WithPreviousBlockUnreachableEntriesAreDropped) {
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    const Quaternion far{0, 0, 0.5, std::sqrt(0.75)};  // 60 degrees from the identity
    FragmentPair previous = fragment(b, 0, 0, 5, 10);
    previous.cumulativeScore = 30;
    // X cannot follow P (its rotation is too far); N could follow X but X is never indexed.
    std::vector<FragmentPair> entries = {previous, fragment(b, 5, 5, 5, 8, {}, far),
                                         fragment(b, 12, 12, 5, 8, {}, far)};
    EXPECT_EQ(chainBoth(entries, firstPass(1, 1), a, b), 2);
    EXPECT_EQ(entries[0].cumulativeScore, 30.0f);
    EXPECT_EQ(entries[1].cumulativeScore, -5000.0f);
    EXPECT_EQ(entries[1].previous, -1);
    EXPECT_EQ(entries[2].cumulativeScore, -5000.0f);
    EXPECT_EQ(entries[2].previous, -1);

    // Without a next block the best entry is returned: still the copy of P.
    std::vector<FragmentPair> withoutNext(entries.begin(), entries.begin() + 2);
    withoutNext[0].cumulativeScore = 30;
    EXPECT_EQ(chainBoth(withoutNext, firstPass(1, 0), a, b), 0);

    // A next block that P can reach links to it, from P's running value 30.
    std::vector<FragmentPair> reachable = {previous, fragment(b, 12, 12, 5, 8)};
    EXPECT_EQ(chainBoth(reachable, firstPass(1, 1), a, b), 1);
    EXPECT_EQ(reachable[1].previous, 0);
    EXPECT_FLOAT_EQ(reachable[1].cumulativeScore, static_cast<float>(8.0 + float(4 + (30 + bendBonus(0)))));
}

TEST(FragmentChaining, NoEntriesGiveNoChain) {
    const MultipleAlignment a = lineAlignment(10, 1), b = lineAlignment(10, 1);
    std::vector<FragmentPair> entries;
    EXPECT_EQ(chainFragments(entries, firstPass(), a, b), -1);
}

TEST(FragmentChaining, ManyFragmentsAtOnePointAreAllCandidates) {
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    std::vector<FragmentPair> entries;
    for (int k = 0; k < 20; ++k) entries.push_back(fragment(b, 0, 2, 5, k == 13 ? 20.0f : 10.0f));
    entries.push_back(fragment(b, 10, 10, 5, 8));
    std::vector<FragmentPair> scanned = entries;
    ChainingWorkspace workspace;
    chainFragments(entries, firstPass(), a, b, workspace, PredecessorSearch::Octree);
    chainFragments(scanned, firstPass(), a, b, workspace, PredecessorSearch::BruteForce);
    EXPECT_EQ(entries[20].previous, 13);
    EXPECT_EQ(entries[20].cumulativeScore, scanned[20].cumulativeScore);
}

TEST(FragmentChaining, DistinctPointsBeyondACornerOfTheBoxAreAllCandidates) {
    // A's box is the segment 0..110 on x. Points beyond its upper corner on every axis fall into the
    // upper octant at every depth however far apart they are, so the leaf holding them has to stop
    // splitting; every one of them is still examined, and the one that fits best is chosen.
    const MultipleAlignment a = lineAlignment(30, 1), b = lineAlignment(30, 1);
    std::vector<FragmentPair> entries;
    auto shiftOf = [](int k) { return Vec3{200 + 0.3 * k, 1 + 0.3 * k, 1 + 0.3 * k}; };
    for (int k = 0; k < 12; ++k) entries.push_back(fragment(b, 0, 2, 5, k == 7 ? 20.0f : 10.0f, shiftOf(k)));
    entries.push_back(fragment(b, 10, 10, 5, 8, shiftOf(7)));
    EXPECT_EQ(chainBoth(entries, fragmentPass(2), a, b), 12);
    EXPECT_EQ(entries[12].previous, 7);
    EXPECT_FLOAT_EQ(entries[12].cumulativeScore, static_cast<float>(8.0 + float(4 + (20 + bendBonus(0)))));
}

// The 30 integer vectors of length 3: (3, 0, 0) and (1, 2, 2) with every order and sign.
std::vector<Vec3> shiftsOfLengthThree() {
    std::vector<Vec3> shifts;
    for (const double sign : {-1.0, 1.0}) {
        shifts.push_back({3 * sign, 0, 0});
        shifts.push_back({0, 3 * sign, 0});
        shifts.push_back({0, 0, 3 * sign});
    }
    for (int axis = 0; axis < 3; ++axis) {
        for (const double a : {-1.0, 1.0}) {
            for (const double b : {-2.0, 2.0}) {
                for (const double c : {-2.0, 2.0}) {
                    const double v[3] = {axis == 0 ? a : b, axis == 1 ? a : (axis == 0 ? b : c),
                                         axis == 2 ? a : c};
                    shifts.push_back({v[0], v[1], v[2]});
                }
            }
        }
    }
    return shifts;
}

TEST(FragmentChaining, BoundedSearchKeepsTheOrderOfTheOctreeAmongExactTies) {
    // Fourteen candidates at each of three positions, moved by distinct vectors of the same length: every
    // link value is the same to the bit, the leaves split, and which candidate wins depends only on the
    // order of the octree (the first when the kept value rounded above the link value, else the last).
    const MultipleAlignment a = lineAlignment(40, 1, -1, 4.0), b = lineAlignment(40, 1, -1, 4.0);
    // Only vectors that put the end below the octree's center in y and not in z, or the other way round:
    // octants 2 and 4, which the octree visits in the order 4, 2.
    std::vector<Vec3> shifts;
    for (const Vec3& shift : shiftsOfLengthThree()) {
        if ((shift.y >= 0) != (shift.z >= 0)) shifts.push_back(shift);
    }
    ASSERT_EQ(shifts.size(), 14u);
    // Inserted last, though early in the order of the octree.
    const auto early = std::find_if(shifts.begin(), shifts.end(), [](const Vec3& v) { return v.y < 0; });
    std::rotate(early, early + 1, shifts.end());
    for (const Vec3& shift : shifts) ASSERT_EQ(length(shift), 3.0);
    auto linkOf = [](float u) { return (4 - 3.0) + (static_cast<double>(u) + bendBonus(0)); };
    for (const bool up : {false, true}) {
        SCOPED_TRACE(up ? "rounded up" : "rounded down");
        float u = 10;
        while ((static_cast<double>(static_cast<float>(linkOf(u))) > linkOf(u)) != up) u += 0.125f;
        std::vector<FragmentPair> entries;
        for (const int end : {9, 10, 11}) {
            for (const Vec3& shift : shifts) entries.push_back(fragment(b, 0, end - 4, 5, u, shift));
        }
        entries.push_back(fragment(b, 20, 15, 5, 8));
        std::vector<FragmentPair> scanned = entries;
        long long fullSearches = -1;
        chainIndexed(entries, firstPass(), a, b, &fullSearches);
        EXPECT_EQ(fullSearches, 0);
        const FragmentPair& last = entries.back();
        ASSERT_GE(last.previous, 0);
        EXPECT_EQ(last.cumulativeScore, static_cast<float>(8.0 + static_cast<float>(linkOf(u))));
        // Rounded up, the first candidate of the lowest position wins; else one of the highest.
        EXPECT_EQ(entries[last.previous].startB + 4, up ? 9 : 11);
        if (!up) {
            // A scan in insertion order would pick another of the tied candidates.
            ChainingWorkspace workspace;
            chainFragments(scanned, firstPass(), a, b, workspace, PredecessorSearch::BruteForce);
            EXPECT_NE(scanned.back().previous, last.previous);
        }
    }
}

TEST(FragmentChaining, TooManyCandidatePairsAreSearchedInTheOctreesUnderScoreBounds) {
    // Ninety tied candidates of one entry: over a limit of ten listed pairs, the octrees are searched under
    // bounds on their scores, with the same bits, and no entry has to be searched in full.
    const MultipleAlignment a = lineAlignment(40, 1, -1, 4.0), b = lineAlignment(40, 1, -1, 4.0);
    std::vector<FragmentPair> entries;
    for (const int end : {9, 10, 11}) {
        for (const Vec3& shift : shiftsOfLengthThree()) entries.push_back(fragment(b, 0, end - 4, 5, 10, shift));
    }
    entries.push_back(fragment(b, 20, 15, 5, 8));
    for (const std::size_t limit : {std::size_t{10}, std::size_t{1000}}) {
        SCOPED_TRACE(limit);
        std::vector<FragmentPair> chained = entries;
        long long fullSearches = -1;
        chainIndexed(chained, firstPass(), a, b, &fullSearches, limit);
        EXPECT_EQ(fullSearches, 0);
        EXPECT_GE(chained.back().previous, 0);
    }
}

// A single-member alignment of an ideal helix (100 degrees and 1.5 Angstrom per position, radius 2.3),
// turned by `phase` about its axis: every window of one helix fits every window of another exactly.
MultipleAlignment helixAlignment(int positions, double phase) {
    MultipleAlignment alignment;
    alignment.positionCount = positions;
    alignment.members.push_back(nullptr);
    AlignmentRow row;
    row.weight = 1.0;
    for (int p = 0; p < positions; ++p) {
        const double angle = p * 100.0 * std::acos(-1.0) / 180 + phase;
        row.cells.push_back(AlignedResidue{Vec3{2.3 * std::cos(angle), 2.3 * std::sin(angle), 1.5 * p}, 1, p, 'A'});
    }
    alignment.rows.push_back(row);
    alignment.blocks.push_back(AlignedBlock{0, positions - 1});
    alignmentBuildOrderTable(alignment);
    alignmentBuildCentroids(alignment);
    return alignment;
}

TEST(FragmentChaining, SelfSimilarHelicesChainAsTheOctreeDoesWithAndWithoutListedPairs) {
    // Every window pair of two ideal helices is a fragment pair, each register a run of equal transforms
    // and equal scores: the searches under score bounds meet ties at every step, in every pass.
    const MultipleAlignment a = helixAlignment(36, 0), b = helixAlignment(36, 0.3);
    for (int pass = 0; pass < FRAGMENT_PASS_COUNT; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const FragmentPassParameters parameters = fragmentPass(pass);
        std::vector<FragmentPair> entries = gapSearchEntries(a, b, parameters, nullptr, nullptr);
        ASSERT_GT(entries.size(), 3000u);
        long long fullSearches = -1;
        chainIndexed(entries, parameters, a, b, &fullSearches, 0);
        EXPECT_EQ(fullSearches, 0);
        int linked = 0;
        for (const FragmentPair& entry : entries) linked += entry.previous >= 0 ? 1 : 0;
        EXPECT_GT(linked, static_cast<int>(entries.size()) / 2);
    }
}

TEST(FragmentChaining, NearlyEqualBestLinksAreExaminedAgainInTheOrderOfTheOctree) {
    const MultipleAlignment a = lineAlignment(80, 1), b = lineAlignment(80, 1);
    long long fullSearches = -1;
    // Link values a unit of single-precision rounding apart above a clear gap: the best comes third in
    // the order of the search, and the earlier ones do not keep it out.
    const float nearBest = std::nextafter(20.0f, 0.0f);
    std::vector<FragmentPair> cluster = {fragment(b, 0, 2, 5, nearBest), fragment(b, 0, 4, 5, 20),
                                         fragment(b, 0, 3, 5, 12), fragment(b, 0, 4, 6, nearBest),
                                         fragment(b, 20, 15, 5, 8)};
    chainIndexed(cluster, firstPass(), a, b, &fullSearches);
    EXPECT_EQ(fullSearches, 0);
    EXPECT_EQ(cluster.back().previous, 1);
    // A candidate whose link value lies a hair below the best's and whose kept value rounds above it: met
    // first, it keeps its place against the best.
    const float u = scoreRoundingLink(true);
    std::vector<FragmentPair> hair = {fragment(b, 0, 2, 5, u, {0, 1e-9, 0}), fragment(b, 0, 4, 5, u),
                                      fragment(b, 20, 15, 5, 8)};
    chainIndexed(hair, firstPass(), a, b, &fullSearches);
    EXPECT_EQ(fullSearches, 0);
    EXPECT_EQ(hair.back().previous, 0);
    // Link values that fall from the best in steps smaller than the rounding allowance, down to the
    // lowest: all of them are examined again, and the best, met first, wins.
    std::vector<FragmentPair> dense;
    for (int k = 0; k < 60; ++k) dense.push_back(fragment(b, 0, 2 + k % 50, 5, 20.0f - k * 7e-5f));
    dense.push_back(fragment(b, 20, 60, 5, 8));
    chainIndexed(dense, firstPass(), a, b, &fullSearches);
    EXPECT_EQ(fullSearches, 0);
    EXPECT_EQ(dense.back().previous, 0);
}

TEST(FragmentChaining, JunctionAtTheLimitAgreesWithTheOctree) {
    // The candidate turns about one of the two points of the junction (B's first position of the entry,
    // or the candidate's last), so its displacement there is nil and the other point lies twice the
    // junction limit from where the entry puts it: the mean displacement is the limit itself, within
    // rounding, for angles a few units of rounding apart.
    const MultipleAlignment a = lineAlignment(40, 1, -1, 4.0), b = lineAlignment(40, 1, -1, 4.0);
    const double critical = 2 * std::asin(0.2);  // moves a point 20 away from the pivot by 8
    for (const int pivotAt : {15, 10}) {
        SCOPED_TRACE(testing::Message() << "turning about position " << pivotAt);
        const Vec3 pivot = b.centroids[pivotAt];
        int linked = 0, apart = 0;
        for (int step = -6; step <= 6; ++step) {
            const double angle = critical * (1 + step * 1e-16);
            FragmentPair candidate = fragment(b, 0, 6, 5, 10);
            Transform& t = candidate.transform;
            t = identityTransform;
            t.m[0][0] = std::cos(angle), t.m[0][1] = -std::sin(angle);
            t.m[1][0] = std::sin(angle), t.m[1][1] = std::cos(angle);
            const Vec3 moved = transformApply(t, pivot);
            t.m[0][3] = pivot.x - moved.x, t.m[1][3] = pivot.y - moved.y, t.m[2][3] = pivot.z - moved.z;
            candidate.endPoint = transformApply(t, b.centroids[10]);
            candidate.rotation[2] = std::sin(angle / 2);
            candidate.rotation[3] = std::cos(angle / 2);
            std::vector<FragmentPair> entries = {candidate, fragment(b, 20, 15, 5, 8)};
            chainIndexed(entries, firstPass(), a, b);
            (entries[1].previous == 0 ? linked : apart) += 1;
        }
        EXPECT_GT(linked, 0);
        EXPECT_GT(apart, 0);
    }
}

// A rotation of `angle` radians about the unit axis, as a transform with the given translation,
// together with its quaternion.
void rotationAbout(Vec3 axis, double angle, Vec3 shift, Transform& t, Quaternion& q) {
    const double c = std::cos(angle), s = std::sin(angle), v = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    t.m[0][0] = c + x * x * v, t.m[0][1] = x * y * v - z * s, t.m[0][2] = x * z * v + y * s;
    t.m[1][0] = y * x * v + z * s, t.m[1][1] = c + y * y * v, t.m[1][2] = y * z * v - x * s;
    t.m[2][0] = z * x * v - y * s, t.m[2][1] = z * y * v + x * s, t.m[2][2] = c + z * z * v;
    t.m[0][3] = shift.x, t.m[1][3] = shift.y, t.m[2][3] = shift.z;
    q = {x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2)};
}

TEST(FragmentChaining, OctreeFindsWhatAScanOfEveryCandidateFinds) {
    // Thousands of fragment pairs with small random rotations and shifts, so that leaves split many
    // times and most candidates pass the rotation test; enumerated in ascending startA.
    AlignedStructure traceA = test::traceOfPoints(test::randomWalkTrace(120, 11), 0);
    AlignedStructure traceB = test::traceOfPoints(test::randomWalkTrace(120, 12), 1);
    const MultipleAlignment a = test::preparedAlignment(traceA), b = test::preparedAlignment(traceB);
    unsigned state = 99;
    auto uniform = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    for (const int pass : {0, 2}) {
        std::vector<FragmentPair> entries;
        for (int startA = 0; startA + 9 <= 120; ++startA) {
            for (int n = 0; n < 40; ++n) {
                FragmentPair pair;
                pair.startA = startA;
                pair.startB = static_cast<int>(uniform() * 111);
                pair.length = 5 + static_cast<int>(uniform() * 5);
                pair.score = static_cast<float>(2 + 40 * uniform());
                Quaternion q;
                const double angle = 0.15 * uniform();
                Vec3 axis{uniform() - 0.5, uniform() - 0.5, uniform() - 0.5};
                axis = (1 / length(axis)) * axis;
                rotationAbout(axis, angle, Vec3{4 * uniform() - 2, 4 * uniform() - 2, 4 * uniform() - 2},
                              pair.transform, q);
                pair.rotation[0] = q.x, pair.rotation[1] = q.y, pair.rotation[2] = q.z, pair.rotation[3] = q.w;
                pair.endPoint = transformApply(pair.transform, b.centroids[pair.startB + pair.length - 1]);
                entries.push_back(pair);
            }
        }
        const int end = chainBoth(entries, fragmentPass(pass), a, b);
        int linked = 0;
        for (const FragmentPair& entry : entries) linked += entry.previous >= 0 ? 1 : 0;
        EXPECT_GT(linked, 1000) << "too few links to exercise the index";
        EXPECT_GE(end, 0);
    }
}

TEST(FragmentChaining, OctreePassesOverOnlySubtreesWhoseRotationsAllFailTheTest) {
    // Entries in four clusters of rotation, one per quarter of the box (as the fragment pairs near one
    // point tend to share a rotation), some just inside and just outside the test's angle of the queries'
    // rotations: a query that passes over subtrees by rotation must visit, in the same order, every entry
    // of the plain query that passes the rotation test.
    unsigned state = 5;
    auto uniform = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    auto randomAxis = [&]() {
        const Vec3 axis{uniform() - 0.5, uniform() - 0.5, uniform() - 0.5};
        return (1 / length(axis)) * axis;
    };
    const double testAngle = 2 * std::acos(firstPass().minRotationCosine);  // the turn between two rotations
    std::vector<Quaternion> centres;
    for (int n = 0; n < 4; ++n) {
        Transform t;
        Quaternion q;
        rotationAbout(randomAxis(), 3 * uniform(), Vec3{}, t, q);
        centres.push_back(q);
    }
    auto turned = [&](const Quaternion& from, double angle) {
        // `from` followed by a turn of `angle` about a random axis.
        Transform t;
        Quaternion r;
        rotationAbout(randomAxis(), angle, Vec3{}, t, r);
        return Quaternion{from.w * r.x + from.x * r.w + from.y * r.z - from.z * r.y,
                          from.w * r.y - from.x * r.z + from.y * r.w + from.z * r.x,
                          from.w * r.z + from.x * r.y - from.y * r.x + from.z * r.w,
                          from.w * r.w - from.x * r.x - from.y * r.y - from.z * r.z};
    };
    std::vector<FragmentPair> entries;
    for (int k = 0; k < 3000; ++k) {
        FragmentPair entry;
        entry.endPoint = Vec3{20 * uniform(), 20 * uniform(), 20 * uniform()};
        entry.cumulativeScore = static_cast<float>(10 * uniform());
        const Quaternion& centre = centres[(entry.endPoint.x < 10 ? 0 : 1) + (entry.endPoint.y < 10 ? 0 : 2)];
        const double angle = k % 7 == 0 ? testAngle * (1 + (uniform() - 0.5) * 1e-6) : 0.6 * uniform();
        const Quaternion q = turned(centre, angle);
        entry.rotation[0] = q.x, entry.rotation[1] = q.y, entry.rotation[2] = q.z, entry.rotation[3] = q.w;
        entries.push_back(entry);
    }
    OctreePool pool;
    const int root = pool.allocate();
    pool.rootBox = OctreeBox{Vec3{0, 0, 0}, Vec3{20, 20, 20}};
    pool[root].center = Vec3{10, 10, 10};
    for (int k = 0; k < static_cast<int>(entries.size()); ++k) octreeInsert(pool, root, k, entries);

    long long plainVisits = 0, turnedVisits = 0;
    for (int n = 0; n < 200; ++n) {
        const Quaternion rotation = n % 2 == 0 ? centres[n % centres.size()] : turned(centres[n % centres.size()], 0.5);
        const double r[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
        const Vec3 q{20 * uniform(), 20 * uniform(), 20 * uniform()};
        const double radius = 8, lowest = 5 * uniform();
        auto passes = [&](int k) {
            const double* p = entries[k].rotation;
            return std::fabs(p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + p[3] * r[3]) >= firstPass().minRotationCosine;
        };
        std::vector<int> expected, found;
        auto plain = [&](int k) {
            ++plainVisits;
            if (passes(k)) expected.push_back(k);
        };
        auto skipping = [&](int k) {
            ++turnedVisits;
            if (passes(k)) found.push_back(k);
        };
        TurnReach turns;
        for (int j = 0; j < 4; ++j) turns.rotation[j] = static_cast<float>(r[j]);
        turns.cosine = static_cast<float>(firstPass().minRotationCosine);
        turns.sine = static_cast<float>(std::sqrt(1 - firstPass().minRotationCosine * firstPass().minRotationCosine));
        octreeQueryAbove(pool, root, q, radius, TurnReach{}, [&] { return lowest; }, plain);
        octreeQueryAbove(pool, root, q, radius, turns, [&] { return lowest; }, skipping);
        ASSERT_EQ(found, expected) << "query " << n;
    }
    // Half the entries within reach lie in quarters of other rotations.
    EXPECT_LT(3 * turnedVisits, 2 * plainVisits) << "the rotations should let subtrees be passed over";
}

TEST(FragmentChaining, SortByKeyGivesTheOrderOfTheComparisonSort) {
    // Keys as the listing makes them (a band's complement above a Morton code) and others that share
    // every digit but one, or none at all; ties must keep the order of their indexes.
    unsigned state = 7;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint64_t>(state >> 4);
    };
    std::vector<std::vector<std::uint64_t>> cases = {{}, {42}, std::vector<std::uint64_t>(100, 5)};
    std::vector<std::uint64_t> listing, highDigit, everyBit;
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t band = next() % 12;
        listing.push_back((~band << 32) | (next() % 64));
        highDigit.push_back((next() % 3) << 60);
        everyBit.push_back(next() << 36 ^ next());
    }
    cases.push_back(listing);
    cases.push_back(highDigit);
    cases.push_back(everyBit);
    for (const std::vector<std::uint64_t>& keys : cases) {
        std::vector<int> expected(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) expected[i] = static_cast<int>(i);
        std::sort(expected.begin(), expected.end(), [&](int x, int y) {
            return keys[x] != keys[y] ? keys[x] < keys[y] : x < y;
        });
        std::vector<int> sorted;
        sortByKey(keys, sorted);
        EXPECT_EQ(sorted, expected) << keys.size() << " keys";
    }
}

}  // namespace
}  // namespace vorn
