#include "align/bent_coordinates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/alignment_operations.hpp"
#include "align/merge.hpp"
#include "tests/align/synthetic_chains.hpp"

namespace vorn {
namespace {

using test::chainFromPoints;
using test::rigidMotion;

std::vector<PdbAtom> atomsOf(const PdbChain& chain) { return chain.atoms; }

TEST(BentCoordinates, SingleMemberMovesNoAtom) {
    auto chain = chainFromPoints(test::irregularPoints(10), {.withoutCa = {3}, .threeAtoms = true});
    AlignedStructure structure = alignedStructureCreate(*chain, 0);
    MultipleAlignment alignment = alignmentFromStructure(structure);
    const std::vector<PdbAtom> before = atomsOf(*chain);

    applyBentTransforms(alignment);

    ASSERT_EQ(chain->atoms.size(), before.size());
    for (size_t a = 0; a < before.size(); ++a) {
        EXPECT_EQ(chain->atoms[a].x, before[a].x);
        EXPECT_EQ(chain->atoms[a].y, before[a].y);
        EXPECT_EQ(chain->atoms[a].z, before[a].z);
    }
    EXPECT_EQ(alignment.rows[0].weight, 1.0);
}

// Two members of 20 residues with three atoms each, aligned over residues 2..6 and 10..14; member 1
// is bent: its two blocks were placed by different motions. Residues 0-1 lie before the first block,
// 7-9 in the gap, 15-18 after the last block, and residue 19 stands for a hetero group at the end.
TEST(BentCoordinates, AtomsMoveWithTheBlockTheirResidueBelongsTo) {
    const std::vector<Vec3> base = test::irregularPoints(20);
    const Transform bends[2] = {rigidMotion(1, 0, 1, 35, 4, -2, 6), rigidMotion(0, 1, 2, -60, -3, 5, 1)};
    std::vector<Vec3> bent;
    for (int r = 0; r < 20; ++r) bent.push_back(transformApply(bends[r < 8 ? 0 : 1], base[r]));
    std::vector<std::unique_ptr<PdbChain>> chains;
    chains.push_back(chainFromPoints(base, {.threeAtoms = true}));
    chains.push_back(chainFromPoints(bent, {.threeAtoms = true}));
    AlignedStructure s0 = alignedStructureCreate(*chains[0], 0);
    AlignedStructure s1 = alignedStructureCreate(*chains[1], 1);
    MultipleAlignment alignment = test::alignmentOfRanges({&s0, &s1}, {{2, 6}, {10, 14}});

    MultipleAlignment probe = alignmentCopy(alignment);
    const std::vector<Transform> transforms = blockConsensusTransforms(probe);
    // The test only means something when member 1's two transforms differ.
    const Vec3 origin{};
    ASSERT_GT(distance(transformApply(transforms[2], origin), transformApply(transforms[3], origin)), 1.0);
    const std::vector<PdbAtom> before0 = atomsOf(*chains[0]);
    const std::vector<PdbAtom> before1 = atomsOf(*chains[1]);

    applyBentTransforms(alignment);

    const std::vector<PdbAtom>* before[2] = {&before0, &before1};
    for (int k = 0; k < 2; ++k) {
        const PdbChain& chain = *chains[k];
        for (size_t a = 0; a < chain.atoms.size(); ++a) {
            const PdbAtom& original = (*before[k])[a];
            const int block = original.residueIndex < 10 ? 0 : 1;
            const Vec3 expected = transformApply(transforms[k * 2 + block], Vec3{original.x, original.y, original.z});
            const std::string where = "member " + std::to_string(k) + " atom " + std::to_string(a);
            EXPECT_EQ(chain.atoms[a].x, expected.x) << where;
            EXPECT_EQ(chain.atoms[a].y, expected.y) << where;
            EXPECT_EQ(chain.atoms[a].z, expected.z) << where;
        }
    }
    // The side effect: the alignment's cells are fitted and weighted as consensus fitting leaves them.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(alignment.rows[k].weight, 0.5);
        for (int p = 0; p < alignment.positionCount; ++p) {
            EXPECT_EQ(alignment.rows[k].cells[p].ca.x, probe.rows[k].cells[p].ca.x);
        }
    }
}

}  // namespace
}  // namespace vorn
