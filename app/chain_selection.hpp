// Turns one file argument "file[:chain list]" into the chains it names, appended to a job's chain list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "base/console_log.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Loads the file of `argument`, selects chains, models and residue ranges and appends the chains
// taken to `chains`. Every problem is a warning; nothing stops the job.
void applyChainList(const std::string& argument, const RunSettings& settings,
                    std::vector<std::unique_ptr<PdbChain>>& chains, const LogTarget& log);

// A file argument cut at the ':' that ends the file name.
struct FileArgument {
    std::string fileName;   // the argument up to the cut; names the file in every message
    std::string chainList;  // the text after the cut; empty when the argument has no chain list
};

// Cuts the argument at its first ':', or at the next one when the first is the second character
// (a drive letter).
FileArgument splitFileArgument(const std::string& argument);

// The selection itself, on a file already loaded: takes the chains that `chainList` names (all
// chains of the first model when it is empty) and releases the file. `file` must not be null.
void selectChains(const FileArgument& argument, std::unique_ptr<PdbFile> file, const RunSettings& settings,
                  std::vector<std::unique_ptr<PdbChain>>& chains, const LogTarget& log);

// Gives the chain's residues the numbers 1, 2, 3, ... in chain order and blank insertion codes.
void renumberChain(PdbChain& chain);

// Keeps residues first to last (indices, inclusive) with their atoms and codes; drops the rest.
void cutChain(PdbChain& chain, int first, int last);

}  // namespace vorn
