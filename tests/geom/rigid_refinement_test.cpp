/*
 * Checks rigid refinement, core extension and member reordering on multiple alignments, built by
 * hand from C-alpha traces or taken from family fixtures. A test makes chains, derives structures
 * from them and aligns those; the call under test then changes the alignment in place, and
 * rigidRefine also moves the atoms of the chains and the residues of the structures. Chains and
 * structures therefore have to stay alive and in place as long as the alignment is used. The
 * RigidFit::Packed and CoreSearch::Pruned variants run with several thread counts on separate
 * copies and must give the results of the direct variants.
 */
#include "geom/rigid_refinement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "align/alignment_operations.hpp"
#include "tests/geom/ca_fixtures.hpp"
#include "tests/geom/family_fixtures.hpp"
#include "tests/geometry_kit.hpp"

namespace vorn {
namespace {

using test::caChain;
using test::handAlignment;
using test::irregularTrace;
using test::range;

// Pairs atoms by index and superposes nothing, so the value shows where the chains lie at the
// moment of the call. `a` must not be empty, and `b` needs at least as many atoms as `a`.
double chainRmsd(const PdbChain& a, const PdbChain& b) {
    double sum = 0;
    for (int i = 0; i < a.atomCount(); ++i) {
        const Vec3 d{a.atoms[i].x - b.atoms[i].x, a.atoms[i].y - b.atoms[i].y, a.atoms[i].z - b.atoms[i].z};
        sum += dot(d, d);
    }
    return std::sqrt(sum / a.atomCount());
}

// The copies are exact, so a perfect fit exists. Comparing with the original points, not just
// between chains, also requires that the first chain stays where it was and serves as the frame
// for the others.
TEST(RigidRefine, BringsMovedCopiesOntoTheFirstCopy) {
    const std::vector<Vec3> points = irregularTrace(30);
    std::vector<std::unique_ptr<PdbChain>> chains;
    chains.push_back(caChain(points));
    chains.push_back(caChain(test::moved(test::axisRotation({1, 2, 3}, 1.1, {5, -7, 2}), points)));
    chains.push_back(caChain(test::moved(test::axisRotation({-2, 0.5, 1}, 2.5, {-20, 3, 11}), points)));
    std::vector<AlignedStructure> structures;
    for (int i = 0; i < 3; ++i) structures.push_back(alignedStructureCreate(*chains[i], i));
    MultipleAlignment alignment =
        handAlignment(structures, {range(0, 29), range(0, 29), range(0, 29)}, {AlignedBlock{0, 29}});

    rigidRefine(alignment);

    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 30; ++i) {
            const PdbAtom& atom = chains[c]->atoms[i];
            EXPECT_NEAR(atom.x, points[i].x, 1e-6) << "chain " << c << " atom " << i;
            EXPECT_NEAR(atom.y, points[i].y, 1e-6);
            // The 1e-6 above allows for the error of the fit; the 1e-12 below is tighter because
            // cells and residues must carry the coordinates of the moved atoms, not a fit of their
            // own.
            EXPECT_NEAR(atom.z, points[i].z, 1e-6);
            // The C-alphas and the cells follow the atoms.
            EXPECT_NEAR(alignment.rows[c].cells[i].ca.x, atom.x, 1e-12);
            EXPECT_NEAR(structures[c].residues[i].ca.z, atom.z, 1e-12);
        }
    }
}

