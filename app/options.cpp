// Run settings from the command line, VORN_PARAMS and the built-in defaults; the job list built
// from -o options and list files; the usage text.
#include "app/options.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "app/processor_count.hpp"
#include "base/console_log.hpp"
#include "pdb/input_stream.hpp"

namespace vorn {

const char* const USAGE_LINES[USAGE_LINE_COUNT] = {
    "",
    VERSION_LINE,
    "See README.md for more information.",
    "",
    "Usage: Vorn -o outprefix [-c cutoff] [-t threads] [-[rslbdvpq][01]]*",
    "            [-f <extension list>] [-L listfile]* [file[:<chain list>]]*",
    "       -t runs the merges on 1 to 256 threads; by default one per processor.",
    "       -q1 merges along a guide tree of quick pair estimates: count - 1 merges, for hundreds",
    "           to thousands of chains.",
};

namespace {

constexpr int PASS_COMMAND_LINE = 0;
constexpr int PASS_VORN_PARAMS = 1;
constexpr int PASS_BUILT_IN = 2;

constexpr const char* BUILT_IN_OPTIONS = "-b0vdr0slpc 5.0 -f pdb,txt,fasta,spt";
constexpr const char* DEFAULT_PREFIX = "VornAlignment";
constexpr unsigned MAX_THREADS = 256;

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Tokens of an option string: the pieces between runs of blanks and tabs.
std::vector<std::string> splitTokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlankOrTab(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !isBlankOrTab(text[pos])) ++pos;
        if (pos > start) tokens.emplace_back(text.substr(start, pos - start));
    }
    return tokens;
}

// The setting a flag letter controls; null for any other letter.
int* flagSetting(RunSettings& settings, char letter) {
    switch (letter) {
        case 'r': return &settings.renumberResidues;
        case 's': return &settings.readSeqres;
        case 'd': return &settings.showProgress;
        case 'v': return &settings.announceChains;
        case 'l': return &settings.relabelChains;
        case 'b': return &settings.writeBent;
        case 'p': return &settings.addPartialPositions;
        case 'q': return &settings.guideTreeSchedule;
        default: return nullptr;
    }
}

// -o and the "-o prefix" lines of list files: the first job takes the first prefix; later ones
// start new jobs, but only from the command line.
void takePrefix(std::vector<JobSpec>& jobs, std::string_view prefix, int pass) {
    if (!jobs.front().prefix) {
        jobs.back().prefix = std::string(prefix);
    } else if (pass == PASS_COMMAND_LINE) {
        JobSpec job;
        job.prefix = std::string(prefix);
        jobs.push_back(std::move(job));
    }
}

// The lines of the list as file arguments and "-o" lines. Throws std::bad_alloc when the lines do not
// fit in memory.
void readListLines(std::vector<JobSpec>& jobs, const std::string& name, InputStream& stream) {
    int counted = 0;
    std::string line;
    while (inputReadLine(line, stream) > 0) {
        const std::string_view text = listLineText(line);
        if (text.empty()) continue;
        ++counted;
        // A bare "-o" is a prefix line without its prefix, not a file named "-o".
        if (text.substr(0, 2) == "-o" && (text.size() == 2 || isBlankOrTab(text[2]))) {
            std::size_t start = 2;
            while (start < text.size() && isBlankOrTab(text[start])) ++start;
            if (start == text.size()) {
                logError(1, nullptr, "Argument for -o missing in list %s.", name.c_str());
            } else {
                takePrefix(jobs, text.substr(start), PASS_COMMAND_LINE);
            }
        } else {
            jobs.back().files.emplace_back(text);
        }
    }
    if (counted == 0) logWarning(1, nullptr, "List file %s is empty.", name.c_str());
}

void readListFile(std::vector<JobSpec>& jobs, const std::string& name) {
    std::unique_ptr<InputStream> stream = inputOpen(name);
    if (!stream) {
        logError(1, nullptr, "Couldn't open list %s for reading.", name.c_str());
        return;
    }
    // The one place outside the jobs where a failure travels as an exception: millions of short
    // lines (a small compressed file can hold them) may not fit in memory. The run is then refused
    // as for a list that cannot be opened; what the list added goes now, before the message.
    try {
        readListLines(jobs, name, *stream);
    } catch (const std::bad_alloc&) {
        inputClose(stream);
        std::vector<JobSpec>().swap(jobs);
        jobs.emplace_back();
        logError(1, nullptr, "Out of memory while reading list %s.", name.c_str());
        return;
    }
    inputClose(stream);
}

