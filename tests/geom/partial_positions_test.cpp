#include "geom/partial_positions.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "align/alignment_operations.hpp"
#include "geom/rigid_refinement.hpp"
#include "tests/geom/ca_fixtures.hpp"
#include "tests/geom/family_fixtures.hpp"

namespace vorn {
namespace {

using test::caChain;
using test::handAlignment;
using test::irregularTrace;
using test::range;

// Members' chains laid out on lines so that distances are easy to reason about.
struct LineFamily {
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<AlignedStructure> structures;

    explicit LineFamily(const std::vector<std::vector<Vec3>>& traces) {
        for (size_t i = 0; i < traces.size(); ++i) chains.push_back(caChain(traces[i]));
        for (size_t i = 0; i < traces.size(); ++i) {
            structures.push_back(alignedStructureCreate(*chains[i], static_cast<int>(i)));
        }
    }
};

// Two members whose gap residues lie pairwise within the threshold, in the same order, each pair
// becomes a position of its own, as a one-position block.
TEST(PartialPositions, PairsGapResiduesWithinTheCutoffInOrder) {
    std::vector<Vec3> a = irregularTrace(12), b = a;
    for (int r = 4; r <= 6; ++r) {
        a[r] = Vec3{100.0 + 10 * r, 0, 0};
        b[r] = Vec3{101.0 + 10 * r, 0, 0};
    }
    LineFamily family({a, b});
    std::vector<int> residues = range(0, 3);
    for (int r = 7; r <= 11; ++r) residues.push_back(r);
    MultipleAlignment alignment =
        handAlignment(family.structures, {residues, residues}, {AlignedBlock{0, 3}, AlignedBlock{4, 8}});

    extendWithPartialPositions(alignment, 5.0);

    ASSERT_EQ(alignment.positionCount, 12);
    ASSERT_EQ(alignment.blockCount(), 5);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(alignment.blocks[1 + k].first, 4 + k);
        EXPECT_EQ(alignment.blocks[1 + k].last, 4 + k);
    }
    EXPECT_EQ(alignment.blocks[4].first, 7);
    EXPECT_EQ(alignment.blocks[4].last, 11);
    for (int m = 0; m < 2; ++m) {
        for (int p = 0; p < 12; ++p) {
            EXPECT_EQ(alignment.rows[m].cells[p].residueIndex, p);
            EXPECT_EQ(alignment.rows[m].cells[p].present, 1);
        }
    }
}

// A pair exactly at the threshold distance is not matched: the test is strictly below cutoff - 1e-5.
TEST(PartialPositions, LeavesPairAtTheThresholdUnmatched) {
    std::vector<Vec3> a = irregularTrace(9), b = a;
    const double threshold = 5.0 - 0.00001;  // sqrt(threshold^2) is exactly the threshold
    a[4] = Vec3{200, 0, 0};
    b[4] = Vec3{200, threshold, 0};
    LineFamily family({a, b});
    std::vector<int> residues{0, 1, 2, 3, 5, 6, 7, 8};
    MultipleAlignment alignment =
        handAlignment(family.structures, {residues, residues}, {AlignedBlock{0, 3}, AlignedBlock{4, 7}});

    extendWithPartialPositions(alignment, 5.0);

    EXPECT_EQ(alignment.positionCount, 8);
}

// Residues after the last block extend the alignment at its end; residues without a partner add
// nothing; a member without a residue in a column has a cell that is not present.
TEST(PartialPositions, AppendsColumnsAfterTheLastBlockWithAbsentCells) {
    std::vector<Vec3> a = irregularTrace(8), b = irregularTrace(6), c = irregularTrace(6);
    a[4] = Vec3{1000, 0, 0};
    a[5] = Vec3{1100, 0, 0};
    a[6] = Vec3{300, 0, 0};
    a[7] = Vec3{310, 0, 0};
    b[4] = Vec3{-300, 0, 0};
    b[5] = Vec3{-310, 0, 0};
    c[4] = Vec3{300.5, 0, 0};
    c[5] = Vec3{310.5, 0, 0};
    LineFamily family({a, b, c});
    MultipleAlignment alignment =
        handAlignment(family.structures, {range(0, 3), range(0, 3), range(0, 3)}, {AlignedBlock{0, 3}});

    extendWithPartialPositions(alignment, 5.0);

    ASSERT_EQ(alignment.positionCount, 6);
    ASSERT_EQ(alignment.blockCount(), 3);
    for (int k = 0; k < 2; ++k) {
        const int p = 4 + k;
        EXPECT_EQ(alignment.blocks[1 + k].first, p);
        EXPECT_EQ(alignment.blocks[1 + k].last, p);
        EXPECT_EQ(alignment.rows[0].cells[p].residueIndex, 6 + k);
        EXPECT_EQ(alignment.rows[0].cells[p].present, 1);
        EXPECT_EQ(alignment.rows[1].cells[p].present, 0);
        EXPECT_EQ(alignment.rows[2].cells[p].residueIndex, 4 + k);
        EXPECT_EQ(alignment.rows[2].cells[p].present, 1);
    }
}

// The forward pass prefers the cell above on equal scores and the traceback the cell to the left;
// when the two paths differ in their number of matches, the traced path decides. On many small
// random lists with tied distances, every residue must come out exactly once, in order.
TEST(MergeColumnLists, TracedPathDecidesTheColumnCount) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(0, 3);
    std::uniform_int_distribution<int> size(0, 5);
    int disagreements = 0;
    for (int round = 0; round < 3000; ++round) {
        const int p = size(random), q = size(random);
        std::vector<Vec3> a, b;
        for (int i = 0; i < p; ++i) a.push_back(Vec3{static_cast<double>(coordinate(random)), 0, 0});
        for (int j = 0; j < q; ++j) b.push_back(Vec3{static_cast<double>(coordinate(random)), 0, 0});
        if (a.empty()) a.push_back(Vec3{});
        if (b.empty()) b.push_back(Vec3{});
        LineFamily family({a, b});
        MultipleAlignment alignment = handAlignment(family.structures, {{0}, {0}}, {AlignedBlock{0, 0}});
        GapColumnList listA, listB;
        for (int i = 0; i < p; ++i) listA.push_back({i, -1});
        for (int j = 0; j < q; ++j) listB.push_back({-1, j});
        const double x = 2.0;

        // The forward pass's matched count, computed independently.
        std::vector<std::vector<double>> score(p, std::vector<double>(q, 0));
        std::vector<std::vector<int>> count(p, std::vector<int>(q, 0));
        for (int i = 0; i < p; ++i) {
            for (int j = 0; j < q; ++j) {
                double s = i > 0 ? score[i - 1][j] : 0;
                int c = i > 0 ? count[i - 1][j] : 0;
                if (j > 0 && score[i][j - 1] > s) {
                    s = score[i][j - 1];
                    c = count[i][j - 1];
                }
                const double e = std::abs(a[i].x - b[j].x);
                if (e < x) {
                    const double g = (x - e) + (i > 0 && j > 0 ? score[i - 1][j - 1] : 0);
                    if (g > s) {
                        s = g;
                        c = (i > 0 && j > 0 ? count[i - 1][j - 1] : 0) + 1;
                    }
                }
                score[i][j] = s;
                count[i][j] = c;
            }
        }
        const int forwardColumns = p + q - (p > 0 && q > 0 ? count[p - 1][q - 1] : 0);

        const GapColumnList merged = mergeColumnLists(alignment, listA, listB, x);

        if (static_cast<int>(merged.size()) != forwardColumns) ++disagreements;
        int nextA = 0, nextB = 0;
        for (const GapColumn& column : merged) {
            ASSERT_TRUE(column[0] >= 0 || column[1] >= 0);
            if (column[0] >= 0) {
                EXPECT_EQ(column[0], nextA++);
            }
            if (column[1] >= 0) {
                EXPECT_EQ(column[1], nextB++);
            }
            if (column[0] >= 0 && column[1] >= 0) {
                EXPECT_LT(std::abs(a[column[0]].x - b[column[1]].x), x);
            }
        }
        EXPECT_EQ(nextA, p);
        EXPECT_EQ(nextB, q);
    }
    // The fixture must reach the case where the two counts disagree.
    EXPECT_GT(disagreements, 0);
}

