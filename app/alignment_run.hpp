// The second half of a job: the engine's bent alignment, the optional bent results, rigid
// refinement with the cutoff loop, statistics, partial positions and the rigid results.
#pragma once

#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "app/console_log.hpp"
#include "app/options.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Aligns the job's chains (two or more) and writes the job's result files. The chains' atoms are
// moved onto the common frame.
void runAlignment(std::vector<std::unique_ptr<PdbChain>>& chains, const JobSpec& job,
                  const RunSettings& settings, const LogTarget& log, int quietEngine);

// Seconds of wall-clock time each stage after the engine took in one job.
struct StageTimes {
    double bentOutputs = 0;       // the bent PDB file, its statistics and the bent output set
    double rigidRefinement = 0;   // every rigidRefine of the job
    double coreExtension = 0;     // every extendCore of the job
    double statistics = 0;        // core RMSDs, P-value and member reordering
    double partialPositions = 0;
    double writing = 0;           // the superimposed PDB file and the rigid output set
};

// Everything after the engine: the bent results when asked, rigid refinement with the cutoff loop,
// statistics, partial positions and the rigid results, from the engine's alignment (positionCount
// above 0). Stage times go to `times` when given.
void runAlignmentStages(MultipleAlignment& alignment, const JobSpec& job, const RunSettings& settings,
                        const LogTarget& log, StageTimes* times = nullptr);

}  // namespace vorn
