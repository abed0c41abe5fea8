// Synthetic C-alpha chains and hand-built alignments for the refinement and partial-position tests.
#pragma once

#include <memory>
#include <vector>

#include "align/alignment_operations.hpp"
#include "pdb/structure.hpp"
#include "tests/geometry_kit.hpp"

namespace vorn::test {

// A closed chain of ALA residues numbered from 1, each with one " CA " atom at the given point.
inline std::unique_ptr<PdbChain> caChain(const std::vector<Vec3>& points, char chainId = 'A') {
    return chainFromPoints(points, {.chainId = chainId, .glycines = false, .closed = true});
}

// A deterministic irregular trace: a helix with a drifting axis, 3.8 A between neighbours or so.
inline std::vector<Vec3> irregularTrace(int count, double phase = 0) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) {
        const double t = 1.7 * i + phase;
        points.push_back(Vec3{2.3 * std::cos(t) + 0.15 * i, 2.3 * std::sin(t) + 0.05 * i * std::sin(0.3 * i),
                              1.5 * i});
    }
    return points;
}

// Members 0..n-1 made from `structures`, each row holding the residues listed per member at each
// position, one block per run given in `blocks`, and a guide tree joining the members left to right.
inline MultipleAlignment handAlignment(std::vector<AlignedStructure>& structures,
                                       const std::vector<std::vector<int>>& residuesPerMember,
                                       const std::vector<AlignedBlock>& blocks) {
    MultipleAlignment alignment;
    for (size_t m = 0; m < structures.size(); ++m) {
        alignment.members.push_back(&structures[m]);
        AlignmentRow row;
        for (int r : residuesPerMember[m]) row.cells.push_back(structures[m].residues[r]);
        row.weight = 1.0 / structures.size();
        alignment.rows.push_back(std::move(row));
        GuideTree leaf;
        leaf.nodes.push_back(GuideTreeNode{structures[m].inputIndex, -1, -1});
        alignment.guideTree = m == 0 ? leaf : guideTreeJoin(alignment.guideTree, leaf);
    }
    alignment.positionCount = static_cast<int>(residuesPerMember[0].size());
    alignment.blocks = blocks;
    return alignment;
}

inline std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int i = first; i <= last; ++i) values.push_back(i);
    return values;
}

}  // namespace vorn::test
