// One alignment job from its file arguments to its result files: log, echo line, loading,
// checks, relabelling, then the alignment run.
#pragma once

#include <memory>
#include <vector>

#include "app/options.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// The 87 characters given to chains in load order when chains are relabelled.
extern const char RELABEL_ALPHABET[88];

// Gives chain i of the list the identifier at place i modulo 87 of the relabel alphabet; display
// names stay as loaded.
void relabelChainList(std::vector<std::unique_ptr<PdbChain>>& chains);

// Runs one job; Failed when it wrote not every result file it was asked for. An allocation that fails
// ends the job with "Out of memory while aligning %s." and removes the result files it had written.
// The entry point passes (1, 0, 0) for a run of one job and (0, 1, 1) for each job of a run of several.
JobOutcome runJob(const JobSpec& job, const RunSettings& settings, int toConsole, int writeLog, int quietEngine);

}  // namespace vorn
