// Run settings from the command line, VORN_PARAMS and the built-in defaults; the job list;
// list files; the usage text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Bits of RunSettings::formats.
constexpr int FORMAT_PDB = 0x01;
constexpr int FORMAT_TXT = 0x02;
constexpr int FORMAT_FASTA = 0x04;
constexpr int FORMAT_SPT = 0x08;
constexpr int FORMAT_MSF = 0x10;
constexpr int FORMAT_PIR = 0x20;
constexpr int FORMAT_SPDBV = 0x40;
// Written only when named: "all" leaves them out.
constexpr int FORMAT_HTML = 0x10000;
constexpr int FORMAT_PML = 0x20000;
constexpr int FORMAT_NWK = 0x40000;
constexpr int FORMAT_ALL = 0xFFFF;

struct FormatName {
    const char* name;
    int bit;
};

// The format table, in the order of its bits (the order of the echo line).
constexpr FormatName FORMAT_NAMES[] = {
    {"pdb", FORMAT_PDB}, {"txt", FORMAT_TXT}, {"fasta", FORMAT_FASTA}, {"spt", FORMAT_SPT}, {"msf", FORMAT_MSF},
    {"pir", FORMAT_PIR}, {"spdbv", FORMAT_SPDBV}, {"html", FORMAT_HTML}, {"pml", FORMAT_PML}, {"nwk", FORMAT_NWK},
};

// The option values of a run. Every field starts unset (-1, or any negative cutoff); the first
// source that sets a value wins.
struct RunSettings {
    int readSeqres = -1;           // -s
    int announceChains = -1;       // -v
    int renumberResidues = -1;     // -r
    int relabelChains = -1;        // -l
    int showProgress = -1;         // -d
    int writeBent = -1;            // -b
    int addPartialPositions = -1;  // -p
    int guideTreeSchedule = -1;    // -q: 1 merges along a guide tree of estimates; unset means 0
    double cutoff = -1.0;          // -c, in angstrom
    int formats = -1;              // -f, bit set
    unsigned threadCount = 0;      // -t, 0 when unset; a rejected value is kept too
    int acceptedThreadCount = 0;   // -t when it was accepted (1 to 256), 0 otherwise
};

// One alignment job: its output prefix and its file arguments exactly as typed.
struct JobSpec {
    std::optional<std::string> prefix;
    std::vector<std::string> files;
};

// How a job ended: it wrote every result file it was asked for, or it did not (nothing or one chain
// loaded, nothing aligned, a result file that could not be written).
enum class JobOutcome { Written, Failed };

// The process exit statuses.
constexpr int EXIT_STATUS_DONE = 0;        // every job wrote every result file it was asked for
constexpr int EXIT_STATUS_USAGE = 1;       // started without arguments
constexpr int EXIT_STATUS_REJECTED = 2;    // the command line or VORN_PARAMS was rejected, or nothing to do
constexpr int EXIT_STATUS_JOB_FAILED = 3;  // at least one job failed

// The settings and jobs read from the three option sources (command line, VORN_PARAMS, built-in
// defaults), after the default prefix and the check that some job has a file argument.
struct ParsedRun {
    RunSettings settings;
    std::vector<JobSpec> jobs;  // never empty; the current job is the last one
    int ready = 0;              // 1: the jobs can run; 0: the run ends on the error path
    int paramsFailed = 0;       // 1: the error arose while reading VORN_PARAMS
};

// Reads the three option sources in order, logging every message of each pass to standard output.
// `arguments` are the command-line arguments after the program name; `vornParams` is the value of
// VORN_PARAMS or null when it is not set (one longer than INPUT_LINE_LIMIT counts as not set). Reading
// stops after the first pass that logged an error.
ParsedRun parseRun(const std::vector<std::string>& arguments, const char* vornParams);

// A list file line without its leading blanks and tabs and without trailing tabs and blanks, except
// a blank right after ',' or ':' (the last chain identifier of a chain list may be a blank).
std::string_view listLineText(std::string_view line);

// The number of threads the merges of a job run on: the -t value when it was 1 to 256, else the
// number of processors this process may use (its affinity mask and CPU quota; at most 256).
int runThreadCount(const RunSettings& settings);

// The version line, also the usage text's second line.
inline constexpr const char* VERSION_LINE = "Vorn version 1.00 Multithreaded build.";

// The usage text, one line per entry.
constexpr int USAGE_LINE_COUNT = 9;
extern const char* const USAGE_LINES[USAGE_LINE_COUNT];

// What a command line asks for besides jobs: the exact tokens --help or -h (the usage text) and
// --version (the version line), where a token is read as options and not taken as an argument.
enum class CommandLineRequest { None, Usage, Version };
CommandLineRequest commandLineRequest(const std::vector<std::string>& arguments);

}  // namespace vorn
