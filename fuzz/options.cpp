// Feeds the option scanner: the input, split at NUL bytes, is the value of VORN_PARAMS (unset when
// empty), the contents of two list files, then the command-line arguments, where "@1" and "@2" name
// the list files. No argument can name any other file: '/' in them reads as '_'. The settings of a
// run that is ready must all be set to valid values, and its jobs must be well formed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using namespace vorn;

void writeListFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fuzz::fail("cannot write a list file", path);
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

bool isFlag(int value) {
    return value == 0 || value == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(data[i]));
        }
    }
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    const std::string lists[2] = {fuzz::scratchDirectory() + "/list1", fuzz::scratchDirectory() + "/list2"};
    writeListFile(lists[0], parts[1]);
    writeListFile(lists[1], parts[2]);
    std::vector<std::string> arguments;
    for (std::size_t i = 3; i < parts.size(); ++i) {
        std::string argument = parts[i];
        if (argument == "@1" || argument == "@2") {
            argument = lists[argument[1] - '1'];
        } else {
            for (char& c : argument) c = c == '/' ? '_' : c;
        }
        arguments.push_back(argument);
    }
    const ParsedRun run = parseRun(arguments, parts[0].empty() ? nullptr : parts[0].c_str());

    if (run.jobs.empty()) fuzz::fail("no job");
    for (std::size_t j = 1; j < run.jobs.size(); ++j) {
        if (!run.jobs[j].prefix) fuzz::fail("a job after the first without a prefix");
    }
    if (!run.ready) return 0;
    const RunSettings& s = run.settings;
    for (const int flag : {s.readSeqres, s.announceChains, s.renumberResidues, s.relabelChains, s.showProgress,
                           s.writeBent, s.addPartialPositions}) {
        if (!isFlag(flag)) fuzz::fail("a flag left unset or out of range");
    }
    if (!(s.cutoff >= 0.0) || !std::isfinite(s.cutoff)) fuzz::fail("cutoff");
    if (s.formats < 0) fuzz::fail("formats unset");
    if (s.acceptedThreadCount < 0 || s.acceptedThreadCount > 256) fuzz::fail("thread count");
    if (!run.jobs.front().prefix) fuzz::fail("first job without a prefix");
    bool anyFile = false;
    for (const JobSpec& job : run.jobs) anyFile = anyFile || !job.files.empty();
    if (!anyFile) fuzz::fail("ready without a file argument");
    return 0;
}
