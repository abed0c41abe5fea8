#include "app/processor_count.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vorn {
namespace {

TEST(ProcessorCount, QuotaAllowsItsProcessorsRoundedUp) {
    struct Case {
        const char* cpuMax;
        int processors;
    };
    const Case cases[] = {
        {"max 100000\n", 0},       // no limit
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},    // one and a half processors keep two busy part of the time
        {"50000 100000", 1},
        {"100000 100000", 1},
        {"1600000 100000\n", 16},
        {"0 100000", 0},
        {"-1 100000", 0},
        {"100000 0", 0},
        {"", 0},
        {"max", 0},
        {"12x 100000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cpuMaxProcessors(c.cpuMax), c.processors) << '"' << c.cpuMax << '"';
    // cgroup v1 writes a quota of -1 for none.
    EXPECT_EQ(quotaProcessors(-1, 100000), 0);
    EXPECT_EQ(quotaProcessors(250000, 100000), 3);
}

// The processors of this process's affinity mask, in mask order.
std::vector<int> maskProcessors() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mask)) processors.push_back(cpu);
    }
    return processors;
}

// Restricts this process (and the programs it starts) to the given processors while it lives.
class AffinityScope {
public:
    explicit AffinityScope(const std::vector<int>& processors) {
        CPU_ZERO(&saved_);
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (const int cpu : processors) CPU_SET(cpu, &mask);
        sched_setaffinity(0, sizeof mask, &mask);
    }
    ~AffinityScope() { sched_setaffinity(0, sizeof saved_, &saved_); }
    AffinityScope(const AffinityScope&) = delete;
    AffinityScope& operator=(const AffinityScope&) = delete;

private:
    cpu_set_t saved_;
};

// A process held to fewer processors than the machine has counts only those, and the program's default
// thread count follows.
TEST(ProcessorCount, FollowsTheAffinityMask) {
    const std::vector<int> all = maskProcessors();
    ASSERT_FALSE(all.empty());
    EXPECT_LE(usableProcessorCount(), static_cast<int>(all.size()));
    {
        const AffinityScope one({all[0]});
        EXPECT_EQ(usableProcessorCount(), 1);
        const test::RunResult run =
            test::runVorn({"-o", "P", "-d1", test::dataPath("zf/1ard.pdb"), test::dataPath("zf/1zaa1.pdb")},
                          test::TempDir().path());
        EXPECT_NE(run.err.find("Single threaded ["), std::string::npos) << run.err;
    }
    if (all.size() >= 2) {
        const AffinityScope two({all[0], all[1]});
        const int counted = usableProcessorCount();
        EXPECT_GE(counted, 1);
        EXPECT_LE(counted, 2);
        if (counted == 2) {
            test::TempDir dir;
            const test::RunResult run =
                test::runVorn({"-o", "P", "-d1", test::dataPath("zf/1ard.pdb"), test::dataPath("zf/1zaa1.pdb")},
                              dir.path());
            EXPECT_NE(run.err.find("2 threads ["), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace vorn
