// Merging two alignments: copies with a chosen reference, consensus fitting per block, block
// extension, and the merge of the blocks found by the block passes.
#pragma once

#include <vector>

#include "align/alignment.hpp"
#include "align/fragment_pairs.hpp"
#include "geom/transform.hpp"

namespace vorn {

// A's members followed by B's over the blocks found between them; score -5000 and no positions when
// no block is found. A and B are not changed.
MultipleAlignment alignmentMerge(const MultipleAlignment& a, const MultipleAlignment& b, int referenceA,
                                 int referenceB);

// A prepared copy in which member k and member 0 have exchanged places.
MultipleAlignment alignmentCopyWithReference(const MultipleAlignment& alignment, int k);

// Consensus fitting, block extension, order table and centroids, in this order.
void alignmentPrepare(MultipleAlignment& alignment);

// Per member, one transform per block (index member * blockCount + block); moves the members' cells
// onto the consensus and sets every row weight to 1 / memberCount.
std::vector<Transform> blockConsensusTransforms(MultipleAlignment& alignment);

// Fits member m block by block onto the others; `transforms` holds m's blockCount transforms.
void memberBlockFit(MultipleAlignment& alignment, int m, Transform* transforms);

// Member m gets weight 0 and the others 1/(memberCount - 1); m < 0 gives everyone 1/memberCount.
void setConsensusWeights(MultipleAlignment& alignment, int m);

// Grows the blocks of a consensus-fitted alignment by single residues where every member's candidate,
// placed with its block transform (`transforms` as from blockConsensusTransforms), lies close to the
// others. Does nothing for a single-member alignment.
void alignmentExtendBlocks(MultipleAlignment& alignment, const std::vector<Transform>& transforms);

// The merge of prepared copies a and b over `blocks` (in order along both): a's members then b's,
// b's cells moved block by block onto a's frame, every weight 0, no order table or centroids.
// Score -5000 and no positions when `blocks` is empty.
MultipleAlignment alignmentAssembleMerge(const MultipleAlignment& a, const MultipleAlignment& b,
                                         const std::vector<FragmentPair>& blocks);

}  // namespace vorn