void readCutoff(RunSettings& settings, const std::string& argument, char letter, int pass) {
    if (settings.cutoff >= 0.0) {
        if (pass == PASS_COMMAND_LINE) logError(1, nullptr, "Only one -%c occurance allowed.", letter);
        return;
    }
    const char* start = argument.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    settings.cutoff = value;
    // No number at all, NaN and infinities are no distance either.
    if (end == start || *end != '\0' || !std::isfinite(value) || value < -1.0) {
        logError(1, nullptr, "Invalid cutoff value.");
    }
}

void readThreadCount(RunSettings& settings, const std::string& argument, char letter, int pass) {
    if (settings.threadCount != 0) {
        if (pass == PASS_COMMAND_LINE) {
            logWarning(1, nullptr, "Only one -%c occurance allowed. Second occurance ignored.", letter);
        }
        return;
    }
    const char* start = argument.c_str();
    while (isBlankOrTab(*start)) ++start;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(start, &end, 0);
    // A minus sign would wrap around; it and anything beyond the unsigned range count as too large.
    const bool tooLarge = *start == '-' || errno == ERANGE || value > UINT_MAX;
    settings.threadCount = tooLarge ? UINT_MAX : static_cast<unsigned>(value);
    if (end == start || *end != '\0' || settings.threadCount < 1 || settings.threadCount > MAX_THREADS) {
        logWarning(1, nullptr, "Thread count must be an integer between 1 and 256. Parameter ignored.");
    } else {
        settings.acceptedThreadCount = static_cast<int>(settings.threadCount);
    }
}

void readFormats(RunSettings& settings, const std::string& argument, char letter, int pass) {
    if (settings.formats != -1) {
        if (pass == PASS_COMMAND_LINE) logError(1, nullptr, "Duplicate switch: -%c.", letter);
        return;
    }
    settings.formats = 0;
    std::size_t pos = 0;
    while (pos <= argument.size()) {
        std::size_t comma = argument.find(',', pos);
        if (comma == std::string::npos) comma = argument.size();
        const std::string name = argument.substr(pos, comma - pos);
        pos = comma + 1;
        if (name.empty()) continue;
        if (name == "all") {
            settings.formats |= FORMAT_ALL;
            continue;
        }
        int bit = 0;
        for (const FormatName& format : FORMAT_NAMES) {
            if (name == format.name) bit = format.bit;
        }
        if (bit == 0) {
            logError(1, nullptr, "Unsupported output format: %s.", name.c_str());
        } else if (settings.formats & bit) {
            logWarning(1, nullptr, "Duplicate output format ignored: %s.", name.c_str());
        } else {
            settings.formats |= bit;
        }
    }
}

// One option letter that takes the argument `argument`.
void readArgumentLetter(ParsedRun& run, char letter, const std::string& argument, int pass) {
    switch (letter) {
        case 'o':
            takePrefix(run.jobs, argument, pass);
            break;
        case 'L':
            if (pass == PASS_COMMAND_LINE) {
                readListFile(run.jobs, argument);
            } else {
                logError(1, nullptr, "List files not allowed in VORN_PARAMS.");
            }
            break;
        case 'c':
            readCutoff(run.settings, argument, letter, pass);
            break;
        case 't':
            readThreadCount(run.settings, argument, letter, pass);
            break;
        case 'f':
            readFormats(run.settings, argument, letter, pass);
            break;
        default:
            break;
    }
}

bool takesArgument(char letter) {
    return letter == 'o' || letter == 'L' || letter == 'c' || letter == 't' || letter == 'f';
}

void readFlag(int& setting, char letter, const std::string& token, std::size_t& k, int pass) {
    int value = 1;
    if (k + 1 < token.size() && token[k + 1] >= '0' && token[k + 1] <= '9') {
        value = token[k + 1] - '0';
        ++k;
    }
    if (value > 1) {
        logError(1, nullptr, "Invalid parameter value: -%c%i.", letter, value);
        return;
    }
    if (setting != -1) {
        if (pass == PASS_COMMAND_LINE) logError(1, nullptr, "Duplicate option: -%c.", letter);
        return;
    }
    setting = value;
}