// Noise is added before the second chain is moved, so undoing that motion gives exactly the RMSD
// of the unmoved pair. A least-squares fit may find something better but nothing worse, which
// makes this RMSD an upper bound.
TEST(RigidRefine, FitsNoisyCopyAtLeastAsWellAsTheKnownMotion) {
    const std::vector<Vec3> points = irregularTrace(40, 0.4);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.4);
    std::vector<Vec3> noisy = points;
    for (Vec3& p : noisy) p = p + Vec3{noise(random), noise(random), noise(random)};
    // Taken from fresh chains in the original frame, before any motion or refinement.
    const double knownRmsd = chainRmsd(*caChain(points), *caChain(noisy));
    std::vector<std::unique_ptr<PdbChain>> chains;
    chains.push_back(caChain(points));
    chains.push_back(caChain(test::moved(test::axisRotation({0, 1, 1}, -0.8, {12, 1, -4}), noisy)));
    std::vector<AlignedStructure> structures;
    for (int i = 0; i < 2; ++i) structures.push_back(alignedStructureCreate(*chains[i], i));
    MultipleAlignment alignment = handAlignment(structures, {range(0, 39), range(0, 39)}, {AlignedBlock{0, 39}});

    rigidRefine(alignment);

    EXPECT_LE(chainRmsd(*chains[0], *chains[1]), knownRmsd + 1e-9);
    // No rigid motion removes independent noise, so a zero here would mean that the second chain
    // had been overwritten with the first instead of moved.
    EXPECT_GT(chainRmsd(*chains[0], *chains[1]), 0.0);
}

// Two identical chains of 20 residues aligned over residues 0-4 and 10-14: the core grows into
// every gap with fragments of 4 first, then single residues.
TEST(ExtendCore, FillsKnownGapsWithTheLongestFragmentsFirst) {
    const std::vector<Vec3> points = irregularTrace(20);
    auto first = caChain(points);
    auto second = caChain(points);
    std::vector<AlignedStructure> structures{alignedStructureCreate(*first, 0), alignedStructureCreate(*second, 1)};
    std::vector<int> residues = range(0, 4);
    for (int r = 10; r <= 14; ++r) residues.push_back(r);
    // Blocks count alignment positions, not residues: positions 5-9 hold residues 10-14, so the
    // gap of residues 5-9 lies between two blocks whose positions are adjacent.
    MultipleAlignment alignment =
        handAlignment(structures, {residues, residues}, {AlignedBlock{0, 4}, AlignedBlock{5, 9}});

    extendCore(alignment, 5.0);

    ASSERT_EQ(alignment.positionCount, 20);
    // Each gap has five residues, which makes one fragment of 4 and one single: residues 5-8 and
    // 9, then 15-18 and 19. The 10 aligned positions grow by 5 + 5 to 20, and the inserted
    // fragments stay blocks of their own instead of merging with their neighbours.
    const std::vector<std::pair<int, int>> expected{{0, 4}, {5, 8}, {9, 9}, {10, 14}, {15, 18}, {19, 19}};
    ASSERT_EQ(alignment.blockCount(), static_cast<int>(expected.size()));
    for (size_t b = 0; b < expected.size(); ++b) {
        EXPECT_EQ(alignment.blocks[b].first, expected[b].first) << "block " << b;
        EXPECT_EQ(alignment.blocks[b].last, expected[b].second) << "block " << b;
    }
    for (int m = 0; m < 2; ++m) {
        for (int p = 0; p < 20; ++p) {
            // With every residue inserted in chain order, position and residue index coincide, so
            // a fragment put in the wrong place shows up here.
            EXPECT_EQ(alignment.rows[m].cells[p].residueIndex, p);
            EXPECT_EQ(alignment.rows[m].cells[p].present, 1);
        }
    }
}

// One gap residue per member, 2 A apart: inserted at cutoff 2 (not greater), refused just below.
TEST(ExtendCore, InsertsFragmentWhoseMeanDistanceEqualsTheCutoff) {
    for (const double cutoff : {2.0, 1.999}) {
        std::vector<Vec3> points = irregularTrace(11);
        std::vector<Vec3> shifted = points;
        // Only residue 5 differs between the chains. The distance is 12 - 10 = 2 with no rounding,
        // so the comparison with a cutoff of 2.0 is a true tie.
        points[5] = Vec3{10, 0, 0};
        shifted[5] = Vec3{12, 0, 0};
        auto first = caChain(points);
        auto second = caChain(shifted);
        std::vector<AlignedStructure> structures{alignedStructureCreate(*first, 0),
                                                 alignedStructureCreate(*second, 1)};
        std::vector<int> residues = range(0, 4);
        for (int r = 6; r <= 10; ++r) residues.push_back(r);
        MultipleAlignment alignment =
            handAlignment(structures, {residues, residues}, {AlignedBlock{0, 4}, AlignedBlock{5, 9}});

        extendCore(alignment, cutoff);

        // Ten positions are aligned at the start; the accepted residue makes eleven.
        EXPECT_EQ(alignment.positionCount, cutoff == 2.0 ? 11 : 10) << "cutoff " << cutoff;
    }
}

