// Partial positions: columns between the blocks shared by at least two members, found by spatial
// proximity in the superposed frame.
#pragma once

#include <vector>

#include "align/alignment.hpp"

namespace vorn {

constexpr int REFINE_ITERATION_LIMIT = 10;

// For each member (by member index) a residue index, or -1 when the member has no residue here.
using GapColumn = std::vector<int>;
using GapColumnList = std::vector<GapColumn>;

// How the columns of a gap are found. Both give the same columns, bit for bit.
enum class GapSearch {
    Pruned,  // matches ruled out by the distance of column centroids are never summed; gaps in parallel
    Direct,  // every distance of every cell of every realignment summed, one gap after another
};

// What the refinement of a gap's columns splits off and realigns in each round, besides every column
// of more than two members as a whole.
enum class GapRefinement {
    SinglesAndPairs,  // every single member and every pair of members
    Singles,          // every single member only: the pairs' count grows with the square of the members
};

// Adds, gap by gap, every column holding residues of at least two members as a one-position block.
// Members must be in input order. The gaps are aligned on up to `threadCount` threads; the result is
// the same for any thread count.
void extendWithPartialPositions(MultipleAlignment& alignment, double cutoff, int threadCount = 1,
                                GapSearch search = GapSearch::Pruned,
                                GapRefinement refinement = GapRefinement::SinglesAndPairs);

// Per member, the first and last residue index of gap i (0 <= i <= blockCount).
void gapBounds(const MultipleAlignment& alignment, int i, std::vector<int>& gapFirst, std::vector<int>& gapLast);

// The columns of one gap: the residues of the subtree at `node` aligned by spatial proximity (match
// threshold x), refined by splitting off and realigning single members, pairs (unless `refinement`
// says singles only) and larger columns.
GapColumnList alignGapResidues(const MultipleAlignment& alignment, const std::vector<int>& gapFirst,
                               const std::vector<int>& gapLast, int node, double x,
                               GapSearch search = GapSearch::Pruned,
                               GapRefinement refinement = GapRefinement::SinglesAndPairs);

// Aligns two column lists by dynamic programming; consumes both.
GapColumnList mergeColumnLists(const MultipleAlignment& alignment, GapColumnList listA, GapColumnList listB,
                               double x);

// Splits the masked members off into a list of their own and realigns it with the rest.
GapColumnList splitAndRealign(const MultipleAlignment& alignment, const std::vector<char>& mask,
                              GapColumnList list, double x);

struct ColumnDistance {
    double mean = 0;
    int pairCount = 0;
};

// Mean C-alpha distance over every pair (member of A, member of B).
ColumnDistance columnDistance(const MultipleAlignment& alignment, const GapColumn& a, const GapColumn& b);

}  // namespace vorn
