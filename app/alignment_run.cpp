#include "app/alignment_run.hpp"

#include <chrono>
#include <ctime>
#include <string>

#include "align/alignment_operations.hpp"
#include "align/fragment_pairs.hpp"
#include "align/guide_tree_schedule.hpp"
#include "align/progressive.hpp"
#include "app/progress_display.hpp"
#include "geom/partial_positions.hpp"
#include "geom/rigid_refinement.hpp"
#include "geom/statistics.hpp"
#include "output/output_set.hpp"
#include "output/structure_files.hpp"

namespace vorn {

namespace {

// Adds the time from its creation (or its last `charge`) to one stage's total.
class StageClock {
public:
    explicit StageClock(StageTimes* times)
        : times_(times), wall_(std::chrono::steady_clock::now()), processor_(std::clock()) {}

    void charge(StageTime StageTimes::*stage) {
        if (!times_) return;
        const std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
        const std::clock_t processor = std::clock();
        (times_->*stage).wall += std::chrono::duration<double>(wall - wall_).count();
        (times_->*stage).processor += static_cast<double>(processor - processor_) / CLOCKS_PER_SEC;
        wall_ = wall;
        processor_ = processor;
    }

private:
    StageTimes* times_;
    std::chrono::steady_clock::time_point wall_;
    std::clock_t processor_;
};

// The bent results, written from the alignment as the engine left it; the members return to the
// engine order afterwards. False when a file could not be written.
bool writeBentResults(MultipleAlignment& alignment, const std::string& prefix, const RunSettings& settings,
                      const LogTarget& log, const std::vector<int>& identityOrder,
                      const std::vector<int>& engineOrder, int referenceIndex) {
    bool written = true;
    // The page shows the coordinates the bent PDB file holds, taken while the atoms are moved.
    const bool page = (settings.formats & FORMAT_HTML) && htmlFormatUsable(settings.formats);
    std::string pageStructure;
    if (settings.formats & FORMAT_PDB) {
        const std::string name = prefix + "_bent.pdb";
        if (!writeBentPdb(name, identityOrder, alignment, page ? &pageStructure : nullptr)) {
            logWarning(log, "Can't open %s.", name.c_str());
            written = false;
        }
    }
    if (page && pageStructure.empty()) pageStructure = bentPdbText(identityOrder, alignment);
    alignmentRmsd(alignment);
    reorderMembers(alignment, identityOrder);
    if (!writeOutputSet(alignment, settings.formats, log, referenceIndex, prefix + "_bent",
                        page ? &pageStructure : nullptr)) {
        written = false;
    }
    reorderMembers(alignment, engineOrder);
    return written;
}

// One transform per chain, then the core grows under the cutoff until its size is stable.
void refineRigidly(MultipleAlignment& alignment, const RunSettings& settings,
                   const std::vector<int>& identityOrder, StageClock& clock) {
    rigidRefine(alignment, runThreadCount(settings));
    clock.charge(&StageTimes::rigidRefinement);
    alignmentRmsd(alignment);
    // The P-value describes the core before the cutoff loop grows it.
    alignment.pValue = alignmentPValue(alignment);
    clock.charge(&StageTimes::statistics);
    int n = alignment.positionCount;
    extendCore(alignment, settings.cutoff, runThreadCount(settings));
    clock.charge(&StageTimes::coreExtension);
    while (alignment.positionCount != n) {
        rigidRefine(alignment, runThreadCount(settings));
        clock.charge(&StageTimes::rigidRefinement);
        n = alignment.positionCount;
        extendCore(alignment, settings.cutoff, runThreadCount(settings));
        clock.charge(&StageTimes::coreExtension);
    }
    alignmentRmsd(alignment);
    reorderMembers(alignment, identityOrder);
    clock.charge(&StageTimes::statistics);
    if (settings.addPartialPositions == 1) {
        // Along a guide tree the sets are large: the gaps' refinement splits off single members only.
        const GapRefinement refinement =
            settings.guideTreeSchedule == 1 ? GapRefinement::Singles : GapRefinement::SinglesAndPairs;
        extendWithPartialPositions(alignment, settings.cutoff, runThreadCount(settings), GapSearch::Pruned,
                                   refinement);
        clock.charge(&StageTimes::partialPositions);
    }
}

}  // namespace

JobOutcome runAlignmentStages(MultipleAlignment& alignment, const JobSpec& job, const RunSettings& settings,
                              const LogTarget& log, StageTimes* times) {
    StageClock clock(times);
    const int count = alignment.memberCount();
    std::vector<int> identityOrder(count), engineOrder(count);
    for (int i = 0; i < count; ++i) {
        identityOrder[i] = i;
        engineOrder[i] = alignment.members[i]->inputIndex;
    }
    const int referenceIndex = engineOrder[0];
    const std::string prefix = job.prefix.value_or("");
    warnAboutFormatNeeds(settings.formats, log);

    bool written = true;
    if (settings.writeBent == 1) {
        written = writeBentResults(alignment, prefix, settings, log, identityOrder, engineOrder, referenceIndex);
        clock.charge(&StageTimes::bentOutputs);
    }
    refineRigidly(alignment, settings, identityOrder, clock);

    if (settings.formats & FORMAT_PDB) {
        const std::string name = prefix + ".pdb";
        if (!writeSuperimposedPdb(identityOrder, alignment, name)) {
            logWarning(log, "Can't open %s.", name.c_str());
            written = false;
        }
    }
    if (!writeOutputSet(alignment, settings.formats, log, referenceIndex, prefix)) written = false;
    clock.charge(&StageTimes::writing);
    return written ? JobOutcome::Written : JobOutcome::Failed;
}

JobOutcome runAlignment(std::vector<std::unique_ptr<PdbChain>>& chains, const JobSpec& job,
                        const RunSettings& settings, const LogTarget& log, int quietEngine) {
    std::vector<PdbChain*> chainList;
    chainList.reserve(chains.size());
    for (const std::unique_ptr<PdbChain>& chain : chains) chainList.push_back(chain.get());

    // A chain without five residues with C-alpha in a row takes part in no merge, so the engine can
    // only return an alignment without positions. Saying so at once spares a job of thousands of such
    // chains (a damaged file) the engine's quadratic time and memory.
    for (int i = 0; i < static_cast<int>(chainList.size()); ++i) {
        AlignedStructure structure = alignedStructureCreate(*chainList[i], i);
        if (!hasFragmentWindow(alignmentFromStructure(structure))) {
            logWarning(log, "Unable to align structures, no output files generated.");
            return JobOutcome::Failed;
        }
    }

    // The alignment's members point into `structures`, which therefore outlives it.
    std::vector<std::unique_ptr<AlignedStructure>> structures;
    MergeProgressDisplay display;
    MergeProgress* const progress = settings.showProgress == 1 && quietEngine == 0 ? &display : nullptr;
    MultipleAlignment alignment =
        settings.guideTreeSchedule == 1
            ? alignGuideTree(chainList, progress, structures, runThreadCount(settings))
            : alignProgressive(chainList, progress, structures, runThreadCount(settings));
    if (alignment.positionCount == 0) {
        logWarning(log, "Unable to align structures, no output files generated.");
        return JobOutcome::Failed;
    }
    return runAlignmentStages(alignment, job, settings, log);
}

}  // namespace vorn