// A member without C-alphas in the gap offers nothing, even under a cutoff so large that the
// distance test alone would accept it.
TEST(ExtendCore, NeverInsertsResiduesWithoutCalpha) {
    const std::vector<Vec3> points = irregularTrace(12);
    auto first = caChain(points);
    auto second = caChain(points);
    // The rename has to come before alignedStructureCreate, so that the structure is built from a
    // chain that already lacks these C-alphas.
    for (int r = 5; r <= 6; ++r) second->atoms[r].name[1] = 'N';  // " NA ": no C-alpha
    std::vector<AlignedStructure> structures{alignedStructureCreate(*first, 0), alignedStructureCreate(*second, 1)};
    std::vector<int> residues = range(0, 4);
    for (int r = 7; r <= 11; ++r) residues.push_back(r);
    MultipleAlignment alignment =
        handAlignment(structures, {residues, residues}, {AlignedBlock{0, 4}, AlignedBlock{5, 9}});

    extendCore(alignment, 1e9);

    for (const AlignmentRow& row : alignment.rows) {
        for (const AlignedResidue& cell : row.cells) EXPECT_EQ(cell.present, 1);
    }
}

// The packed fits with 1, 3 and 8 threads against the direct ones, on clones of `alignment`: the
// same cells and the same atoms, bit for bit, after a first and a second refinement.
void expectPackedFitMatchesDirect(const MultipleAlignment& alignment) {
    // rigidRefine moves atoms in place, so each run needs a clone with chains of its own; sharing
    // them would let one run start from the coordinates another has left.
    test::AlignmentClone direct(alignment);
    rigidRefine(direct.alignment, 1, RigidFit::Direct);
    // Cloned from the refined result, so `direct` keeps the state after one pass while this one
    // goes on to the second.
    test::AlignmentClone directAgain(direct.alignment);
    rigidRefine(directAgain.alignment, 1, RigidFit::Direct);
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        test::AlignmentClone packed(alignment);
        rigidRefine(packed.alignment, threads, RigidFit::Packed);
        test::expectSameAlignment(direct.alignment, packed.alignment);
        for (int m = 0; m < alignment.memberCount(); ++m) test::expectSameAtoms(*direct.chains[m], *packed.chains[m]);
        // Refines the same object again, starting from its own output, so the second pass is also
        // compared from coordinates that are already superposed.
        rigidRefine(packed.alignment, threads, RigidFit::Packed);
        test::expectSameAlignment(directAgain.alignment, packed.alignment);
        for (int m = 0; m < alignment.memberCount(); ++m) {
            test::expectSameAtoms(*directAgain.chains[m], *packed.chains[m]);
        }
    }
}

class PackedRigidFitOnFamilies : public ::testing::TestWithParam<const char*> {};

TEST_P(PackedRigidFitOnFamilies, MovesEveryAtomAsTheDirectFits) {
    test::EngineFamily family(GetParam());
    ASSERT_GE(family.alignment.memberCount(), 10);
    expectPackedFitMatchesDirect(family.alignment);
}

