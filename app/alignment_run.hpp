// The second half of a job: the engine's bent alignment, the optional bent results, rigid
// refinement with the cutoff loop, statistics, partial positions and the rigid results.
#pragma once

#include <memory>
#include <vector>

#include "app/options.hpp"
#include "base/console_log.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Aligns the job's chains (two or more) and writes the job's result files; Failed when nothing
// aligned or a result file could not be written. The chains' atoms are moved onto the common frame.
JobOutcome runAlignment(std::vector<std::unique_ptr<PdbChain>>& chains, const JobSpec& job,
                  const RunSettings& settings, const LogTarget& log, int quietEngine);

}  // namespace vorn
