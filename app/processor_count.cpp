#include "app/processor_count.hpp"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vorn {

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A whole decimal number (leading blanks and a trailing line feed allowed); false for anything else.
bool readNumber(std::string_view text, long long& value) {
    const std::string copy(text);
    const char* start = copy.c_str();
    char* end = nullptr;
    value = std::strtoll(start, &end, 10);
    if (end == start) return false;
    while (*end == '\n' || *end == ' ') ++end;
    return *end == '\0';
}

// The tightest limit of the control group this process belongs to and of the groups above it, as
// /proc/self/cgroup names them below the mount point; 0 when none is set. Inside a container the group
// is usually "/", the container's own.
int cgroupProcessors() {
    const std::string membership = fileText("/proc/self/cgroup");
    int tightest = 0;
    auto keep = [&](int limit) {
        if (limit > 0 && (tightest == 0 || limit < tightest)) tightest = limit;
    };
    std::istringstream lines(membership);
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-ID:controllers:path; v2 has the ID 0 and no controllers.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
        const bool cpuV1 = (',' + controllers + ',').find(",cpu,") != std::string::npos;
        if (!unified && !cpuV1) continue;
        for (;;) {
            if (unified) {
                keep(cpuMaxProcessors(fileText("/sys/fs/cgroup" + path + "/cpu.max")));
            } else {
                for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
                    long long quota = 0, period = 0;
                    const std::string group = mount + path;
                    if (readNumber(fileText(group + "/cpu.cfs_quota_us"), quota) &&
                        readNumber(fileText(group + "/cpu.cfs_period_us"), period)) {
                        keep(quotaProcessors(quota, period));
                        break;
                    }
                }
            }
            if (path.empty() || path == "/") break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return tightest;
}

}  // namespace

int quotaProcessors(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long processors = quota / period + (quota % period != 0 ? 1 : 0);
    return processors > 1 << 20 ? 1 << 20 : static_cast<int>(processors);
}

int cpuMaxProcessors(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return 0;
    long long quota = 0, period = 0;
    if (!readNumber(text.substr(0, blank), quota) || !readNumber(text.substr(blank + 1), period)) return 0;
    return quotaProcessors(quota, period);
}

int usableProcessorCount() {
    int processors = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) processors = CPU_COUNT(&mask);
    // A mask too small for the machine's processors fails; the count of all processors then serves.
    if (processors < 1) processors = static_cast<int>(std::thread::hardware_concurrency());
    const int quota = cgroupProcessors();
    if (quota > 0 && (processors < 1 || quota < processors)) processors = quota;
    return processors < 1 ? 1 : processors;
}

}  // namespace vorn
