// The schedule for large sets: a quick estimate for every pair of chains, a guide tree by weighted
// average linkage of the estimates, and count - 1 merges along that tree, independent subtrees at the same
// time.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "align/merge_progress.hpp"
#include "align/progressive.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// One join of the guide tree. Nodes 0..count-1 are the chains; join k makes node count + k from
// `first`, the node whose lowest chain index is the lower, and `second`.
struct GuideTreeJoinStep {
    int first = 0;
    int second = 0;
};

// Weighted average linkage of `count` clusters: the lower triangle of `similarity` (count x count,
// row-major, entry (i, j) with j < i) holds the similarity of chains i and j and is kept; the upper
// triangle is working space and is overwritten. Each join takes the two clusters of highest value;
// of equal values, the pair whose lower cluster index is lowest, then whose higher one is. A cluster's
// index is its lowest chain index. A joined cluster's value against another is the mean of its two
// sides' values, whatever their sizes. Returns the count - 1 joins in order.
std::vector<GuideTreeJoinStep> averageLinkageJoins(std::vector<float>& similarity, int count);

// Aligns the chains into one bent alignment along a guide tree of quick estimates. Chain i becomes
// the AlignedStructure with inputIndex i, stored in `structures`, which the caller keeps alive as long
// as the alignment. Estimates and merges run on `threadCount` threads; the result is the same for
// every thread count. Progress goes to `progress` when given (borrowed): the stage "Estimating, "
// counting the estimates, then "Merging, " counting the merges.
MultipleAlignment alignGuideTree(const std::vector<PdbChain*>& chains, MergeProgress* progress,
                                 std::vector<std::unique_ptr<AlignedStructure>>& structures, int threadCount);

// The merges along the tree that the linkage builds from `similarity` (as for
// averageLinkageJoins), starting from `working`, where alignment i holds the chain with inputIndex
// i. Each join merges its first node's alignment with its second's, with the reference members of
// highest similarity between the two sides. Each merge is appended to `trace` when given, in the
// order of the joins (pass 0). Returns the one alignment left (an empty one for an empty list).
MultipleAlignment alignGuideTreeWith(std::vector<MultipleAlignment> working, std::vector<float> similarity,
                                     const AlignmentMergeFunction& merge, std::vector<ProgressiveMergeRecord>* trace,
                                     int threadCount);

}  // namespace vorn
