// Rigid refinement along the guide tree, core extension under the distance cutoff, and the
// reordering of members.
#pragma once

#include <vector>

#include "align/alignment.hpp"
#include "geom/transform.hpp"

namespace vorn {

constexpr int LEAVE_ONE_OUT_PASSES = 2;

// How rigidRefine makes its fits. Both give the same transforms, bit for bit.
enum class RigidFit {
    Packed,  // the row copies' C-alphas stored position by position; each fit's sums on the threads
    Direct,  // every fit by superposeGroups over the row copies
};

// Fits one transform per member along the guide tree and moves every member chain's atoms by it;
// refreshes the members' C-alphas and the cells. The fits' sums run on up to `threadCount` threads;
// the result is the same for any thread count.
void rigidRefine(MultipleAlignment& alignment, int threadCount = 1, RigidFit fitting = RigidFit::Packed);

// Every atom (last to first) becomes t applied to it.
void transformChainAtoms(const Transform& t, PdbChain& chain);

// Every cell becomes a copy of its member's residue at the cell's residueIndex.
void refreshCells(MultipleAlignment& alignment);

// Every member residue with a " CA " atom takes that atom's coordinates.
void refreshCalphas(MultipleAlignment& alignment);

// How extendCore searches the starts of a gap. Both insert the same fragments, bit for bit.
enum class CoreSearch {
    Pruned,  // a start is given up as soon as it must fail; anchors searched in parallel
    Direct,  // every start of every anchor against every start of every other member, in order
};

// Inserts fragments of 4, 3, 2 and 1 residues per member into the gaps where all members lie
// within the cutoff of one another. The anchors of a gap are searched on up to `threadCount`
// threads; the result is the same for any thread count.
void extendCore(MultipleAlignment& alignment, double cutoff, int threadCount = 1,
                CoreSearch search = CoreSearch::Pruned);

// Puts the members (and rows) into the order of the inputIndex values in `order`.
void reorderMembers(MultipleAlignment& alignment, const std::vector<int>& order);

}  // namespace vorn
