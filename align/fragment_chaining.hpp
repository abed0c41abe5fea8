// Chains the fragment pairs of one gap into the best series of blocks that follow one another in
// both alignments and fit together in space.
#pragma once

#include <vector>

#include "align/alignment.hpp"
#include "align/fragment_pairs.hpp"

namespace vorn {

// Fills cumulativeScore and previous of every entry; returns the index of the entry at which the best
// chain ends (with hasNext the last entry), or -1 when there are no entries.
int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b);

}  // namespace vorn
