/*
 * Checks the building and merging of multiple alignments on small synthetic chains whose right
 * answer is known beforehand. Point lists become chains, chains become structures, and the
 * alignments point at those structures without owning them, so the owner has to live as long as an
 * alignment is used. The tests go from the parts to the whole: weights, block growth, fitting of
 * blocks, preparing a copy around a reference member, laying out merged blocks, and finally a
 * complete merge. Coordinates are compared exactly where the test repeats the same arithmetic or
 * expects a plain copy, and within a tolerance where a fit or a hand-written formula stands
 * between.
 */
#include "align/merge.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "align/alignment_operations.hpp"
#include "tests/align/synthetic_chains.hpp"

namespace vorn {
namespace {

using test::chainFromPoints;
using test::linePoints;
using test::rigidMotion;
using test::translation;

// Compares each coordinate on its own, so the distance between the points may slightly exceed the
// tolerance: up to about 1.73 times it when all three are off.
void expectNear(const Vec3& actual, const Vec3& expected, double tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Exact equality, for values that were copied or come from the same operations on the same input.
// A NaN in either point fails, since NaN equals nothing.
void expectSame(const Vec3& actual, const Vec3& expected, const std::string& what) {
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.z, expected.z) << what;
}

// Owns the chains and structures of a hand-made alignment.
struct Members {
    // Declared before the structures made from them, so the chains are destroyed after the
    // structures.
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<std::unique_ptr<AlignedStructure>> structures;

