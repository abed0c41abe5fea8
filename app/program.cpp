// The entry point: requests for the usage text and the version line, the option sources read into
// jobs, the job loop with its counter, and the closing line chosen from the problem counters.
#include "app/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/job_driver.hpp"
#include "app/options.hpp"
#include "base/console_log.hpp"

namespace vorn {

namespace {

// Each line is passed as an argument to "%s", so a percent sign in the usage text prints as it
// stands.
void printUsage() {
    for (const char* line : USAGE_LINES) logPlain(1, nullptr, "%s", line);
}

}  // namespace

int runProgram(int argc, char** argv) {
    if (argc <= 1 || !argv) {
        printUsage();
        return EXIT_STATUS_USAGE;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (commandLineRequest(arguments)) {
        case CommandLineRequest::Usage:
            printUsage();
            return EXIT_STATUS_DONE;
        case CommandLineRequest::Version:
            logPlain(1, nullptr, "%s", VERSION_LINE);
            return EXIT_STATUS_DONE;
        case CommandLineRequest::None:
            break;
    }
    // getenv yields null when the variable is unset, and that null goes to parseRun as it is.
    const ParsedRun run = parseRun(arguments, std::getenv("VORN_PARAMS"));
    if (!run.ready) {
        logPlain(1, nullptr, "No alignments run.");
        if (run.paramsFailed) {
            logPlain(1, nullptr, "Check VORN_PARAMS.");
        } else {
            printUsage();
        }
        return EXIT_STATUS_REJECTED;
    }

    // The counters run for the whole process and are never reset, so the closing line compares
    // against these snapshots. They are taken after parseRun, which keeps problems counted while
    // reading options out of the verdict on the jobs.
    const int warningsBefore = warningCount;
    const int errorsBefore = errorCount;
    const int jobCount = static_cast<int>(run.jobs.size());
    const bool showProgress = run.settings.showProgress == 1;
    bool anyJobFailed = false;
    if (jobCount == 1) {
        anyJobFailed = runJob(run.jobs.front(), run.settings, 1, 0, 0) == JobOutcome::Failed;
    } else {
        ProgressLine counter;
        const auto counterLine = [jobCount](int finished) {
            return "Single threaded [" + counterText(finished, jobCount) + " alignments]";
        };
        if (showProgress) progressUpdate(counter, counterLine(0));
        int finished = 0;
        for (const JobSpec& job : run.jobs) {
            if (runJob(job, run.settings, 0, 1, 1) == JobOutcome::Failed) anyJobFailed = true;
            // A failed job counts as finished too, so the counter ends at the total: with three
            // jobs it goes 0/3, 1/3, 2/3, 3/3.
            ++finished;
            if (showProgress) progressUpdate(counter, counterLine(finished));
        }
    }
    // progressUpdate writes no newline, so the progress line is ended here before the closing
    // text.
    if (showProgress) std::fputc('\n', stderr);

    // The closing text follows the message counters, while the exit status follows the job
    // outcomes. For a single job, new warnings alone still give "Done."; for several they give the
    // line about logged problems.
    const bool newErrors = errorCount != errorsBefore;
    const bool newWarnings = warningCount != warningsBefore;
    if (jobCount == 1) {
        logPlain(1, nullptr, "%s", newErrors ? "No alignments run." : "Done.");
    } else {
        logPlain(1, nullptr, "%s", newErrors || newWarnings ? "Done, but some problems logged." : "Done.");
    }
    return anyJobFailed ? EXIT_STATUS_JOB_FAILED : EXIT_STATUS_DONE;
}

}  // namespace vorn
