// The alignment engine's records: C-alpha traces of chains, alignment rows, blocks, the guide tree
// of merges and the multiple alignment with its order table and centroids. Records only: the
// geometry and the writers read them; the engine's operations on them are in alignment_operations.
#pragma once

#include <vector>

#include "geom/transform.hpp"

namespace vorn {

struct PdbChain;

// One residue of one member at one position.
struct AlignedResidue {
    Vec3 ca;            // C-alpha coordinates; (0, 0, 0) when the residue has none
    int present = 0;    // 1 when a residue with C-alpha coordinates occupies the cell
    int residueIndex = 0;
    char letter = 'X';
};

// One input chain prepared for alignment.
struct AlignedStructure {
    std::vector<AlignedResidue> residues;  // one per chain residue, in chain order
    PdbChain* chain = nullptr;             // borrowed; its atoms are moved by refinement
    int residueCount = 0;
    int inputIndex = 0;  // 0-based place in the job's chain list; the structure's identity
};

// One member's cells, one per position.
struct AlignmentRow {
    std::vector<AlignedResidue> cells;
    double weight = 0;
};

// A run of positions first..last (inclusive) that moves as one rigid piece.
struct AlignedBlock {
    int first = 0;
    int last = 0;
};

// A node of the merge history. Children are indices into GuideTree::nodes, -1 for none.
struct GuideTreeNode {
    int structureIndex = -1;  // inputIndex of a leaf, -1 for a merge node
    int secondChild = -1;
    int firstChild = -1;
};

// Nodes in preorder: a node, then its firstChild subtree, then its secondChild subtree.
struct GuideTree {
    std::vector<GuideTreeNode> nodes;
    int root = 0;

    int nodeCount() const { return static_cast<int>(nodes.size()); }
};

struct MultipleAlignment {
    GuideTree guideTree;
    double score = 0;     // raw score; -5000 when the last merge found no block
    double coreRmsd = 0;
    double pValue = 0;
    std::vector<AlignedStructure*> members;  // borrowed structures; member 0 is the reference
    int positionCount = 0;
    std::vector<AlignmentRow> rows;          // same order as members
    std::vector<AlignedBlock> blocks;        // ascending, disjoint
    // orderTable[i]: empty when absent; else element 0 is j0 and element m is 1 when some member
    // has residueIndex at j0 + m not smaller than at i.
    std::vector<std::vector<int>> orderTable;
    std::vector<Vec3> centroids;

    int memberCount() const { return static_cast<int>(members.size()); }
    int blockCount() const { return static_cast<int>(blocks.size()); }
};

constexpr double NO_ALIGNMENT_SCORE = -5000;

}  // namespace vorn