    // The structure's index is the count before it is added, so members get 0, 1, 2 in order of
    // adding. The returned pointer stays valid when more members are added, because the vector
    // moves only the owning pointers and not the structures; Members keeps the ownership.
    AlignedStructure* add(const std::vector<Vec3>& points, const std::set<int>& withoutCa = {}) {
        chains.push_back(chainFromPoints(points, {.withoutCa = withoutCa}));
        structures.push_back(std::make_unique<AlignedStructure>(
            alignedStructureCreate(*chains.back(), static_cast<int>(structures.size()))));
        return structures.back().get();
    }
    // Keeps the order of adding, so row k of an alignment made from this list belongs to
    // structures[k].
    std::vector<AlignedStructure*> all() const {
        std::vector<AlignedStructure*> out;
        for (const auto& s : structures) out.push_back(s.get());
        return out;
    }
};

// The residue range each block covers in row k, checking that the block is a run of consecutive
// residues with present cells copied from the structure.
std::vector<std::pair<int, int>> blockResidues(const MultipleAlignment& alignment, int k) {
    std::vector<std::pair<int, int>> ranges;
    const AlignmentRow& row = alignment.rows[k];
    for (const AlignedBlock& block : alignment.blocks) {
        // Both ends of a block are inclusive, so a block of one position has first equal to last.
        for (int p = block.first; p <= block.last; ++p) {
            const AlignedResidue& cell = row.cells[p];
            EXPECT_EQ(cell.present, 1) << "member " << k << " position " << p;
            // Each position must advance the residue by exactly one from the block's start: with
            // residue 5 at the first position, the third must hold residue 7. This is what lets
            // the returned pair of end residues stand for the whole block.
            EXPECT_EQ(cell.residueIndex, row.cells[block.first].residueIndex + p - block.first);
            EXPECT_EQ(cell.letter, alignment.members[k]->residues[cell.residueIndex].letter);
        }
        // An inclusive pair, one per block in block order, so callers can index the result by
        // block number.
        ranges.push_back({row.cells[block.first].residueIndex, row.cells[block.last].residueIndex});
    }
    return ranges;
}

// The weights must sum to 1 over the members that count. Leaving out one of three gives each of
// the others 1 / 2 and the left-out one 0; with -1 nobody is left out and each gets 1 / 3.
TEST(ConsensusWeights, ExcludeTheFittedMemberOrWeighEveryoneEqually) {
    struct Case {
        int m;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {1, {0.5, 0.0, 0.5}},
        {0, {0.0, 0.5, 0.5}},
        {-1, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
    };
    for (const Case& c : cases) {
        MultipleAlignment alignment;
        // The member pointers stay null and the rows have no cells, so the weights can depend only
        // on how many there are and on the index passed.
        alignment.members.resize(3);
        alignment.rows.resize(3);
        setConsensusWeights(alignment, c.m);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(alignment.rows[k].weight, c.expected[k]) << "m " << c.m << " member " << k;
    }
}

// Two members over 12 residues on a line, aligned over residues 5..7. Member 1 lies 10 A off in y and
// its block transform brings it back, so its candidates only agree when they are placed with it.
struct EdgeCase {
    // Serves both as the suffix of the generated test name, which must therefore be letters and
    // digits only, and as the text printed for a failing case.
    const char* name;
    // Residue count of member 1 only; member 0 has 12 in all cases.
    int count1;
    std::set<int> withoutCa0;
    std::set<int> withoutCa1;
    // Inclusive residue range the block must cover after growing. One range serves both members,
    // because growth takes a residue from both or from neither.
    int expectedFirst;
    int expectedLast;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of EdgeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class BlockExtensionEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(BlockExtensionEdges, GrowsOverPresentResiduesInsideTheChains) {
    const EdgeCase& c = GetParam();
    Members members;
    members.add(linePoints(12), c.withoutCa0);
    members.add(test::moved(translation(0, 10, 0), linePoints(c.count1)), c.withoutCa1);
    const Transform back = translation(0, -10, 0);
    MultipleAlignment alignment = test::alignmentOfRanges(members.all(), {{5, 7}});
    // Growth expects the existing cells to be placed already. The fixture fills them with the
    // member's own coordinates, 10 A off in y, so the same transform that the call receives is
    // applied here first.
    for (AlignedResidue& cell : alignment.rows[1].cells) cell.ca = transformApply(back, cell.ca);

    alignmentExtendBlocks(alignment, {identityTransform, back});

    ASSERT_EQ(alignment.blockCount(), 1);
    const int size = c.expectedLast - c.expectedFirst + 1;
    EXPECT_EQ(alignment.positionCount, size);
    // Positions are renumbered from 0 after growth and nothing outside the block remains. A block
    // grown from residues 5..7 to 3..9 has size 7 and lies at positions 0..6, although its
    // residues still start at 3.
    EXPECT_EQ(alignment.blocks[0].first, 0);
    EXPECT_EQ(alignment.blocks[0].last, size - 1);
    for (int k = 0; k < 2; ++k) {
        // Has to be an ASSERT: the checks below index the cells up to this size and would read
        // past the end of a shorter row.
        ASSERT_EQ(static_cast<int>(alignment.rows[k].cells.size()), size);
        const auto ranges = blockResidues(alignment, k);
        EXPECT_EQ(ranges[0], std::make_pair(c.expectedFirst, c.expectedLast)) << "member " << k;
    }
    // Inserted cells carry the candidate placed with the member's block transform.
    for (int p = 0; p < size; ++p) {
        const AlignedResidue& cell = alignment.rows[1].cells[p];
        expectSame(cell.ca, transformApply(back, members.structures[1]->residues[cell.residueIndex].ca),
                   "position " + std::to_string(p));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockExtensionEdges,
    testing::Values(EdgeCase{"AllPresentReachesBothChainEnds", 12, {}, {}, 0, 11},
                    EdgeCase{"ResidueWithoutCAlphaInEitherMemberStops", 12, {10}, {2}, 3, 9},
                    EdgeCase{"FirstAndLastResiduesWithoutCAlpha", 12, {0}, {11}, 1, 10},
                    EdgeCase{"ShorterMemberEndsForwardGrowth", 9, {}, {}, 0, 8}),
    [](const testing::TestParamInfo<EdgeCase>& param) { return std::string(param.param.name); });

TEST(BlockExtension, TakesOnlyCandidatesStrictlyCloserThanFiveAngstrom) {
    struct Case {
        // The y shift of member 1 outside residues 5..7, and so the distance between the two
        // candidates at each step of growth. At 4.9 the block reaches both chain ends, 12
        // positions; at exactly 5.0 it keeps its 3.
        double offset;
        std::pair<int, int> expected;
    };
    const Case cases[] = {{4.9, {0, 11}}, {5.0, {5, 7}}};
    for (const Case& c : cases) {
        Members members;
        members.add(linePoints(12));
        std::vector<Vec3> displaced = linePoints(12);
        for (int r = 0; r < 12; ++r) {
            if (r < 5 || r > 7) displaced[r].y += c.offset;
        }
        members.add(displaced);
        MultipleAlignment alignment = test::alignmentOfRanges(members.all(), {{5, 7}});
        alignmentExtendBlocks(alignment, {identityTransform, identityTransform});
        EXPECT_EQ(blockResidues(alignment, 1)[0], c.expected) << "offset " << c.offset;
        EXPECT_EQ(alignment.positionCount, c.expected.second - c.expected.first + 1);
    }
}

// Two members over 30 residues with blocks at residues 5..12 and 20..24. Residues 14..19 of member 1
// may be pushed away, which makes the backward growth of the second block expensive.
TEST(BlockExtension, FillsAnInteriorGapBackwardFirstWithinTheTouchingLimit) {
    struct Case {
        const char* name;
        double offset;
        std::pair<int, int> first;
        std::pair<int, int> second;
    };
    const Case cases[] = {
        // Equal costs: the second block grows back to residue 13, where the members have no free
        // residue left, and then five more times over residues the first block already holds.
        {"EqualCosts", 0.0, {0, 12}, {8, 29}},
        // Residue 13 is the only close candidate; after it both sides cost 6 A.
        {"CheaperForwardSide", 6.0, {0, 13}, {20, 29}},
    };
    for (const Case& c : cases) {
        Members members;
        members.add(linePoints(30));
        std::vector<Vec3> displaced = linePoints(30);
        // Only member 1 is moved, and residue 13 stays in place. That leaves one cheap step next
        // to the first block, while the step back from residue 20 meets residue 19 at the full
        // offset.
        for (int r = 14; r <= 19; ++r) displaced[r].y += c.offset;
        members.add(displaced);
        MultipleAlignment alignment = test::alignmentOfRanges(members.all(), {{5, 12}, {20, 24}});
        // One transform per member and block, 2 x 2. The members share a frame, so all are the
        // identity.
        alignmentExtendBlocks(alignment, std::vector<Transform>(4, identityTransform));

        const int firstSize = c.first.second - c.first.first + 1;
        const int secondSize = c.second.second - c.second.first + 1;
        ASSERT_EQ(alignment.blockCount(), 2) << c.name;
        // The blocks may overlap in residues but never in positions. With equal costs they hold
        // 0..12 and 8..29, so 13 + 22 = 35 positions for chains of 30 residues, as residues 8..12
        // appear twice. In the other case 14 + 10 = 24, and residues 14..19 are in no block.
        EXPECT_EQ(alignment.positionCount, firstSize + secondSize) << c.name;
        EXPECT_EQ(alignment.blocks[0].first, 0) << c.name;
        EXPECT_EQ(alignment.blocks[0].last, firstSize - 1) << c.name;
        EXPECT_EQ(alignment.blocks[1].first, firstSize) << c.name;
        EXPECT_EQ(alignment.blocks[1].last, firstSize + secondSize - 1) << c.name;
        for (int k = 0; k < 2; ++k) {
            const auto ranges = blockResidues(alignment, k);
            EXPECT_EQ(ranges[0], c.first) << c.name << " member " << k;
            EXPECT_EQ(ranges[1], c.second) << c.name << " member " << k;
        }
    }
}

TEST(BlockConsensus, SingleMemberKeepsItsCellsWithIdentityTransforms) {
    Members members;
    // The missing C-alpha at residue 4 splits the chain into two blocks, which is why two
    // transforms are expected for a single member.
    members.add(test::helixPoints(12), {4});
    MultipleAlignment alignment = alignmentFromStructure(*members.structures[0]);
    // Set to a wrong value so that the weight of 1 checked below has to come from the call.
    alignment.rows[0].weight = 0;
    // The call works on the alignment in place, so the cells to compare with must be copied
    // beforehand.
    const MultipleAlignment before = alignmentCopy(alignment);

    const std::vector<Transform> transforms = blockConsensusTransforms(alignment);

    ASSERT_EQ(transforms.size(), 2u);
    for (const Transform& t : transforms) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i][j], identityTransform.m[i][j]);
        }
    }
    EXPECT_EQ(alignment.rows[0].weight, 1.0);
    for (int p = 0; p < alignment.positionCount; ++p) {
        expectSame(alignment.rows[0].cells[p].ca, before.rows[0].cells[p].ca, "position " + std::to_string(p));
    }
}

// Three members that are exact rigid copies of one trace block by block, each block moved by its own
// motion; the cells start coincident in a frame unrelated to any member.
struct BentCopies {
    Members members;
    // Members are initialised in order of declaration and before the constructor body, so the
    // trace and the motions are ready when the constructor combines them.
    std::vector<Vec3> base = test::irregularPoints(22);
    // motions[k][b]: how member k's block b was placed; member 0 is the trace itself.
    std::vector<std::vector<Transform>> motions = {
        {identityTransform, identityTransform},
        {rigidMotion(1, 0, 0, 30, 5, 0, 0), rigidMotion(0, 1, 0, -50, 0, 3, 1)},
        {rigidMotion(0, 0, 1, 70, -2, 4, 0), rigidMotion(1, 1, 0, 20, 1, 1, 1)},
    };
    MultipleAlignment alignment;