TEST(ColumnDistance, AveragesEveryCrossPair) {
    LineFamily family({{Vec3{0, 0, 0}}, {Vec3{3, 0, 0}}, {Vec3{0, 4, 0}}});
    MultipleAlignment alignment =
        handAlignment(family.structures, {{0}, {0}, {0}}, {AlignedBlock{0, 0}});
    const ColumnDistance d = columnDistance(alignment, {0, -1, -1}, {-1, 0, 0});
    EXPECT_EQ(d.pairCount, 2);
    EXPECT_DOUBLE_EQ(d.mean, 3.5);
}


// The pruned search with 1, 3 and 8 threads against the direct one, on copies of `alignment`, for
// both refinements.
void expectPrunedMatchesDirect(const MultipleAlignment& alignment, double cutoff) {
    for (const GapRefinement refinement : {GapRefinement::SinglesAndPairs, GapRefinement::Singles}) {
        MultipleAlignment direct = alignmentCopy(alignment);
        extendWithPartialPositions(direct, cutoff, 1, GapSearch::Direct, refinement);
        for (int threads : {1, 3, 8}) {
            MultipleAlignment pruned = alignmentCopy(alignment);
            extendWithPartialPositions(pruned, cutoff, threads, GapSearch::Pruned, refinement);
            SCOPED_TRACE("cutoff " + std::to_string(cutoff) + ", " + std::to_string(threads) + " threads" +
                         (refinement == GapRefinement::Singles ? ", singles only" : ""));
            test::expectSameAlignment(direct, pruned);
        }
    }
}

