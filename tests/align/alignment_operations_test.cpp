// Alignment records: traces of chains, single-member alignments, guide-tree joins, copies, order
// tables and centroids.
#include "align/alignment.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/align/alignment_fixtures.hpp"

namespace vorn {
namespace {

// Adds the atom to the chain's last residue, so addResidue must have been called before. The name
// is copied as given, without padding, which lets a test pass a name of the wrong length.
void addAtom(PdbChain& chain, const char* name, double x, double y, double z, char altLoc = ' ') {
    PdbAtom atom;
    std::strcpy(atom.name, name);
    atom.x = x;
    atom.y = y;
    atom.z = z;
    atom.altLoc = altLoc;
    atom.residueIndex = chain.residueCount() - 1;
    chain.atoms.push_back(atom);
    PdbResidue& residue = chain.residues.back();
    // A negative firstAtom marks a residue that has no atoms yet. Only its first atom sets it,
    // while lastAtom moves with each one, so the two form an inclusive range into chain.atoms.
    if (residue.firstAtom < 0) residue.firstAtom = chain.atomCount() - 1;
    residue.lastAtom = chain.atomCount() - 1;
}

// Residues and sequence codes grow together, so one index serves both lists. The residue has no
// atoms until addAtom is called.
void addResidue(PdbChain& chain, ResidueCode code) {
    chain.residues.push_back(PdbResidue{});
    chain.sequence.codes.push_back(code);
}

TEST(AlignedStructure, TakesFirstAtomNamedExactlyCa) {
    PdbChain chain;
    addResidue(chain, 0);  // V: the A variant of the C-alpha comes first and is the one kept
    addAtom(chain, " N  ", 9, 9, 9);
    addAtom(chain, " CA ", 1, 2, 3, 'A');
    addAtom(chain, " CA ", 4, 5, 6, 'B');
    addResidue(chain, 9);  // G: calcium-like names do not count
    // Both names differ from " CA " only in the placing or number of blanks. Their point (7, 7, 7)
    // would show up in the result if either were accepted, since the residue is expected at the
    // origin.
    addAtom(chain, "CA  ", 7, 7, 7);
    addAtom(chain, " CA", 7, 7, 7);
    addResidue(chain, 20);  // X: no atoms at all
    addResidue(chain, 5);   // A
    addAtom(chain, " C  ", 0, 0, 0);
    // The C-alpha is the second atom here, so the search has to go past the first atom of a
    // residue.
    addAtom(chain, " CA ", -1.5, 0.25, 8);

    const AlignedStructure structure = alignedStructureCreate(chain, 3);
    EXPECT_EQ(structure.chain, &chain);
    EXPECT_EQ(structure.inputIndex, 3);
    ASSERT_EQ(structure.residueCount, 4);
    ASSERT_EQ(structure.residues.size(), 4u);
    // One row per residue, in chain order. Residues without a C-alpha keep their place and letter,
    // with present 0 and the point left at the origin.
    const struct {
        int present;
        double x, y, z;
        char letter;
    } expected[] = {{1, 1, 2, 3, 'V'}, {0, 0, 0, 0, 'G'}, {0, 0, 0, 0, 'X'}, {1, -1.5, 0.25, 8, 'A'}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const AlignedResidue& residue = structure.residues[i];
        EXPECT_EQ(residue.present, expected[i].present);
        // The index counts absent residues as well: the last residue has index 3 although only two
        // are present.
        EXPECT_EQ(residue.residueIndex, i);
        EXPECT_EQ(residue.letter, expected[i].letter);
        EXPECT_EQ(residue.ca.x, expected[i].x);
        EXPECT_EQ(residue.ca.y, expected[i].y);
        EXPECT_EQ(residue.ca.z, expected[i].z);
    }
}

// One presence pattern and the blocks it must give. Block ends are 0-based and inclusive, so a
// lone residue at index 3 is the block {3, 3}.
struct BlockCase {
    const char* name;
    std::string presence;  // one character per residue: '1' present, '0' without C-alpha
    std::vector<AlignedBlock> blocks;
};

class SingleMemberBlocks : public testing::TestWithParam<BlockCase> {};

// Builds the structure directly from the presence string, without a chain, and checks every part
// of the alignment made from it, not only the blocks.
TEST_P(SingleMemberBlocks, AreMaximalRunsOfPresentResidues) {
    const BlockCase& c = GetParam();
    AlignedStructure structure;
    structure.inputIndex = 7;
    for (size_t i = 0; i < c.presence.size(); ++i) {
        const int present = c.presence[i] == '1' ? 1 : 0;
        // x equals the residue index, so a centroid stored at the wrong position would be noticed.
        const Vec3 ca = present ? Vec3{1.0 * i, 2.0, -3.0} : Vec3{};
        structure.residues.push_back(AlignedResidue{ca, present, static_cast<int>(i), 'G'});
    }
    structure.residueCount = static_cast<int>(structure.residues.size());

    const MultipleAlignment alignment = alignmentFromStructure(structure);
    // The count is asserted first, because the loop below indexes alignment.blocks by the expected
    // size.
    ASSERT_EQ(alignment.blockCount(), static_cast<int>(c.blocks.size()));
    for (size_t k = 0; k < c.blocks.size(); ++k) {
        EXPECT_EQ(alignment.blocks[k].first, c.blocks[k].first) << k;
        EXPECT_EQ(alignment.blocks[k].last, c.blocks[k].last) << k;
    }
    EXPECT_EQ(alignment.positionCount, structure.residueCount);
    ASSERT_EQ(alignment.memberCount(), 1);
    // The alignment points to the caller's structure and does not own a copy, so the structure
    // must outlive it.
    EXPECT_EQ(alignment.members[0], &structure);
    ASSERT_EQ(alignment.rows.size(), 1u);
    EXPECT_EQ(alignment.rows[0].weight, 1.0);
    ASSERT_EQ(alignment.guideTree.nodeCount(), 1);
    // The leaf carries the input index 7, not the member's position 0. The two differ here so that
    // they cannot be confused.
    EXPECT_EQ(alignment.guideTree.nodes[0].structureIndex, 7);
    EXPECT_EQ(alignment.score, 0);
    // The order table is not built at this stage; alignmentBuildOrderTable fills it later.
    EXPECT_TRUE(alignment.orderTable.empty());
    // Centroids are already there: with a single member of weight 1 each one is simply that
    // residue's own point, and the origin where the residue is absent.
    ASSERT_EQ(alignment.centroids.size(), structure.residues.size());
    for (int i = 0; i < structure.residueCount; ++i) {
        EXPECT_EQ(alignment.centroids[i].x, structure.residues[i].ca.x);
        EXPECT_EQ(alignment.rows[0].cells[i].present, structure.residues[i].present);
    }
}

// In CalphaGap, 10 present residues take indices 0 to 9, two absent ones 10 and 11, and 19 more 12
// to 30. The lambda turns each case name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleMemberBlocks,
    testing::Values(BlockCase{"AllPresent", "11111", {{0, 4}}},
                    BlockCase{"CalphaGap", std::string(10, '1') + "00" + std::string(19, '1'), {{0, 9}, {12, 30}}},
                    BlockCase{"NoCalpha", "0000", {}},
                    BlockCase{"IsolatedResidues", "0101001", {{1, 1}, {3, 3}, {6, 6}}},
                    BlockCase{"Empty", "", {}}),
    [](const testing::TestParamInfo<BlockCase>& param) { return std::string(param.param.name); });

GuideTree leaf(int index) {
    GuideTree tree;
    tree.nodes.push_back(GuideTreeNode{index, -1, -1});
    return tree;
}

// Children are indices into the node list, with -1 for none. A merge node has structureIndex -1, a
// leaf has the index of its input.
struct ExpectedNode {
    int structureIndex;
    int firstChild;
    int secondChild;
};

// Compares node by node in storage order, so a tree of the right shape but another layout fails. A
// failed size assertion leaves only this helper, not the calling test.
void expectTree(const GuideTree& tree, const std::vector<ExpectedNode>& expected) {
    EXPECT_EQ(tree.root, 0);
    ASSERT_EQ(tree.nodeCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree.nodes[i].structureIndex, expected[i].structureIndex);
        EXPECT_EQ(tree.nodes[i].firstChild, expected[i].firstChild);
        EXPECT_EQ(tree.nodes[i].secondChild, expected[i].secondChild);
    }
}