    BentCopies() {
        // One arbitrary frame per block, shared by all three members. The starting cells therefore
        // agree with each other but with no member's own coordinates, so a result that merely kept
        // them would fail.
        const Transform frames[2] = {rigidMotion(1, 2, 3, 40, 10, -5, 2), rigidMotion(3, -1, 2, -25, 0, 8, -4)};
        for (int k = 0; k < 3; ++k) {
            std::vector<Vec3> points;
            for (int r = 0; r < 22; ++r) points.push_back(transformApply(motions[k][r < 10 ? 0 : 1], base[r]));
            // Residues 10 and 11 have no C-alpha, so no block can grow.
            members.add(points, {10, 11});
        }
        // The 20 positions skip residues 10 and 11: block 0 is positions 0..9 with residues 0..9,
        // block 1 is positions 10..19 with residues 12..21.
        alignment = test::alignmentOfRanges(members.all(), {{0, 9}, {12, 21}});
        for (AlignmentRow& row : alignment.rows) {
            for (AlignedResidue& cell : row.cells) {
                cell.ca = transformApply(frames[cell.residueIndex < 10 ? 0 : 1], base[cell.residueIndex]);
            }
            row.weight = 0;
        }
    }
};

// Member 0 was never moved, so its own frame is that of the base trace, and all blocks of all
// members have to end up there although they started in two unrelated frames.
TEST(BlockConsensus, FitsEveryBlockIntoTheReferenceMembersOwnFrame) {
    BentCopies copies;
    MultipleAlignment& alignment = copies.alignment;

    const std::vector<Transform> transforms = blockConsensusTransforms(alignment);

    ASSERT_EQ(transforms.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(alignment.rows[k].weight, 1.0 / 3);
        const AlignedStructure& structure = *copies.members.structures[k];
        for (int b = 0; b < 2; ++b) {
            // The transforms are stored member by member, and block by block within a member:
            // member 2, block 1 of two blocks is entry 2 * 2 + 1 = 5.
            const Transform& t = transforms[k * 2 + b];
            for (int p = alignment.blocks[b].first; p <= alignment.blocks[b].last; ++p) {
                const AlignedResidue& cell = alignment.rows[k].cells[p];
                const std::string where = "member " + std::to_string(k) + " position " + std::to_string(p);
                // The cell is the member's own coordinates moved by its block transform...
                expectSame(cell.ca, transformApply(t, structure.residues[cell.residueIndex].ca), where);
                // ...and that transform undoes the block's motion: all land on member 0's trace.
                expectNear(cell.ca, copies.base[cell.residueIndex], 1e-6, where);
            }
        }
    }
}

// The new reference trades places with member 0 and the others stay put: choosing 2 turns the
// order 0, 1, 2 into 2, 1, 0, not 2, 0, 1.
TEST(AlignmentCopyWithReference, PreparesTheCopyInTheFrameOfTheNewReference) {
    BentCopies copies;
    const MultipleAlignment source = alignmentCopy(copies.alignment);

    const MultipleAlignment copy = alignmentCopyWithReference(copies.alignment, 2);

    const std::vector<AlignedStructure*> expectedMembers = {copies.members.structures[2].get(),
                                                            copies.members.structures[1].get(),
                                                            copies.members.structures[0].get()};
    EXPECT_EQ(copy.members, expectedMembers);
    ASSERT_EQ(copy.positionCount, 20);
    EXPECT_EQ(copy.orderTable.size(), 20u);
    EXPECT_EQ(copy.centroids.size(), 20u);
    // Block 0 of member 2 was moved by motions[2][0]; the copy's frame is member 2's own.
    const Transform& motion = copies.motions[2][0];
    // In block 0 position p holds residue p, so base can be indexed by position. That would not
    // hold in block 1, where the residue is two higher.
    for (int p = 0; p < 10; ++p) {
        for (int k = 0; k < 3; ++k) {
            expectNear(copy.rows[k].cells[p].ca, transformApply(motion, copies.base[p]), 1e-6,
                       "member " + std::to_string(k) + " position " + std::to_string(p));
        }
        // The three members coincide here, so their mean is the same point as each of them.
        expectNear(copy.centroids[p], transformApply(motion, copies.base[p]), 1e-6, "centroid");
    }
    // The source is untouched.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(copies.alignment.members[k], source.members[k]);
        EXPECT_EQ(copies.alignment.rows[k].weight, 0.0);
        for (int p = 0; p < 20; ++p) expectSame(copies.alignment.rows[k].cells[p].ca, source.rows[k].cells[p].ca, "source");
    }
}

