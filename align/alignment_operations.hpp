// The engine's operations on its records: a trace from a chain, a single-member alignment of it, the
// guide tree of a merge, copies, and the order table and centroids a merge searches.
#pragma once

#include "align/alignment.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// A C-alpha trace of the chain: for each residue the first atom named exactly " CA ".
AlignedStructure alignedStructureCreate(PdbChain& chain, int inputIndex);

// A single-member alignment of every residue, with blocks over the runs of present residues.
MultipleAlignment alignmentFromStructure(AlignedStructure& structure);

// A tree whose root is a merge node with a copy of `first` as firstChild and of `second` as secondChild.
GuideTree guideTreeJoin(const GuideTree& first, const GuideTree& second);

// A deep copy without order table and centroids.
MultipleAlignment alignmentCopy(const MultipleAlignment& alignment);

// Rebuilds the order table and the centroids (weighted mean of present cells) from the rows.
void alignmentBuildOrderTable(MultipleAlignment& alignment);
void alignmentBuildCentroids(MultipleAlignment& alignment);

}  // namespace vorn
