// One alignment job: log file, echo line, loading and selection of the chains, the checks,
// relabelling, the alignment run and the clean-up.
#include "app/job_driver.hpp"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/alignment_run.hpp"
#include "app/chain_selection.hpp"
#include "base/console_log.hpp"
#include "base/file_closer.hpp"
#include "output/result_file.hpp"
#include "pdb/structure.hpp"

namespace vorn {

const char RELABEL_ALPHABET[88] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "1234567890"
    "~!@#$%^&()-+=_<>/'\\?\"[]{}"
    "abcdefghijklmnopqrstuvwxyz";

namespace {

constexpr int RELABEL_ALPHABET_SIZE = 87;

// The value by "%0.4lf". The largest double has 309 digits before the point: with sign, point
// and decimals at most 315 characters.
std::string fourDecimals(double value) {
    char text[320];
    std::snprintf(text, sizeof text, "%0.4lf", value);
    return text;
}

// The job as a command line: the settings, the selected formats and the file arguments as typed.
std::string echoLine(const std::string& prefix, const JobSpec& job, const RunSettings& settings) {
    // Seven ints need at most 7 * 14 characters.
    char flags[128];
    std::snprintf(flags, sizeof flags, " -s%i -v%i -r%i -l%i -d%i -b%i -p%i", settings.readSeqres,
                  settings.announceChains, settings.renumberResidues, settings.relabelChains, settings.showProgress,
                  settings.writeBent, settings.addPartialPositions);
    std::string line = "Vorn -o " + prefix + flags;
    // The guide-tree schedule shows itself only when chosen, so default echo lines stay as they were.
    if (settings.guideTreeSchedule == 1) line += " -q1";
    line += " -c " + fourDecimals(settings.cutoff) + " -f ";
    bool first = true;
    for (const FormatName& format : FORMAT_NAMES) {
        if (!(settings.formats & format.bit)) continue;
        if (!first) line += ',';
        line += format.name;
        first = false;
    }
    for (const std::string& file : job.files) {
        line += ' ';
        line += file;
    }
    return line;
}

// The echo line, loading, the checks, relabelling and the alignment run.
JobOutcome loadAndAlign(const std::string& prefix, const JobSpec& job, const RunSettings& settings,
                        const LogTarget& log, int quietEngine) {
    logPlain(log, "%s", echoLine(prefix, job, settings).c_str());
    logPlain(log, "Loading files...");

    std::vector<std::unique_ptr<PdbChain>> chains;
    for (const std::string& argument : job.files) applyChainList(argument, settings, chains, log);

    if (chains.empty()) {
        logError(log, "No chains loaded, nothing to align.");
        return JobOutcome::Failed;
    }
    if (chains.size() == 1) {
        logError(log, "Only one chain loaded, nothing to align.");
        return JobOutcome::Failed;
    }
    logPlain(log, "Chains loaded, running alignment...");

    if (settings.relabelChains == 1) relabelChainList(chains);
    return runAlignment(chains, job, settings, log, quietEngine);
}

}  // namespace

void relabelChainList(std::vector<std::unique_ptr<PdbChain>>& chains) {
    for (std::size_t i = 0; i < chains.size(); ++i) chains[i]->chainId = RELABEL_ALPHABET[i % RELABEL_ALPHABET_SIZE];
}

JobOutcome runJob(const JobSpec& job, const RunSettings& settings, int toConsole, int writeLog, int quietEngine) {
    const std::string prefix = job.prefix.value_or("");
    std::unique_ptr<std::FILE, FileCloser> logFile;
    if (writeLog) {
        const std::string logName = prefix + ".log";
        // A log that cannot be created is no reason to stop: the job runs without it.
        logFile.reset(std::fopen(logName.c_str(), "wb"));
    }
    const LogTarget log{toConsole, logFile.get()};
    createdResultFiles().clear();
    // The one place where a failure travels as an exception: an allocation that fails anywhere in the
    // job (worker threads hand theirs to the calling thread) ends this job alone. By the time it is
    // caught, everything the job held has been released.
    try {
        return loadAndAlign(prefix, job, settings, log, quietEngine);
    } catch (const std::bad_alloc&) {
        // Files written before the failure would be a partial result.
        for (const std::string& name : createdResultFiles()) std::remove(name.c_str());
        createdResultFiles().clear();
        logError(log, "Out of memory while aligning %s.", prefix.c_str());
        return JobOutcome::Failed;
    }
}

}  // namespace vorn