// Residue 6 has no C-alpha but keeps its position as an absent cell, so position p is residue p
// throughout, and blocks 0..5 and 7..14 lie on either side of it. It also has an order list and a
// centroid like the other positions.
TEST(AlignmentCopyWithReference, SingleMemberGainsOnlyOrderTableAndCentroids) {
    Members members;
    members.add(test::helixPoints(15), {6});
    const MultipleAlignment source = alignmentFromStructure(*members.structures[0]);

    const MultipleAlignment copy = alignmentCopyWithReference(source, 0);

    ASSERT_EQ(copy.positionCount, 15);
    ASSERT_EQ(copy.blockCount(), 2);
    EXPECT_EQ(copy.blocks[0].last, 5);
    EXPECT_EQ(copy.blocks[1].first, 7);
    EXPECT_EQ(copy.rows[0].weight, 1.0);
    ASSERT_EQ(copy.orderTable.size(), 15u);
    for (int p = 0; p < 15; ++p) {
        const AlignedResidue& cell = copy.rows[0].cells[p];
        expectSame(cell.ca, members.structures[0]->residues[p].ca, "position " + std::to_string(p));
        EXPECT_EQ(cell.present, p == 6 ? 0 : 1);
        EXPECT_EQ(copy.orderTable[p], std::vector<int>{p});
        expectSame(copy.centroids[p], members.structures[0]->residues[p].ca, "centroid");
    }
}

