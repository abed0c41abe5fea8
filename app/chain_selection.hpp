// Turns one file argument "file[:chain list]" into the chains it names, appended to a job's chain list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/console_log.hpp"
#include "app/options.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Loads the file of `argument`, selects chains, models and residue ranges and appends the chains
// taken to `chains`. Every problem is a warning; nothing stops the job.
void applyChainList(const std::string& argument, const RunSettings& settings,
                    std::vector<std::unique_ptr<PdbChain>>& chains, const LogTarget& log);

}  // namespace vorn
