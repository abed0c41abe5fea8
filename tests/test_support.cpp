/*
 * Runs the vorn binary in a child process and collects its results, with the file helpers that
 * this and the tests need. runVorn sends the child's output to two files in a TempDir and reads
 * them back before that directory is removed. StdoutCapture works inside the test process instead,
 * by pointing descriptor 1 at a temporary file. The descriptor is shared by the whole process, so
 * nested captures must finish in reverse order of their start.
 */
#include "tests/test_support.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vorn::test {

std::string dataPath(const std::string& relative) {
    return std::string(VORN_TEST_DATA) + "/" + relative;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn_test_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer. If it
    // fails, path_ stays empty and the destructor removes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) path_ = buffer.data();
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string streamText(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

StdoutCapture::StdoutCapture() {
    // Text still buffered belongs to the old target; without this flush it would end up in the
    // capture.
    std::fflush(stdout);
    saved_ = dup(1);
    file_ = std::tmpfile();
    if (file_) dup2(fileno(file_), 1);
}

std::string StdoutCapture::finish() {
    // A repeated call, such as the one from the destructor, returns the stored text and leaves the
    // descriptors alone.
    if (!file_) return text_;
    // Flush while descriptor 1 still points at the file, or the last buffered text would go to the
    // real output.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    text_ = streamText(file_);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
}

std::string usageText() {
    return "\n"
           "Vorn version 1.00 Multithreaded build.\n"
           "See README.md for more information.\n"
           "\n"
           "Usage: Vorn -o outprefix [-c cutoff] [-t threads] [-[rslbdvpq][01]]*\n"
           "            [-f <extension list>] [-L listfile]* [file[:<chain list>]]*\n"
           "       -t runs the merges on 1 to 256 threads; by default one per processor.\n"
           "       -q1 merges along a guide tree of quick pair estimates: count - 1 merges, for hundreds\n"
           "           to thousands of chains.\n";
}

RunSettings builtInSettings() {
    RunSettings settings;
    settings.readSeqres = 1;
    settings.announceChains = 1;
    settings.renumberResidues = 0;
    settings.relabelChains = 1;
    settings.showProgress = 1;
    settings.writeBent = 0;
    settings.addPartialPositions = 1;
    settings.cutoff = 5.0;
    settings.formats = FORMAT_PDB | FORMAT_TXT | FORMAT_FASTA | FORMAT_SPT;
    return settings;
}

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    std::error_code ignored;
    // A directory that cannot be opened yields an empty set instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string resultFileText(const std::string& path) {
    std::string text = readFile(path);
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".msf") == 0) {
        const std::size_t first = text.find('\n');
        const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
        // Drops the second line with its line feed: with line feeds at 10 and 50, the 40
        // characters from 11 to 50 go. A text with fewer than two line feeds stays whole.
        if (second != std::string::npos) text.erase(first + 1, second - first);
    }
    return text;
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns null when no temporary file can be made. The caller closes the file, which also deletes
// it.
std::FILE* memoryFile(const std::string& bytes) {
    std::FILE* file = std::tmpfile();
    if (!file) return nullptr;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

bool addressSpaceLimitsWork() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

RunResult runVorn(const std::vector<std::string>& args, const std::string& cwd,
                  const std::map<std::string, std::string>& env, const RunLimits& limits) {
    RunResult result;
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");
    const pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) {
        const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the stdio buffers inherited from the parent, which exit would write out a
        // second time. A failed setup thus shows as status 127, the same as a failed execv.
        if (outFd < 0 || errFd < 0) _exit(127);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (limits.addressSpace > 0) {
            const rlimit limit{static_cast<rlim_t>(limits.addressSpace), static_cast<rlim_t>(limits.addressSpace)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        // Cleared before env is applied, so values given by the caller win over the inherited
        // environment.
        for (const char* name : {"VORN_PARAMS", "VORN_SEARCH_PATH", "VORN_PDB_PATH"}) unsetenv(name);
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv;
        std::string binary = VORN_BINARY;
        argv.push_back(binary.data());
        // execv takes pointers to mutable characters, so the arguments are copied; the copies must
        // outlive the call.
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // Returns only on failure. A relative binary path would be resolved against the directory
        // entered above.
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    pid_t waited = 0;
    if (limits.timeoutSeconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
        // With WNOHANG, waitpid gives 0 while the child runs, so the loop polls every 10 ms until
        // it ends or the deadline passes.
        while ((waited = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (waited == 0) {
            kill(child, SIGKILL);
            // Reaps the killed child. waited stays 0, so the check below leaves the status at -1.
            waitpid(child, &status, 0);
        }
    } else {
        waited = waitpid(child, &status, 0);
    }
    if (waited == child && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // Read only after the child has ended, and also after a timeout, so the output up to the kill
    // is kept.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace vorn::test
