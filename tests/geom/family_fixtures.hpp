// Alignments for comparing the stages after the engine with their direct forms: real families
// taken through the engine, hand-made gaps of many members, and a bit-for-bit comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "align/alignment.hpp"
#include "align/alignment_operations.hpp"
#include "align/progressive.hpp"
#include "pdb/file_location.hpp"
#include "tests/geom/ca_fixtures.hpp"
#include "tests/test_support.hpp"

namespace vorn::test {

// Rows, cells (coordinates bit for bit) and blocks of two alignments are the same.
inline void expectSameAlignment(const MultipleAlignment& expected, const MultipleAlignment& actual) {
    ASSERT_EQ(actual.positionCount, expected.positionCount);
    ASSERT_EQ(actual.blockCount(), expected.blockCount());
    for (int b = 0; b < expected.blockCount(); ++b) {
        EXPECT_EQ(actual.blocks[b].first, expected.blocks[b].first) << "block " << b;
        EXPECT_EQ(actual.blocks[b].last, expected.blocks[b].last) << "block " << b;
    }
    ASSERT_EQ(actual.memberCount(), expected.memberCount());
    for (int m = 0; m < expected.memberCount(); ++m) {
        ASSERT_EQ(actual.rows[m].cells.size(), expected.rows[m].cells.size());
        for (size_t p = 0; p < expected.rows[m].cells.size(); ++p) {
            const AlignedResidue& e = expected.rows[m].cells[p];
            const AlignedResidue& a = actual.rows[m].cells[p];
            ASSERT_TRUE(e.present == a.present && e.residueIndex == a.residueIndex && e.letter == a.letter &&
                        std::memcmp(&e.ca, &a.ca, sizeof e.ca) == 0)
                << "member " << m << " position " << p;
        }
    }
}

// An independent copy of an alignment with structures and chains of its own, so that refining one
// leaves the other as it was.
struct AlignmentClone {
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<std::unique_ptr<AlignedStructure>> structures;
    MultipleAlignment alignment;

    explicit AlignmentClone(const MultipleAlignment& source) : alignment(alignmentCopy(source)) {
        for (int k = 0; k < source.memberCount(); ++k) {
            chains.push_back(std::make_unique<PdbChain>(*source.members[k]->chain));
            structures.push_back(std::make_unique<AlignedStructure>(*source.members[k]));
            structures.back()->chain = chains.back().get();
            alignment.members[k] = structures.back().get();
        }
    }
};

// The atoms of two chains lie at the same coordinates, bit for bit.
inline void expectSameAtoms(const PdbChain& expected, const PdbChain& actual) {
    ASSERT_EQ(actual.atomCount(), expected.atomCount());
    for (int a = 0; a < expected.atomCount(); ++a) {
        const PdbAtom& e = expected.atoms[a];
        const PdbAtom& t = actual.atoms[a];
        ASSERT_TRUE(std::memcmp(&e.x, &t.x, sizeof e.x) == 0 && std::memcmp(&e.y, &t.y, sizeof e.y) == 0 &&
                    std::memcmp(&e.z, &t.z, sizeof e.z) == 0)
            << "atom " << a;
    }
}

// A guide tree joining random pairs of the members' leaves.
inline GuideTree randomGuideTree(int members, std::mt19937& random) {
    std::vector<GuideTree> trees;
    for (int m = 0; m < members; ++m) {
        GuideTree leaf;
        leaf.nodes.push_back(GuideTreeNode{m, -1, -1});
        trees.push_back(leaf);
    }
    while (trees.size() > 1) {
        const size_t a = random() % trees.size();
        GuideTree first = trees[a];
        trees.erase(trees.begin() + a);
        const size_t b = random() % trees.size();
        trees[b] = guideTreeJoin(first, trees[b]);
    }
    return trees.front();
}

// The first chain of every structure file of a tests/data directory, aligned by the engine.
struct EngineFamily {
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<std::unique_ptr<AlignedStructure>> structures;
    MultipleAlignment alignment;

    explicit EngineFamily(const std::string& directory) {
        std::vector<PdbChain*> borrowed;
        for (const std::string& name : filesIn(dataPath(directory))) {
            std::unique_ptr<PdbFile> file = pdbLoad(dataPath(directory + "/" + name), 1);
            if (!file || file->modelCount() == 0 || file->models[0]->chainCount() == 0) continue;
            chains.push_back(std::move(file->models[0]->chains[0]));
            borrowed.push_back(chains.back().get());
        }
        alignment = alignProgressive(borrowed, nullptr, structures, 4);
    }
};

// Hand-made gaps of many members: every member has three aligned residues before, between and after
// two gaps, a random number of gap residues (up to maxGap, at least minGap) strung along a common
// loop with noise, and a tail after the last block; `strayPercent` of the members stray far from the
// loop in the inner gaps. With `grid` the coordinates are whole angstroms, so that many distances tie
// exactly. The guide tree joins random pairs.
struct CrowdedGapCase {
    const char* name;
    int members;
    int minGap;
    int maxGap;
    double noise;
    int strayPercent;
    bool grid;
    double cutoff;
    unsigned seed;
};

inline void PrintTo(const CrowdedGapCase& c, std::ostream* out) { *out << c.name; }

struct CrowdedGaps {
    std::vector<std::unique_ptr<PdbChain>> chains;
    std::vector<AlignedStructure> structures;
    MultipleAlignment alignment;

    explicit CrowdedGaps(const CrowdedGapCase& c) {
        constexpr int blockResidues = 3;
        std::mt19937 random(c.seed);
        std::uniform_int_distribution<int> gapLength(c.minGap, c.maxGap);
        std::normal_distribution<double> jitter(0.0, c.noise);
        std::uniform_int_distribution<int> percent(0, 99);
        std::vector<std::vector<int>> aligned;
        for (int m = 0; m < c.members; ++m) {
            std::vector<Vec3> trace;
            std::vector<int> residues;
            auto point = [&](double t, double offset) {
                Vec3 p{10 * std::cos(0.4 * t) + offset + jitter(random), 10 * std::sin(0.4 * t) + jitter(random),
                       1.2 * t + jitter(random)};
                if (c.grid) p = Vec3{std::round(p.x), std::round(p.y), std::round(p.z)};
                return p;
            };
            double t = 0;
            for (int segment = 0; segment < 3; ++segment) {
                for (int r = 0; r < blockResidues; ++r) {
                    residues.push_back(static_cast<int>(trace.size()));
                    trace.push_back(point(t++, 0));
                }
                if (segment == 2) break;
                const double offset = percent(random) < c.strayPercent ? 40.0 : 0.0;
                const int length = gapLength(random);
                for (int r = 0; r < length; ++r) trace.push_back(point(t + 4.0 * r / std::max(length, 1), offset));
                t += 4;
            }
            const int tail = gapLength(random);
            for (int r = 0; r < tail; ++r) trace.push_back(point(t + r, 0));
            chains.push_back(caChain(trace));
            aligned.push_back(residues);
        }
        for (int m = 0; m < c.members; ++m) structures.push_back(alignedStructureCreate(*chains[m], m));
        alignment = handAlignment(structures, aligned, {AlignedBlock{0, 2}, AlignedBlock{3, 5}, AlignedBlock{6, 8}});
        alignment.guideTree = randomGuideTree(c.members, random);
    }
};

}  // namespace vorn::test
