#include "geom/rigid_refinement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "align/alignment_operations.hpp"
#include "tests/geom/ca_fixtures.hpp"
#include "tests/geometry_kit.hpp"

namespace vorn {
namespace {

using test::caChain;
using test::handAlignment;
using test::irregularTrace;
using test::range;

double chainRmsd(const PdbChain& a, const PdbChain& b) {
    double sum = 0;
    for (int i = 0; i < a.atomCount(); ++i) {
        const Vec3 d{a.atoms[i].x - b.atoms[i].x, a.atoms[i].y - b.atoms[i].y, a.atoms[i].z - b.atoms[i].z};
        sum += dot(d, d);
    }
    return std::sqrt(sum / a.atomCount());
}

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
            EXPECT_NEAR(atom.z, points[i].z, 1e-6);
            // The C-alphas and the cells follow the atoms.
            EXPECT_NEAR(alignment.rows[c].cells[i].ca.x, atom.x, 1e-12);
            EXPECT_NEAR(structures[c].residues[i].ca.z, atom.z, 1e-12);
        }
    }
}

TEST(RigidRefine, FitsNoisyCopyAtLeastAsWellAsTheKnownMotion) {
    const std::vector<Vec3> points = irregularTrace(40, 0.4);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.4);
    std::vector<Vec3> noisy = points;
    for (Vec3& p : noisy) p = p + Vec3{noise(random), noise(random), noise(random)};
    const double knownRmsd = chainRmsd(*caChain(points), *caChain(noisy));
    std::vector<std::unique_ptr<PdbChain>> chains;
    chains.push_back(caChain(points));
    chains.push_back(caChain(test::moved(test::axisRotation({0, 1, 1}, -0.8, {12, 1, -4}), noisy)));
    std::vector<AlignedStructure> structures;
    for (int i = 0; i < 2; ++i) structures.push_back(alignedStructureCreate(*chains[i], i));
    MultipleAlignment alignment = handAlignment(structures, {range(0, 39), range(0, 39)}, {AlignedBlock{0, 39}});

    rigidRefine(alignment);

    EXPECT_LE(chainRmsd(*chains[0], *chains[1]), knownRmsd + 1e-9);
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
    MultipleAlignment alignment =
        handAlignment(structures, {residues, residues}, {AlignedBlock{0, 4}, AlignedBlock{5, 9}});

    extendCore(alignment, 5.0);

    ASSERT_EQ(alignment.positionCount, 20);
    const std::vector<std::pair<int, int>> expected{{0, 4}, {5, 8}, {9, 9}, {10, 14}, {15, 18}, {19, 19}};
    ASSERT_EQ(alignment.blockCount(), static_cast<int>(expected.size()));
    for (size_t b = 0; b < expected.size(); ++b) {
        EXPECT_EQ(alignment.blocks[b].first, expected[b].first) << "block " << b;
        EXPECT_EQ(alignment.blocks[b].last, expected[b].second) << "block " << b;
    }
    for (int m = 0; m < 2; ++m) {
        for (int p = 0; p < 20; ++p) {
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

        EXPECT_EQ(alignment.positionCount, cutoff == 2.0 ? 11 : 10) << "cutoff " << cutoff;
    }
}

// A member without C-alphas in the gap offers nothing, even under a cutoff so large that the
// distance test alone would accept it.
TEST(ExtendCore, NeverInsertsResiduesWithoutCalpha) {
    const std::vector<Vec3> points = irregularTrace(12);
    auto first = caChain(points);
    auto second = caChain(points);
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

TEST(ReorderMembers, PutsMembersAndRowsIntoTheRequestedOrderAndBack) {
    const std::vector<Vec3> points = irregularTrace(5);
    auto a = caChain(points), b = caChain(points), c = caChain(points);
    std::vector<AlignedStructure> structures{alignedStructureCreate(*a, 2), alignedStructureCreate(*b, 0),
                                             alignedStructureCreate(*c, 1)};
    MultipleAlignment alignment = handAlignment(structures, {range(0, 4), range(0, 4), range(0, 4)}, {{0, 4}});
    alignment.rows[0].weight = 0.5;

    reorderMembers(alignment, {0, 1, 2});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(alignment.members[i]->inputIndex, i);
    EXPECT_EQ(alignment.rows[2].weight, 0.5);

    reorderMembers(alignment, {2, 0, 1});
    EXPECT_EQ(alignment.members[0]->inputIndex, 2);
    EXPECT_EQ(alignment.rows[0].weight, 0.5);
    reorderMembers(alignment, {2, 0, 1});
    EXPECT_EQ(alignment.members[1]->inputIndex, 0);
}

}  // namespace
}  // namespace vorn
