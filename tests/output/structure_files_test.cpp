#include "output/structure_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "align/alignment_operations.hpp"
#include "align/bent_coordinates.hpp"
#include "pdb/pdb_writer.hpp"
#include "tests/align/synthetic_chains.hpp"
#include "tests/test_support.hpp"

namespace vorn {
namespace {

using test::chainFromPoints;
using test::rigidMotion;

// A coordinate record's place, keyed by chain identifier, residue number and atom name.
using AtomKey = std::tuple<char, int, std::string>;

std::map<AtomKey, Vec3> coordinatesOf(const std::string& pdbText) {
    std::map<AtomKey, Vec3> atoms;
    for (std::size_t start = 0; start < pdbText.size();) {
        std::size_t end = pdbText.find('\n', start);
        if (end == std::string::npos) end = pdbText.size();
        const std::string line = pdbText.substr(start, end - start);
        start = end + 1;
        if (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
        const AtomKey key{line[21], std::atoi(line.substr(22, 4).c_str()), line.substr(12, 4)};
        atoms[key] = {std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                      std::atof(line.substr(46, 8).c_str())};
    }
    return atoms;
}

// The chain identifiers of the coordinate records, one per chain in file order.
std::string chainOrder(const std::string& pdbText) {
    std::string order;
    for (std::size_t start = 0; start < pdbText.size();) {
        const std::size_t end = pdbText.find('\n', start);
        if (pdbText.compare(start, 3, "TER") == 0) order += pdbText[start + 21];
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return order;
}

std::string chainsAsPdb(const std::vector<const PdbChain*>& chains) {
    test::TempDir dir;
    const std::string path = dir.file("expected.pdb");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    pdbWriteChains(chains, file);
    std::fclose(file);
    return test::readFile(path);
}

bool sameAtoms(const std::vector<PdbAtom>& a, const std::vector<PdbAtom>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z || a[i].residueIndex != b[i].residueIndex ||
            std::string(a[i].name) != b[i].name) {
            return false;
        }
    }
    return true;
}

// A copy of the chain with every atom moved by the motion of its residue.
std::unique_ptr<PdbChain> movedChain(const PdbChain& chain, char chainId, const Transform& before8,
                                     const Transform& from8) {
    std::unique_ptr<PdbChain> copy = pdbCopyChain(chain);
    copy->chainId = chainId;
    for (PdbAtom& atom : copy->atoms) {
        const Vec3 p = transformApply(atom.residueIndex < 8 ? before8 : from8, Vec3{atom.x, atom.y, atom.z});
        atom.x = p.x;
        atom.y = p.y;
        atom.z = p.z;
    }
    return copy;
}

// Three chains of 20 residues (N, CA, C each) aligned over residues 2-6 and 10-14. Chain B is
// chain A bent: residues 0-7 moved by one motion, 8-19 by another; chain C is chain A moved as a
// whole. The alignment lists the members in the order C, A, B (input indices 2, 0, 1).
class StructureFiles : public testing::Test {
protected:
    void SetUp() override {
        chains.push_back(chainFromPoints(test::irregularPoints(20), {.threeAtoms = true}));
        const Transform whole = rigidMotion(2, 1, 0, 80, 10, 0, -5);
        chains.push_back(movedChain(*chains[0], 'B', rigidMotion(1, 0, 1, 35, 4, -2, 6),
                                    rigidMotion(0, 1, 2, -60, -3, 5, 1)));
        chains.push_back(movedChain(*chains[0], 'C', whole, whole));
        for (int k = 0; k < 3; ++k) structures.push_back(alignedStructureCreate(*chains[k], k));
        alignment = test::alignmentOfRanges({&structures[2], &structures[0], &structures[1]}, RANGES);
    }