TEST(GuideTreeJoin, TwoLeavesGiveMergeNodeThenFirstThenSecond) {
    expectTree(guideTreeJoin(leaf(4), leaf(1)), {{-1, 1, 2}, {4, -1, -1}, {1, -1, -1}});
}

TEST(GuideTreeJoin, LaysOutCopiesInPreorderFirstChildBeforeSecond) {
    // A source tree stored out of preorder, root last: merge(first = leaf 6, second = leaf 5).
    GuideTree unordered;
    unordered.nodes = {{5, -1, -1}, {6, -1, -1}, {-1, 0, 1}};
    unordered.root = 2;
    const GuideTree left = guideTreeJoin(leaf(0), leaf(1));
    const GuideTree right = guideTreeJoin(leaf(2), unordered);
    expectTree(right, {{-1, 1, 2}, {2, -1, -1}, {-1, 3, 4}, {6, -1, -1}, {5, -1, -1}});
    // Copied child indices are shifted by where each tree lands. The left tree starts at 1, right
    // behind the new root, and fills three nodes, so the right one starts at 4 and its root's
    // children 1 and 2 become 5 and 6.
    expectTree(guideTreeJoin(left, right), {{-1, 1, 4},
                                            {-1, 2, 3},
                                            {0, -1, -1},
                                            {1, -1, -1},
                                            {-1, 5, 6},
                                            {2, -1, -1},
                                            {-1, 7, 8},
                                            {6, -1, -1},
                                            {5, -1, -1}});
}

