#include "app/alignment_run.hpp"

namespace vorn {

// Placeholder until the alignment run lands.
void runAlignment(std::vector<std::unique_ptr<PdbChain>>&, const JobSpec&, const RunSettings&, const LogTarget&, int) {}

}  // namespace vorn
