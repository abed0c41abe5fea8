// The engine's operations on its records.
#include "align/alignment_operations.hpp"

#include <algorithm>
#include <cstring>

#include "pdb/residue_codes.hpp"

namespace vorn {

// The result keeps a pointer to `chain`, so the chain must outlive it. A residue without atoms, or
// without a matching atom, still gets its cell with present left at 0, so that cell i stays
// residue i of the chain.
AlignedStructure alignedStructureCreate(PdbChain& chain, int inputIndex) {
    AlignedStructure structure;
    structure.chain = &chain;
    structure.inputIndex = inputIndex;
    structure.residueCount = chain.residueCount();
    structure.residues.resize(chain.residues.size());
    for (int i = 0; i < chain.residueCount(); ++i) {
        const PdbResidue& residue = chain.residues[i];
        AlignedResidue& out = structure.residues[i];
        out.residueIndex = i;
        // A sequence shorter than the residue list leaves the remaining letters at 'X'.
        out.letter = i < chain.sequence.length() ? residueLetter(chain.sequence.codes[i]) : 'X';
        if (residue.firstAtom < 0) continue;
        for (int a = residue.firstAtom; a <= residue.lastAtom && a < chain.atomCount(); ++a) {
            const PdbAtom& atom = chain.atoms[a];
            // The blanks count: PDB files write a C-alpha as " CA " but a calcium atom as "CA  ",
            // which does not match.
            if (std::strcmp(atom.name, " CA ") == 0) {
                out.ca = {atom.x, atom.y, atom.z};
                out.present = 1;
                break;
            }
        }
    }
    return structure;
}

// The address of `structure` goes into members, so it must stay valid and in place while the
// alignment is in use. The order table is left empty.
MultipleAlignment alignmentFromStructure(AlignedStructure& structure) {
    MultipleAlignment alignment;
    alignment.guideTree.nodes.push_back(GuideTreeNode{structure.inputIndex, -1, -1});
    alignment.members.push_back(&structure);
    alignment.positionCount = structure.residueCount;
    AlignmentRow row;
    row.cells = structure.residues;
    row.weight = 1.0;
    alignment.rows.push_back(std::move(row));
    alignment.centroids.reserve(structure.residues.size());
    for (int i = 0; i < structure.residueCount; ++i) {
        // Added before the test for presence, so that centroids keeps one element per position
        // even where the residue has no C-alpha.
        alignment.centroids.push_back(structure.residues[i].ca);
        if (!structure.residues[i].present) continue;
        // A block grows only while present positions follow each other: present flags 1, 1, 0, 1
        // give the blocks 0..1 and 3..3.
        if (!alignment.blocks.empty() && alignment.blocks.back().last == i - 1) {
            alignment.blocks.back().last = i;
        } else {
            alignment.blocks.push_back(AlignedBlock{i, i});
        }
    }
    return alignment;
}

namespace {

// Appends a copy of the subtree at `node` of `source` to `nodes` in preorder; returns its index.
int copySubtree(const GuideTree& source, int node, std::vector<GuideTreeNode>& nodes) {
    const GuideTreeNode& from = source.nodes[node];
    const int index = static_cast<int>(nodes.size());
    nodes.push_back(GuideTreeNode{from.structureIndex, -1, -1});
    if (from.firstChild >= 0) {
        // The recursion may reallocate `nodes`, so the parent is reached again by its index
        // afterwards; a reference to it held across the call could dangle.
        const int first = copySubtree(source, from.firstChild, nodes);
        nodes[index].firstChild = first;
    }
    if (from.secondChild >= 0) {
        const int second = copySubtree(source, from.secondChild, nodes);
        nodes[index].secondChild = second;
    }
    return index;
}

}  // namespace

// Child indices are renumbered for the joined tree: two single leaves give node 0 as the merge,
// with firstChild 1 and secondChild 2.
GuideTree guideTreeJoin(const GuideTree& first, const GuideTree& second) {
    GuideTree tree;
    tree.nodes.reserve(first.nodes.size() + second.nodes.size() + 1);
    tree.nodes.push_back(GuideTreeNode{-1, -1, -1});
    tree.root = 0;
    const int firstChild = copySubtree(first, first.root, tree.nodes);
    const int secondChild = copySubtree(second, second.root, tree.nodes);
    tree.nodes[0].firstChild = firstChild;
    tree.nodes[0].secondChild = secondChild;
    return tree;
}

// Only the pointers in members are copied, so both alignments refer to the same structures and
// chains, while rows and blocks are the copy's own. The order table and centroids have to be built
// before anything reads them from the copy.
MultipleAlignment alignmentCopy(const MultipleAlignment& alignment) {
    MultipleAlignment copy;
    copy.guideTree = alignment.guideTree;
    copy.score = alignment.score;
    copy.coreRmsd = alignment.coreRmsd;
    copy.pValue = alignment.pValue;
    copy.members = alignment.members;
    copy.positionCount = alignment.positionCount;
    copy.rows = alignment.rows;
    copy.blocks = alignment.blocks;
    return copy;
}

void alignmentBuildOrderTable(MultipleAlignment& alignment) {
    const int positions = alignment.positionCount;
    const int members = alignment.memberCount();
    alignment.orderTable.assign(positions, {});
    // runningMax[k][j]: the largest residueIndex of member k at positions 0..j. It never falls, so the
    // first position at which member k reaches a given index is found by bisection.
    std::vector<std::vector<int>> runningMax(members, std::vector<int>(positions));
    for (int k = 0; k < members; ++k) {
        const std::vector<AlignedResidue>& cells = alignment.rows[k].cells;
        for (int j = 0; j < positions; ++j) {
            const int index = cells[j].residueIndex;
            runningMax[k][j] = j == 0 || index > runningMax[k][j - 1] ? index : runningMax[k][j - 1];
        }
    }
    for (int i = 0; i < positions; ++i) {
        // j0: the smallest j <= i at which some member's residue does not come strictly before i.
        int j0 = i;
        for (int k = 0; k < members; ++k) {
            const std::vector<int>& reach = runningMax[k];
            const int target = alignment.rows[k].cells[i].residueIndex;
            // The bisection covers positions 0..i-1 and yields i when none of them reaches the
            // target, so j0 cannot exceed i.
            const int first = static_cast<int>(
                std::lower_bound(reach.begin(), reach.begin() + i, target) - reach.begin());
            if (first < j0) j0 = first;
        }
        std::vector<int>& entry = alignment.orderTable[i];
        entry.assign(i - j0 + 1, 0);
        entry[0] = j0;
        // Past j0 the indices may drop again, hence one flag per position. A single member with
        // residueIndex 0, 3, 0, 1 has running maxima 0, 3, 3 before i = 3, so j0 is 1 and the
        // entry becomes {1, 0, 1}: position 2 holds 0, which is smaller than 1.
        for (int m = 1; m <= i - j0; ++m) {
            const int j = j0 + m;
            for (int k = 0; k < members; ++k) {
                if (alignment.rows[k].cells[j].residueIndex >= alignment.rows[k].cells[i].residueIndex) {
                    entry[m] = 1;
                    break;
                }
            }
        }
    }
}

void alignmentBuildCentroids(MultipleAlignment& alignment) {
    const int positions = alignment.positionCount;
    alignment.centroids.assign(positions, Vec3{});
    for (int p = 0; p < positions; ++p) {
        double weight = 0;
        Vec3 sum;
        for (const AlignmentRow& row : alignment.rows) {
            const AlignedResidue& cell = row.cells[p];
            if (!cell.present) continue;
            weight += row.weight;
            sum = sum + row.weight * cell.ca;
        }
        // Dividing by the weight of the present cells alone keeps absent members from pulling the
        // mean: weights 0.5 and 0.5 with x at 2 and 4 give 3, and 2 when the second is absent. A
        // position without present cells keeps Vec3{}.
        if (weight != 0) alignment.centroids[p] = Vec3{sum.x / weight, sum.y / weight, sum.z / weight};
    }
}

}  // namespace vorn
