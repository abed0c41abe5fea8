// Shared helpers of the tests: temporary directories, whole-file reads and writes, runs of the
// real vorn binary with captured output.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/options.hpp"

namespace vorn::test {

// Path of a file under tests/data.
std::string dataPath(const std::string& relative);

// A fresh empty directory, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);  // "" when missing
bool fileExists(const std::string& path);
std::set<std::string> filesIn(const std::string& directory);  // names of the entries, "." and ".." aside
void writeFile(const std::string& path, const std::string& bytes);

// A result file's text without the MSF header line that holds the time of writing, so that two runs
// can be compared byte for byte.
std::string resultFileText(const std::string& path);

// An anonymous temporary file holding `bytes`, positioned at its start (for readers of FILE*).
std::FILE* memoryFile(const std::string& bytes);

// Everything written to an open file so far (it is flushed and rewound; it stays open).
std::string streamText(std::FILE* file);

// Everything written to standard output between construction and finish().
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    std::string finish();

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    std::string text_;
};

// The settings of a run with every built-in default: -s1 -v1 -r0 -l1 -d1 -b0 -p1 -c 5.0 and the
// formats pdb, txt, fasta, spt.
RunSettings builtInSettings();

// The usage text as the binary prints it, each line ended by a line feed.
std::string usageText();

struct RunResult {
    int status = -1;  // exit status, -1 when the process did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Limits of a run of the binary.
struct RunLimits {
    long long addressSpace = 0;  // bytes of address space (setrlimit in the child); 0: none
    int timeoutSeconds = 0;      // a guard against a hang, never a measure: the child is killed then
};

// Address-space limits break the shadow memory of AddressSanitizer and ThreadSanitizer; runs that
// need one are skipped in those builds.
bool addressSpaceLimitsWork();

// Runs the vorn binary with `args` in directory `cwd` (empty: the current one). `env` entries are set
// (an empty value unsets the variable); VORN_PARAMS, VORN_SEARCH_PATH and VORN_PDB_PATH are always
// unset unless given. A run killed by its timeout has status -1.
RunResult runVorn(const std::vector<std::string>& args, const std::string& cwd = "",
                  const std::map<std::string, std::string>& env = {}, const RunLimits& limits = {});

}  // namespace vorn::test