// Block 0 pairs A 2..6 with B 0..4, and block 1 pairs A 9..14 with B 6..11. Residues outside the
// blocks, such as A 7 and 8 or B 5, get no position, so 5 + 6 = 11 remain.
TEST(AlignmentAssembleMerge, LaysOutTheBlocksWithTheSecondInputMovedOntoTheFirst) {
    Members members;
    AlignedStructure* a = members.add(test::irregularPoints(16));
    AlignedStructure* b = members.add(test::irregularPoints(12));
    const MultipleAlignment inputA = alignmentCopyWithReference(alignmentFromStructure(*a), 0);
    const MultipleAlignment inputB = alignmentCopyWithReference(alignmentFromStructure(*b), 0);

    std::vector<FragmentPair> blocks(2);
    blocks[0].transform = translation(1, 2, 3);
    blocks[0].startA = 2;
    blocks[0].startB = 0;
    blocks[0].length = 5;
    blocks[0].score = 7;
    blocks[0].cumulativeScore = 7;
    // A quarter turn about z: (x, y, z) -> (-y, x, z).
    blocks[1].transform = Transform{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
    blocks[1].startA = 9;
    blocks[1].startB = 6;
    blocks[1].length = 6;
    blocks[1].score = 6;
    // Chosen to differ from the sum 7 + 6 = 13, so the score check can tell the two apart. 12.5 is
    // exact in float and in double, which allows the exact comparison.
    blocks[1].cumulativeScore = 12.5f;

    const MultipleAlignment merged = alignmentAssembleMerge(inputA, inputB, blocks);

    EXPECT_EQ(merged.members, (std::vector<AlignedStructure*>{a, b}));
    EXPECT_EQ(merged.score, 12.5);  // the last block's cumulative score, not the sum of block scores
    ASSERT_EQ(merged.positionCount, 11);
    ASSERT_EQ(merged.blockCount(), 2);
    EXPECT_EQ(merged.blocks[0].first, 0);
    EXPECT_EQ(merged.blocks[0].last, 4);
    EXPECT_EQ(merged.blocks[1].first, 5);
    EXPECT_EQ(merged.blocks[1].last, 10);
    // Both inputs were prepared with an order table and centroids; the assembled result must not
    // carry them over, since they describe the inputs' positions.
    EXPECT_TRUE(merged.orderTable.empty());
    EXPECT_TRUE(merged.centroids.empty());
    // Two leaves under a new root. The root stands for no structure and has index -1, and the leaf
    // of the second input refers to member 1 of the merged list.
    ASSERT_EQ(merged.guideTree.nodeCount(), 3);
    const GuideTreeNode& root = merged.guideTree.nodes[merged.guideTree.root];
    EXPECT_EQ(root.structureIndex, -1);
    EXPECT_EQ(merged.guideTree.nodes[root.firstChild].structureIndex, 0);
    EXPECT_EQ(merged.guideTree.nodes[root.secondChild].structureIndex, 1);
    for (const AlignmentRow& row : merged.rows) {
        EXPECT_EQ(row.weight, 0.0);
        ASSERT_EQ(row.cells.size(), 11u);
    }
    const int residueA[11] = {2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};
    const int residueB[11] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
    for (int p = 0; p < 11; ++p) {
        const AlignedResidue& cellA = merged.rows[0].cells[p];
        const AlignedResidue& cellB = merged.rows[1].cells[p];
        EXPECT_EQ(cellA.residueIndex, residueA[p]);
        EXPECT_EQ(cellB.residueIndex, residueB[p]);
        expectSame(cellA.ca, a->residues[residueA[p]].ca, "A at " + std::to_string(p));
        const Vec3 q = b->residues[residueB[p]].ca;
        // The expected point is written out by hand for each block instead of calling
        // transformApply, so the test also fixes the direction: the block's transform takes B into
        // A's frame. Positions 0..4 are shifted, 5..10 turned.
        const Vec3 expected = p < 5 ? Vec3{q.x + 1, q.y + 2, q.z + 3} : Vec3{-q.y, q.x, q.z};
        expectNear(cellB.ca, expected, 1e-12, "B at " + std::to_string(p));
    }
}

// With no block to take a cumulative score from, the score is the fixed -5000. Both members, their
// empty rows and the three-node tree must still be there, so the result keeps the shape of a
// merge.
TEST(AlignmentAssembleMerge, NoBlockGivesNoPositionsAndTheFailureScore) {
    Members members;
    AlignedStructure* a = members.add(test::irregularPoints(8));
    AlignedStructure* b = members.add(test::irregularPoints(8));
    const MultipleAlignment merged =
        alignmentAssembleMerge(alignmentFromStructure(*a), alignmentFromStructure(*b), {});
    EXPECT_EQ(merged.score, -5000);
    EXPECT_EQ(merged.positionCount, 0);
    EXPECT_EQ(merged.blockCount(), 0);
    EXPECT_EQ(merged.members, (std::vector<AlignedStructure*>{a, b}));
    ASSERT_EQ(merged.rows.size(), 2u);
    EXPECT_TRUE(merged.rows[0].cells.empty());
    EXPECT_TRUE(merged.rows[1].cells.empty());
    EXPECT_EQ(merged.guideTree.nodeCount(), 3);
}

TEST(AlignmentMerge, TwoCopiesOfOneChainAlignResidueForResidueWithTheFirstInputFirst) {
    Members members;
    const std::vector<Vec3> trace = test::irregularPoints(40);
    AlignedStructure* a = members.add(trace);
    AlignedStructure* b = members.add(test::moved(rigidMotion(2, -1, 1, 65, 12, -7, 30), trace));
    const MultipleAlignment first = alignmentFromStructure(*a);
    const MultipleAlignment second = alignmentFromStructure(*b);
    const MultipleAlignment firstBefore = alignmentCopy(first);

    const MultipleAlignment merged = alignmentMerge(first, second, 0, 0);

    EXPECT_EQ(merged.members, (std::vector<AlignedStructure*>{a, b}));
    EXPECT_GT(merged.score, 0);
    // A loose bound, more than half of the 40 residues: the test fixes which residues are paired,
    // not how many the search covers.
    ASSERT_GT(merged.positionCount, 20);
    ASSERT_GT(merged.blockCount(), 0);
    for (int p = 0; p < merged.positionCount; ++p) {
        const AlignedResidue& cellA = merged.rows[0].cells[p];
        const AlignedResidue& cellB = merged.rows[1].cells[p];
        EXPECT_EQ(cellA.present, 1);
        EXPECT_EQ(cellB.present, 1);
        // The chains are copies, so a pair of different residue numbers would mean a shifted
        // alignment even if the points lay close.
        EXPECT_EQ(cellA.residueIndex, cellB.residueIndex) << "position " << p;
        expectSame(cellA.ca, trace[cellA.residueIndex], "first input keeps its frame");
        expectNear(cellB.ca, cellA.ca, 1e-3, "second input lies on the first");
    }
    // Compares with the copy taken before the merge, cell by cell and exactly, so moving the first
    // input even slightly would show.
    for (int p = 0; p < first.positionCount; ++p) {
        expectSame(first.rows[0].cells[p].ca, firstBefore.rows[0].cells[p].ca, "input unchanged");
    }
}

}  // namespace
}  // namespace vorn
