#include "align/bent_coordinates.hpp"

namespace vorn {

// Placeholder until bent coordinates land.
void applyBentTransforms(MultipleAlignment&) {}

}  // namespace vorn