// An alignment whose rows hold the given residue indices (all present, ca on a line).
MultipleAlignment alignmentOfIndices(const std::vector<std::vector<int>>& indices) {
    // Needs at least one member, and all lists as long as the first, which sets positionCount. An
    // empty alignment is therefore one member with an empty list.
    MultipleAlignment alignment;
    alignment.positionCount = static_cast<int>(indices[0].size());
    for (const std::vector<int>& memberIndices : indices) {
        // The null only keeps members and rows equal in number; functions run on this alignment
        // have to work from the rows alone.
        alignment.members.push_back(nullptr);
        AlignmentRow row;
        // Equal weights that sum to 1 over the members.
        row.weight = 1.0 / static_cast<double>(indices.size());
        for (const int index : memberIndices) {
            row.cells.push_back(AlignedResidue{Vec3{3.8 * index, 0, 0}, 1, index, 'A'});
        }
        alignment.rows.push_back(row);
    }
    return alignment;
}

TEST(AlignmentCopy, IsDeepAndLeavesOrderTableAndCentroidsEmpty) {
    AlignedStructure structure = test::traceOfPoints(test::randomWalkTrace(12, 5), 2);
    // The source has its order table filled, so an empty one in the copy below can only come from
    // alignmentCopy.
    MultipleAlignment source = test::preparedAlignment(structure);
    source.score = 12.5;
    source.coreRmsd = 1.25;
    source.pValue = 0.001;

    {
        // The copy lives in its own scope and is destroyed before the source is checked again, so
        // storage shared between them could also show up after its release.
        MultipleAlignment copy = alignmentCopy(source);
        EXPECT_EQ(copy.score, 12.5);
        EXPECT_EQ(copy.coreRmsd, 1.25);
        EXPECT_EQ(copy.pValue, 0.001);
        EXPECT_EQ(copy.positionCount, 12);
        // Compares pointers: the copy is deep for its rows, blocks and tree, but still refers to
        // the same structures.
        EXPECT_EQ(copy.members, source.members);
        ASSERT_EQ(copy.guideTree.nodeCount(), 1);
        EXPECT_EQ(copy.guideTree.nodes[0].structureIndex, 2);
        ASSERT_EQ(copy.blockCount(), 1);
        EXPECT_TRUE(copy.orderTable.empty());
        EXPECT_TRUE(copy.centroids.empty());
        ASSERT_EQ(copy.rows.size(), 1u);
        EXPECT_EQ(copy.rows[0].weight, 1.0);
        EXPECT_EQ(copy.rows[0].cells[3].ca.x, source.rows[0].cells[3].ca.x);
        // From here on the copy is changed in its cells, weight, blocks and tree, and the checks
        // after the scope look for each of these changes in the source.
        copy.rows[0].cells[3].ca.x = 1000;
        copy.rows[0].weight = 0.5;
        copy.blocks[0].last = 3;
        copy.guideTree.nodes[0].structureIndex = 9;
    }
    EXPECT_NE(source.rows[0].cells[3].ca.x, 1000);
    EXPECT_EQ(source.rows[0].weight, 1.0);
    // Twelve present residues form the single block 0 to 11.
    EXPECT_EQ(source.blocks[0].last, 11);
    EXPECT_EQ(source.guideTree.nodes[0].structureIndex, 2);
    EXPECT_EQ(source.orderTable.size(), 12u);
    EXPECT_EQ(structure.residues[3].ca.x, source.rows[0].cells[3].ca.x);
}

