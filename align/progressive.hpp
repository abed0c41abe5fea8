// The alignment engine's entry point: every pair of chains, then progressive merging of the best.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "align/merge_progress.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Aligns the chains into one bent alignment. Chain i becomes the AlignedStructure with inputIndex i,
// stored in `structures`, which the caller keeps alive as long as the alignment. The merges of each
// pass run on `threadCount` threads (1 or less: on the calling thread alone); the result is the same
// for every thread count. Progress goes to `progress` when given (borrowed).
MultipleAlignment alignProgressive(const std::vector<PdbChain*>& chains, MergeProgress* progress,
                                   std::vector<std::unique_ptr<AlignedStructure>>& structures, int threadCount);

// How two alignments are merged: (first, second, reference member of first, reference member of
// second) -> a new alignment listing first's members before second's. Must not keep state between
// calls: the merges of one pass are independent of each other and may run at the same time.
using AlignmentMergeFunction =
    std::function<MultipleAlignment(const MultipleAlignment&, const MultipleAlignment&, int, int)>;

// One merge as the progressive procedure made it, in the order the merges were started.
struct ProgressiveMergeRecord {
    int pass = 0;                    // 1 for the pairwise pass
    std::vector<int> firstMembers;   // inputIndex of the first input's members, in member order
    std::vector<int> secondMembers;
    int referenceFirst = 0;
    int referenceSecond = 0;
    double score = 0;                // score of the merge result
};

// The progressive procedure over a working list of alignments whose members carry the inputIndexes
// 0..n-1, merging with `merge` on `threadCount` threads. Progress goes to `progress` when given
// (borrowed); each merge is appended to `trace` when given, in the order of the tasks of its pass.
// Returns the one alignment left (an empty one for an empty list).
MultipleAlignment alignProgressiveWith(std::vector<MultipleAlignment> working, const AlignmentMergeFunction& merge,
                                       MergeProgress* progress, std::vector<ProgressiveMergeRecord>* trace,
                                       int threadCount);

}  // namespace vorn
