// Moves every atom of every member chain with the transform of the block its residue belongs to.
#pragma once

#include "align/alignment.hpp"

namespace vorn {

// Precondition: at least one block. Also leaves the cells fitted per block and the weights 1/memberCount.
void applyBentTransforms(MultipleAlignment& alignment);

}  // namespace vorn