int partialPositionCount(const MultipleAlignment& alignment) {
    int partial = 0;
    for (int p = 0; p < alignment.positionCount; ++p) {
        for (const AlignmentRow& row : alignment.rows) {
            if (!row.cells[p].present) {
                ++partial;
                break;
            }
        }
    }
    return partial;
}

// A real family taken through the engine, rigid refinement and the cutoff loop as a job does, its
// members in input order: the alignment that partial positions are added to.
struct RefinedFamily : test::EngineFamily {
    explicit RefinedFamily(const std::string& directory) : test::EngineFamily(directory) {
        rigidRefine(alignment);
        int n = alignment.positionCount;
        extendCore(alignment, 5.0);
        while (alignment.positionCount != n) {
            rigidRefine(alignment);
            n = alignment.positionCount;
            extendCore(alignment, 5.0);
        }
        std::vector<int> identity;
        for (int i = 0; i < alignment.memberCount(); ++i) identity.push_back(i);
        reorderMembers(alignment, identity);
    }
};

class PrunedGapSearchOnFamilies : public ::testing::TestWithParam<const char*> {};

TEST_P(PrunedGapSearchOnFamilies, AddsTheSamePositionsAsTheDirectSearch) {
    const RefinedFamily family(GetParam());
    ASSERT_GE(family.alignment.memberCount(), 10);
    ASSERT_GT(family.alignment.blockCount(), 1);
    for (double cutoff : {3.0, 5.0, 8.0}) expectPrunedMatchesDirect(family.alignment, cutoff);
    // The family must reach partial positions at the default cutoff.
    MultipleAlignment extended = alignmentCopy(family.alignment);
    extendWithPartialPositions(extended, 5.0, 2);
    EXPECT_GT(partialPositionCount(extended), 0);
}

INSTANTIATE_TEST_SUITE_P(RealFamilies, PrunedGapSearchOnFamilies, ::testing::Values("zf", "cyt"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

using test::CrowdedGapCase;

class PrunedGapSearchOnCrowdedGaps : public ::testing::TestWithParam<CrowdedGapCase> {};

TEST_P(PrunedGapSearchOnCrowdedGaps, AddsTheSamePositionsAsTheDirectSearch) {
    const CrowdedGapCase& c = GetParam();
    test::CrowdedGaps gaps(c);
    const MultipleAlignment& alignment = gaps.alignment;

    // Each gap's columns, straight from the search, then the whole insertion.
    const double x = c.cutoff - 0.00001;
    int crowded = 0;
    int differ = 0;
    for (int gap = 0; gap <= alignment.blockCount(); ++gap) {
        std::vector<int> gapFirst, gapLast;
        gapBounds(alignment, gap, gapFirst, gapLast);
        const GapColumnList direct =
            alignGapResidues(alignment, gapFirst, gapLast, alignment.guideTree.root, x, GapSearch::Direct);
        const GapColumnList pruned =
            alignGapResidues(alignment, gapFirst, gapLast, alignment.guideTree.root, x, GapSearch::Pruned);
        EXPECT_EQ(pruned, direct) << "gap " << gap;
        const GapColumnList singles = alignGapResidues(alignment, gapFirst, gapLast, alignment.guideTree.root, x,
                                                       GapSearch::Pruned, GapRefinement::Singles);
        if (singles != direct) ++differ;
        for (const GapColumn& column : direct) {
            int count = 0;
            for (int r : column) count += r >= 0 ? 1 : 0;
            if (count > 2) ++crowded;
        }
    }
    // The fixture must reach columns of more than two members, which the refinement splits off whole.
    EXPECT_GT(crowded, 0);
    // Splitting off pairs as well changes some gap's columns here, so each refinement is seen to be run.
    EXPECT_GT(differ, 0);
    expectPrunedMatchesDirect(alignment, c.cutoff);
}

INSTANTIATE_TEST_SUITE_P(
    HandMade, PrunedGapSearchOnCrowdedGaps,
    ::testing::Values(CrowdedGapCase{"FortyMembersTightLoops", 40, 0, 8, 0.8, 10, false, 5.0, 1},
                      CrowdedGapCase{"SixtyMembersOnAGrid", 60, 0, 6, 1.0, 10, true, 2.0, 2},
                      CrowdedGapCase{"LooseLoopsAroundTheThreshold", 30, 0, 10, 2.5, 10, false, 4.0, 3},
                      CrowdedGapCase{"GridDistancesOnTheThreshold", 25, 0, 5, 0.7, 10, true, 1.00001, 4}),
    [](const ::testing::TestParamInfo<CrowdedGapCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorn
