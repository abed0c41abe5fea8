// The alignment engine's entry point: every pair of chains, then progressive merging of the best.
#pragma once

#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Aligns the chains into one bent alignment. Chain i becomes the AlignedStructure with inputIndex i,
// stored in `structures`, which the caller keeps alive as long as the alignment.
MultipleAlignment alignProgressive(const std::vector<PdbChain*>& chains, int showProgress,
                                   std::vector<std::unique_ptr<AlignedStructure>>& structures);

}  // namespace vorn
