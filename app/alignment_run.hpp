// The second half of a job: the engine's bent alignment, the optional bent results, rigid
// refinement with the cutoff loop, statistics, partial positions and the rigid results.
#pragma once

#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "app/options.hpp"
#include "base/console_log.hpp"
#include "pdb/structure.hpp"

namespace vorn {

// Aligns the job's chains (two or more) and writes the job's result files; Failed when nothing
// aligned or a result file could not be written. The chains' atoms are moved onto the common frame.
JobOutcome runAlignment(std::vector<std::unique_ptr<PdbChain>>& chains, const JobSpec& job,
                        const RunSettings& settings, const LogTarget& log, int quietEngine);

// Seconds one stage took: wall-clock time and the processor time of the whole process (every
// thread).
struct StageTime {
    double wall = 0;
    double processor = 0;
};

// The time of each stage after the engine in one job.
struct StageTimes {
    StageTime bentOutputs;       // the bent PDB file, its statistics and the bent output set
    StageTime rigidRefinement;   // every rigidRefine of the job
    StageTime coreExtension;     // every extendCore of the job
    StageTime statistics;        // core RMSDs, P-value and member reordering
    StageTime partialPositions;
    StageTime writing;           // the superimposed PDB file and the rigid output set
};

// Everything after the engine: the bent results when asked, rigid refinement with the cutoff loop,
// statistics, partial positions and the rigid results, from the engine's alignment (positionCount
// above 0). Stage times go to `times` when given. Failed when a result file could not be written.
JobOutcome runAlignmentStages(MultipleAlignment& alignment, const JobSpec& job, const RunSettings& settings,
                              const LogTarget& log, StageTimes* times = nullptr);

}  // namespace vorn
