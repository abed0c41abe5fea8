#include "app/alignment_run.hpp"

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

// The bent results, written from the alignment as the engine left it; the members return to the
// engine order afterwards. False when a file could not be written.
bool writeBentResults(MultipleAlignment& alignment, const std::string& prefix, const RunSettings& settings,
                      const LogTarget& log, const std::vector<int>& identityOrder,
                      const std::vector<int>& engineOrder, int referenceIndex) {
    bool written = true;
    if (settings.formats & FORMAT_PDB) {
        const std::string name = prefix + "_bent.pdb";
        if (!writeBentPdb(name, identityOrder, alignment)) {
            logWarning(log, "Can't open %s.", name.c_str());
            written = false;
        }
    }
    alignmentRmsd(alignment);
    reorderMembers(alignment, identityOrder);
    if (!writeOutputSet(alignment, settings.formats, log, referenceIndex, prefix + "_bent")) written = false;
    reorderMembers(alignment, engineOrder);
    return written;
}

// One transform per chain, then the core grows under the cutoff until its size is stable.
void refineRigidly(MultipleAlignment& alignment, const RunSettings& settings,
                   const std::vector<int>& identityOrder) {
    rigidRefine(alignment);
    alignmentRmsd(alignment);
    // The P-value describes the core before the cutoff loop grows it.
    alignment.pValue = alignmentPValue(alignment);
    int n = alignment.positionCount;
    extendCore(alignment, settings.cutoff);
    while (alignment.positionCount != n) {
        rigidRefine(alignment);
        n = alignment.positionCount;
        extendCore(alignment, settings.cutoff);
    }
    alignmentRmsd(alignment);
    reorderMembers(alignment, identityOrder);
    if (settings.addPartialPositions == 1) extendWithPartialPositions(alignment, settings.cutoff);
}

}  // namespace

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
    }
    refineRigidly(alignment, settings, identityOrder);

    if (settings.formats & FORMAT_PDB) {
        const std::string name = prefix + ".pdb";
        if (!writeSuperimposedPdb(identityOrder, alignment, name)) {
            logWarning(log, "Can't open %s.", name.c_str());
            written = false;
        }
    }
    if (!writeOutputSet(alignment, settings.formats, log, referenceIndex, prefix)) written = false;
    return written ? JobOutcome::Written : JobOutcome::Failed;
}

}  // namespace vorn
