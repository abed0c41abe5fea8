// Shared helpers of the tests: temporary directories, whole-file reads and writes, runs of the
// real vorn binary with captured output.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
void writeFile(const std::string& path, const std::string& bytes);

// An anonymous temporary file holding `bytes`, positioned at its start (for readers of FILE*).
std::FILE* memoryFile(const std::string& bytes);

struct RunResult {
    int status = -1;  // exit status, -1 when the process did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the vorn binary with `args` in directory `cwd` (empty: the current one). `env` entries are set
// (an empty value unsets the variable); VORN_PARAMS, VORN_SEARCH_PATH and VORN_PDB_PATH are always
// unset unless given.
RunResult runVorn(const std::vector<std::string>& args, const std::string& cwd = "",
                  const std::map<std::string, std::string>& env = {});

}  // namespace vorn::test