// The generator's string becomes the end of the test name, as in
// RealFamilies/PackedRigidFitOnFamilies.MovesEveryAtomAsTheDirectFits/zf. GoogleTest needs these
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(RealFamilies, PackedRigidFitOnFamilies, ::testing::Values("zf", "cyt"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// Members and positions enough for the sums of each fit to be spread over threads: noisy copies of
// one long trace, each moved far away, under a random guide tree or a chain of single joins (each
// node one member larger than the last, the deepest tree).
struct ManyMembersCase {
    const char* name;
    int members;
    int residues;
    bool chainOfJoins;
};

class PackedRigidFitOnManyMembers : public ::testing::TestWithParam<ManyMembersCase> {};

TEST_P(PackedRigidFitOnManyMembers, MovesEveryAtomAsTheDirectFits) {
    const ManyMembersCase c = GetParam();
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.7);
    std::uniform_real_distribution<double> angle(0, 6.28);
    const std::vector<Vec3> points = irregularTrace(c.residues, 0.3);
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<AlignedStructure> structures;
    std::vector<std::vector<int>> aligned;
    for (int m = 0; m < c.members; ++m) {
        // The fixed 1 in the axis keeps it from having zero length whatever the noise is. Shifts
        // grow with the member: number 69 of the 70-member case starts at (2070, -345, 2).
        std::vector<Vec3> copy = test::moved(
            test::axisRotation({noise(random), 1, noise(random)}, angle(random), {30.0 * m, -5.0 * m, 2}), points);
        for (Vec3& p : copy) p = Vec3{p.x + noise(random), p.y + noise(random), p.z + noise(random)};
        chains.push_back(caChain(copy));
        aligned.push_back(range(0, c.residues - 1));
    }
    for (int m = 0; m < c.members; ++m) structures.push_back(alignedStructureCreate(*chains[m], m));
    MultipleAlignment alignment = handAlignment(structures, aligned, {AlignedBlock{0, c.residues - 1}});
    if (c.chainOfJoins) {
        GuideTree tree;
        // Starts as a single leaf for member 0, with -1 for both children. Join m then puts the m
        // members gathered so far against one new leaf, so 32 members take 31 nested joins.
        tree.nodes.push_back(GuideTreeNode{0, -1, -1});
        for (int m = 1; m < c.members; ++m) {
            GuideTree leaf;
            leaf.nodes.push_back(GuideTreeNode{m, -1, -1});
            tree = guideTreeJoin(tree, leaf);
        }
        alignment.guideTree = tree;
    } else {
        alignment.guideTree = test::randomGuideTree(c.members, random);
    }
    expectPackedFitMatchesDirect(alignment);
}

// The cases hold 70 * 400 = 28000, 32 * 640 = 20480 and 2 * 300 = 600 cells; the last one has just
// a single join to fit.
INSTANTIATE_TEST_SUITE_P(HandMade, PackedRigidFitOnManyMembers,
                         ::testing::Values(ManyMembersCase{"RandomTree", 70, 400, false},
                                           ManyMembersCase{"ChainOfJoins", 32, 640, true},
                                           ManyMembersCase{"TwoMembers", 2, 300, false}),
                         [](const ::testing::TestParamInfo<ManyMembersCase>& param) {
                             return std::string(param.param.name);
                         });

// The pruned core extension with 1, 3 and 8 threads against the direct one, on copies of `alignment`;
// returns the number of positions the direct one added.
int expectPrunedCoreMatchesDirect(const MultipleAlignment& alignment, double cutoff) {
    // extendCore inserts positions in place, so each search works on its own copy and `alignment`
    // keeps the position count that the return value is measured from.
    MultipleAlignment direct = alignmentCopy(alignment);
    extendCore(direct, cutoff, 1, CoreSearch::Direct);
    for (int threads : {1, 3, 8}) {
        MultipleAlignment pruned = alignmentCopy(alignment);
        extendCore(pruned, cutoff, threads, CoreSearch::Pruned);
        SCOPED_TRACE("cutoff " + std::to_string(cutoff) + ", " + std::to_string(threads) + " threads");
        test::expectSameAlignment(direct, pruned);
    }
    return direct.positionCount - alignment.positionCount;
}

class PrunedCoreSearchOnFamilies : public ::testing::TestWithParam<const char*> {};

TEST_P(PrunedCoreSearchOnFamilies, InsertsTheSameFragmentsAsTheDirectSearch) {
    test::EngineFamily family(GetParam());
    ASSERT_GE(family.alignment.memberCount(), 10);
    // The core search compares distances between members, which mean something only once the
    // chains share one frame.
    rigidRefine(family.alignment);
    int added = 0;
    // Each cutoff starts from the same refined alignment, since the helper extends copies. The sum
    // is checked, so a single cutoff may add nothing.
    for (double cutoff : {3.0, 5.0, 8.0}) added += expectPrunedCoreMatchesDirect(family.alignment, cutoff);
    EXPECT_GT(added, 0);  // the family must reach insertions
}

INSTANTIATE_TEST_SUITE_P(RealFamilies, PrunedCoreSearchOnFamilies, ::testing::Values("zf", "cyt"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

using test::CrowdedGapCase;

class PrunedCoreSearchOnCrowdedGaps : public ::testing::TestWithParam<CrowdedGapCase> {};

TEST_P(PrunedCoreSearchOnCrowdedGaps, InsertsTheSameFragmentsAsTheDirectSearch) {
    const CrowdedGapCase& c = GetParam();
    test::CrowdedGaps gaps(c);
    const int added = expectPrunedCoreMatchesDirect(gaps.alignment, c.cutoff);
    // Of the cases below only NoStartPasses, with cutoff 0.1, skips this check; there the two
    // searches just have to agree.
    if (c.cutoff >= 2.0) {
        EXPECT_GT(added, 0);
    }
}

// Gaps of at least four residues in every member, so that fragments of every length have starts;
// loops tight and loose, ties on a grid, a cutoff so large that every start passes, and one so small
// that none does.
INSTANTIATE_TEST_SUITE_P(
    HandMade, PrunedCoreSearchOnCrowdedGaps,
    ::testing::Values(CrowdedGapCase{"ThirtyMembersTightLoops", 30, 4, 9, 0.8, 0, false, 5.0, 5},
                      CrowdedGapCase{"TwentyMembersOnAGrid", 20, 4, 7, 1.0, 0, true, 2.0, 6},
                      CrowdedGapCase{"StraysAndLooseLoops", 25, 4, 10, 2.0, 10, false, 6.0, 7},
                      CrowdedGapCase{"EveryStartPasses", 12, 4, 6, 1.0, 10, false, 1e7, 8},
                      CrowdedGapCase{"NoStartPasses", 12, 4, 6, 1.0, 0, false, 0.1, 9}),
    [](const ::testing::TestParamInfo<CrowdedGapCase>& param) { return std::string(param.param.name); });

// The order lists input indices, not current places. The members start as 2, 0, 1, so {0, 1, 2}
// has to rearrange them, where a list of places would change nothing.
TEST(ReorderMembers, PutsMembersAndRowsIntoTheRequestedOrderAndBack) {
    const std::vector<Vec3> points = irregularTrace(5);
    auto a = caChain(points), b = caChain(points), c = caChain(points);
    std::vector<AlignedStructure> structures{alignedStructureCreate(*a, 2), alignedStructureCreate(*b, 0),
                                             alignedStructureCreate(*c, 1)};
    MultipleAlignment alignment = handAlignment(structures, {range(0, 4), range(0, 4), range(0, 4)}, {{0, 4}});
    // Marks the row of the member with input index 2, to show that rows travel with their members:
    // it must move to row 2 and later back to row 0.
    alignment.rows[0].weight = 0.5;

    reorderMembers(alignment, {0, 1, 2});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(alignment.members[i]->inputIndex, i);
    EXPECT_EQ(alignment.rows[2].weight, 0.5);

    reorderMembers(alignment, {2, 0, 1});
    EXPECT_EQ(alignment.members[0]->inputIndex, 2);
    EXPECT_EQ(alignment.rows[0].weight, 0.5);
    // Asking for the order already in place must change nothing. Read as places, the list would
    // turn 2, 0, 1 into 1, 2, 0 and leave input index 2 in the middle.
    reorderMembers(alignment, {2, 0, 1});
    EXPECT_EQ(alignment.members[1]->inputIndex, 0);
}

}  // namespace
}  // namespace vorn
