#include "align/fragment_pairs.hpp"

namespace vorn {

// Placeholders until the block passes land.
std::vector<FragmentPair> runBlockPasses(const MultipleAlignment&, const MultipleAlignment&) { return {}; }
void rotationQuaternion(const Transform&, double quaternion[4]) {
    quaternion[0] = quaternion[1] = quaternion[2] = 0;
    quaternion[3] = 1;
}

}  // namespace vorn