// One option source. Each argument letter of a token takes the next token not taken yet.
void readPass(ParsedRun& run, const std::vector<std::string>& tokens, int pass) {
    std::size_t next = 0;
    while (next < tokens.size()) {
        const std::string& token = tokens[next];
        std::size_t argumentIndex = next + 1;
        if (token.empty() || token[0] != '-') {
            if (pass == PASS_COMMAND_LINE) {
                run.jobs.back().files.push_back(token);
            } else {
                logError(1, nullptr, "Can't specify pdb file in VORN_PARAMS (%s).", token.c_str());
            }
            next = argumentIndex;
            continue;
        }
        for (std::size_t k = 1; k < token.size(); ++k) {
            const char letter = token[k];
            if (int* setting = flagSetting(run.settings, letter)) {
                readFlag(*setting, letter, token, k, pass);
            } else if (takesArgument(letter)) {
                if (argumentIndex >= tokens.size()) {
                    logError(1, nullptr, "Argument for -%c missing.", letter);
                } else {
                    readArgumentLetter(run, letter, tokens[argumentIndex], pass);
                    ++argumentIndex;
                }
            } else {
                logError(1, nullptr, "Invalid option: %c.", letter);
            }
        }
        next = argumentIndex;
    }
}

}  // namespace

CommandLineRequest commandLineRequest(const std::vector<std::string>& arguments) {
    std::size_t next = 0;
    while (next < arguments.size()) {
        const std::string& token = arguments[next];
        if (token == "--help" || token == "-h") return CommandLineRequest::Usage;
        if (token == "--version") return CommandLineRequest::Version;
        // The tokens this one's argument letters take are arguments, never requests: -o --help
        // still names the prefix "--help".
        std::size_t taken = 0;
        if (!token.empty() && token[0] == '-') {
            for (std::size_t k = 1; k < token.size(); ++k) taken += takesArgument(token[k]) ? 1 : 0;
        }
        next += 1 + taken;
    }
    return CommandLineRequest::None;
}

int runThreadCount(const RunSettings& settings) {
    if (settings.acceptedThreadCount > 0) return settings.acceptedThreadCount;
    const int processors = usableProcessorCount();
    return processors < static_cast<int>(MAX_THREADS) ? processors : static_cast<int>(MAX_THREADS);
}

std::string_view listLineText(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isBlankOrTab(line[start])) ++start;
    std::string_view text = line.substr(start);
    while (!text.empty()) {
        const char last = text.back();
        const bool keptBlank =
            last == ' ' && text.size() > 1 && (text[text.size() - 2] == ',' || text[text.size() - 2] == ':');
        if (last != '\t' && (last != ' ' || keptBlank)) break;
        text.remove_suffix(1);
    }
    return text;
}

ParsedRun parseRun(const std::vector<std::string>& arguments, const char* vornParams) {
    // VORN_PARAMS is one line of options; beyond the line limit it is not read, as an over-long line
    // ends the reading of a list file.
    if (vornParams && strnlen(vornParams, INPUT_LINE_LIMIT + 1u) > INPUT_LINE_LIMIT) vornParams = nullptr;
    ParsedRun run;
    run.jobs.emplace_back();
    const int errorsBefore = errorCount;
    for (int pass = PASS_COMMAND_LINE; pass <= PASS_BUILT_IN; ++pass) {
        if (pass == PASS_COMMAND_LINE) {
            readPass(run, arguments, pass);
        } else if (pass == PASS_VORN_PARAMS) {
            if (vornParams) readPass(run, splitTokens(vornParams), pass);
        } else {
            readPass(run, splitTokens(BUILT_IN_OPTIONS), pass);
        }
        if (errorCount != errorsBefore) {
            run.paramsFailed = pass == PASS_VORN_PARAMS;
            return run;
        }
    }
    if (!run.jobs.front().prefix) {
        run.jobs.front().prefix = DEFAULT_PREFIX;
        logWarning(1, nullptr, "No output name specified. Using %s.", DEFAULT_PREFIX);
    }
    bool anyFile = false;
    for (const JobSpec& job : run.jobs) anyFile = anyFile || !job.files.empty();
    if (!anyFile) {
        logError(1, nullptr, "Nothing to do.");
        return run;
    }
    run.ready = 1;
    return run;
}

}  // namespace vorn