    const std::vector<std::pair<int, int>> RANGES = {{2, 6}, {10, 14}};
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<AlignedStructure> structures;
    MultipleAlignment alignment;
    test::TempDir dir;
};

TEST_F(StructureFiles, SuperimposedFileHoldsTheChainsInTheGivenOrder) {
    const std::string path = dir.file("out.pdb");
    ASSERT_EQ(writeSuperimposedPdb({0, 1, 2}, alignment, path), 1);
    const std::string text = test::readFile(path);
    EXPECT_EQ(chainOrder(text), "ABC");
    EXPECT_EQ(text, chainsAsPdb({chains[0].get(), chains[1].get(), chains[2].get()}));
    ASSERT_EQ(writeSuperimposedPdb({2, 0, 1}, alignment, path), 1);
    EXPECT_EQ(chainOrder(test::readFile(path)), "CAB");
}

TEST_F(StructureFiles, WritingTwiceGivesTheSameFileAndReplacesTheOldOne) {
    const std::string first = dir.file("first.pdb");
    const std::string second = dir.file("second.pdb");
    test::writeFile(second, std::string(200000, '#'));
    ASSERT_EQ(writeSuperimposedPdb({0, 1, 2}, alignment, first), 1);
    ASSERT_EQ(writeSuperimposedPdb({0, 1, 2}, alignment, second), 1);
    EXPECT_EQ(test::readFile(first), test::readFile(second));
}

TEST_F(StructureFiles, NoOrderOrAnUnwritableNameGivesZero) {
    EXPECT_EQ(writeSuperimposedPdb({}, alignment, dir.file("out.pdb")), 0);
    EXPECT_FALSE(test::fileExists(dir.file("out.pdb")));
    EXPECT_EQ(writeSuperimposedPdb({0, 1, 2}, alignment, dir.file("missing/out.pdb")), 0);
    EXPECT_EQ(writeBentPdb(dir.file("missing/out_bent.pdb"), {0, 1, 2}, alignment), 0);
}

TEST_F(StructureFiles, BentFileLeavesEveryChainsAtomsAsTheyWere) {
    std::vector<std::vector<PdbAtom>> before;
    for (const auto& chain : chains) before.push_back(chain->atoms);
    ASSERT_EQ(writeBentPdb(dir.file("out_bent.pdb"), {0, 1, 2}, alignment), 1);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(sameAtoms(chains[k]->atoms, before[k])) << "chain " << k;
    // Consensus fitting leaves the cells fitted and the weights equal; these are not restored.
    for (const AlignmentRow& row : alignment.rows) EXPECT_DOUBLE_EQ(row.weight, 1.0 / 3.0);
    // The chains as written now are the unmoved ones.
    ASSERT_EQ(writeSuperimposedPdb({0, 1, 2}, alignment, dir.file("out.pdb")), 1);
    EXPECT_EQ(test::readFile(dir.file("out.pdb")), chainsAsPdb({chains[0].get(), chains[1].get(), chains[2].get()}));
}

// The bent file shows the chains as the block transforms place them: the same atoms as copies of
// the chains moved by applyBentTransforms, in input order.
TEST_F(StructureFiles, BentFileShowsTheChainsMovedBlockByBlock) {
    std::vector<std::unique_ptr<PdbChain>> copies;
    std::vector<AlignedStructure> copyStructures;
    for (int k = 0; k < 3; ++k) copies.push_back(pdbCopyChain(*chains[k]));
    for (int k = 0; k < 3; ++k) copyStructures.push_back(alignedStructureCreate(*copies[k], k));
    MultipleAlignment copyAlignment =
        test::alignmentOfRanges({&copyStructures[2], &copyStructures[0], &copyStructures[1]}, RANGES);
    applyBentTransforms(copyAlignment);

    ASSERT_EQ(writeBentPdb(dir.file("out_bent.pdb"), {0, 1, 2}, alignment), 1);
    const std::string bent = test::readFile(dir.file("out_bent.pdb"));
    EXPECT_EQ(bent, chainsAsPdb({copies[0].get(), copies[1].get(), copies[2].get()}));
    EXPECT_NE(bent, chainsAsPdb({chains[0].get(), chains[1].get(), chains[2].get()}));
}

// With two members consensus fitting is exact: block by block the bent chain B is a rigid copy of
// A, so in the bent file the two lie on one another in both blocks, before the first block (which
// moves with the first) and after the last (with the last). Only B's residues 9 and 10, in the gap
// but bent with the second block's motion, move with the first block and stay apart.
TEST_F(StructureFiles, BentFileLaysEveryBlockOnTheOther) {
    MultipleAlignment pair = test::alignmentOfRanges({&structures[1], &structures[0]}, RANGES);
    ASSERT_EQ(writeBentPdb(dir.file("out_bent.pdb"), {0, 1}, pair), 1);
    const std::map<AtomKey, Vec3> atoms = coordinatesOf(test::readFile(dir.file("out_bent.pdb")));
    ASSERT_EQ(atoms.size(), 2u * 60u);
    int apart = 0;
    for (int number = 1; number <= 20; ++number) {
        for (const char* name : {" N  ", " CA ", " C  "}) {
            const double d = distance(atoms.at({'A', number, name}), atoms.at({'B', number, name}));
            if (number == 9 || number == 10) {
                apart += d > 1.0;
            } else {
                EXPECT_LT(d, 0.002) << number << name;
            }
        }
    }
    EXPECT_EQ(apart, 6);
    // The rigid file shows the chains where they are: apart.
    ASSERT_EQ(writeSuperimposedPdb({0, 1}, pair, dir.file("out.pdb")), 1);
    const std::map<AtomKey, Vec3> rigid = coordinatesOf(test::readFile(dir.file("out.pdb")));
    EXPECT_GT(distance(rigid.at({'A', 5, " CA "}), rigid.at({'B', 5, " CA "})), 1.0);
}

TEST_F(StructureFiles, BentFileWithoutBlocksIsTheSuperimposedFile) {
    alignment.blocks.clear();
    ASSERT_EQ(writeBentPdb(dir.file("out_bent.pdb"), {0, 1, 2}, alignment), 1);
    EXPECT_EQ(test::readFile(dir.file("out_bent.pdb")),
              chainsAsPdb({chains[0].get(), chains[1].get(), chains[2].get()}));
}

}  // namespace
}  // namespace vorn
