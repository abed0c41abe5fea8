#include "align/progressive.hpp"

namespace vorn {

// Placeholder until the progressive alignment lands.
MultipleAlignment alignProgressive(const std::vector<PdbChain*>&, int, std::vector<std::unique_ptr<AlignedStructure>>&) {
    return {};
}

}  // namespace vorn