// A table row for position i starts with the earliest marked position, or i when none is marked.
// The flags follow backwards from i - 1 down to that position, so element d of the row speaks of
// position i - d.
struct OrderCase {
    const char* name;
    std::vector<std::vector<int>> indices;  // residueIndex per member and position
    std::vector<std::vector<int>> table;    // expected orderTable, worked out by hand
};

class OrderTable : public testing::TestWithParam<OrderCase> {};

// An earlier position is marked when at least one member's residue index there is not smaller than
// at the current position.
TEST_P(OrderTable, MarksEarlierPositionsNotStrictlyBefore) {
    const OrderCase& c = GetParam();
    MultipleAlignment alignment = alignmentOfIndices(c.indices);
    alignmentBuildOrderTable(alignment);
    ASSERT_EQ(alignment.orderTable.size(), c.table.size());
    for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(alignment.orderTable[i], c.table[i]) << "position " << i;
}

// In SecondMemberCrosses, position 3 holds residues 3 and 2. Position 2 (2 and 1) is before it in
// both members, flag 0; position 1 (1 and 3) is not, since 3 exceeds 2, flag 1. The earliest mark
// is at 1, which gives {1, 0, 1}. RepeatedResidue shows that equal indices are marked as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderTable,
    testing::Values(
        OrderCase{"Increasing", {{0, 1, 2, 3}, {4, 6, 7, 9}}, {{0}, {1}, {2}, {3}}},
        // Member 1 crosses: its residue 3 sits at position 1, before residues 1 and 2.
        OrderCase{"SecondMemberCrosses", {{0, 1, 2, 3, 4}, {0, 3, 1, 2, 4}}, {{0}, {1}, {1, 1}, {1, 0, 1}, {4}}},
        // Member 0 jumps ahead at position 1; every later position up to its return is marked from there.
        OrderCase{"FirstMemberJumpsAhead", {{0, 4, 1, 2, 3}, {0, 1, 2, 3, 4}}, {{0}, {1}, {1, 1}, {1, 0, 1}, {1, 0, 0, 1}}},
        // The same residue twice (a block extension into a touching gap).
        OrderCase{"RepeatedResidue", {{0, 1, 2, 3}, {0, 1, 1, 2}}, {{0}, {1}, {1, 1}, {3}}},
        OrderCase{"Empty", {{}}, {}}),
    [](const testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.name); });

// Position 0 has both members present: x = 0.25 * 4 = 1, y = 0.75 * 4 = 3 and z = 0.25 * 8 = 2.
TEST(AlignmentCentroids, AreWeightedMeansOfPresentCells) {
    MultipleAlignment alignment = alignmentOfIndices({{0, 1, 2}, {0, 1, 2}});
    alignment.rows[0].weight = 0.25;
    alignment.rows[1].weight = 0.75;
    alignment.rows[0].cells[0].ca = {4, 0, 8};
    alignment.rows[1].cells[0].ca = {0, 4, 0};
    // The absent cell keeps its old point at x = 3.8, so using it would change the mean. The sum
    // is divided by the weight present, 0.75, which gives (1, 2, 3) and not (0.75, 1.5, 2.25).
    alignment.rows[0].cells[1].present = 0;  // only member 1 counts here
    alignment.rows[1].cells[1].ca = {1, 2, 3};
    alignment.rows[0].cells[2].present = 0;
    alignment.rows[1].cells[2].present = 0;  // nobody present: the origin
    alignmentBuildCentroids(alignment);
    ASSERT_EQ(alignment.centroids.size(), 3u);
    EXPECT_DOUBLE_EQ(alignment.centroids[0].x, 1);
    EXPECT_DOUBLE_EQ(alignment.centroids[0].y, 3);
    EXPECT_DOUBLE_EQ(alignment.centroids[0].z, 2);
    EXPECT_DOUBLE_EQ(alignment.centroids[1].x, 1);
    EXPECT_DOUBLE_EQ(alignment.centroids[1].y, 2);
    EXPECT_DOUBLE_EQ(alignment.centroids[1].z, 3);
    // Both cells still hold x = 7.6, so the exact zero shows that absent cells add nothing and
    // that a total weight of zero is not divided by.
    EXPECT_EQ(alignment.centroids[2].x, 0);
    EXPECT_EQ(alignment.centroids[2].y, 0);
    EXPECT_EQ(alignment.centroids[2].z, 0);
}

}  // namespace
}  // namespace vorn
