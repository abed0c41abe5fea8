// The helpers of a pass: parts run once each, on several threads when a pool is there, and the failure
// of the lowest part reaches the caller; merges that use the helpers give the results of one thread.
#include "align/helper_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "align/progressive.hpp"
#include "tests/align/alignment_fixtures.hpp"
#include "tests/align/synthetic_chains.hpp"

namespace vorn {
namespace {

TEST(HelperPool, OffAPoolPartsRunInOrderOnTheCallingThread) {
    EXPECT_EQ(partThreads(), 1);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    runParts(5, [&](int part) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(part);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    runParts(0, [&](int) { ADD_FAILURE() << "no part to run"; });
}

// Work is cut into parts only as far as each repays waking a thread: off a pool, or for little work, one
// part; otherwise up to 8 per thread and the caller's bound.
TEST(HelperPool, SharedPartCountFollowsTheWorkTheThreadsAndTheBound) {
    EXPECT_EQ(sharedPartCount(1e9, 1, 1000), 1);
    runWithHelpers(4, [] {
        struct Case {
            double work, leastWork;
            int most, parts;
        };
        for (const Case c : {Case{10, 100, 50, 1}, Case{0, 100, 50, 1}, Case{350, 100, 50, 3}, Case{1e12, 100, 50, 32},
                             Case{1e12, 100, 5, 5}, Case{1e12, 100, 0, 1}}) {
            EXPECT_EQ(sharedPartCount(c.work, c.leastWork, c.most), c.parts) << c.work << " " << c.leastWork << " " << c.most;
        }
    });
}

TEST(HelperPool, HelpersRunPartsOnceEachAtTheSameTime) {
    std::vector<std::atomic<int>> runs(64);
    std::set<std::thread::id> threads;
    std::mutex lock;
    std::condition_variable changed;
    int running = 0, mostRunning = 0;
    runWithHelpers(4, [&] {
        EXPECT_EQ(partThreads(), 4);
        runParts(64, [&](int part) {
            ++runs[part];
            std::unique_lock<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
            ++running;
            mostRunning = std::max(mostRunning, running);
            changed.notify_all();
            // The first parts wait (bounded) for a helper to run one beside them.
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return mostRunning >= 2; });
            --running;
        });
    });
    for (int part = 0; part < 64; ++part) EXPECT_EQ(runs[part].load(), 1) << part;
    EXPECT_GE(mostRunning, 2);
    EXPECT_GE(threads.size(), 2u);
    EXPECT_EQ(partThreads(), 1);  // the pool is gone
}

TEST(HelperPool, FailureOfTheLowestPartIsRethrownAfterEveryPartEnded) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::atomic<int> ended{0};
        std::string caught;
        runWithHelpers(threads, [&] {
            try {
                runParts(40, [&](int part) {
                    ++ended;
                    if (part == 7 || part == 23) throw std::runtime_error("part " + std::to_string(part));
                });
            } catch (const std::runtime_error& failure) {
                caught = failure.what();
            }
        });
        EXPECT_EQ(caught, "part 7");
        // Off a pool the parts run in order and the first failure ends them.
        EXPECT_EQ(ended.load(), threads == 1 ? 8 : 40);
    }
}

TEST(HelperPool, FailureOfTheWorkReachesTheCallerAfterTheHelpersStopped) {
    EXPECT_THROW(runWithHelpers(3, [] { throw std::bad_alloc(); }), std::bad_alloc);
}

// A merge that fails on one thread of a pass: the others finish theirs and stop helping, and the
// failure reaches the caller of the progressive procedure.
TEST(HelperPool, FailedMergeOfAPassReachesTheCaller) {
    std::vector<std::unique_ptr<AlignedStructure>> structures;
    std::vector<MultipleAlignment> working;
    for (int i = 0; i < 5; ++i) {
        structures.push_back(std::make_unique<AlignedStructure>(test::traceOfPoints(test::linePoints(6), i)));
        working.push_back(alignmentFromStructure(*structures.back()));
    }
    std::atomic<int> merges{0};
    auto merge = [&](const MultipleAlignment& a, const MultipleAlignment& b, int, int) {
        if (merges.fetch_add(1) == 3) throw std::bad_alloc();
        // Parts keep the helpers busy while the failure goes by.
        runParts(16, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        MultipleAlignment result;
        result.members = a.members;
        result.members.insert(result.members.end(), b.members.begin(), b.members.end());
        result.score = 1;
        return result;
    };
    EXPECT_THROW(alignProgressiveWith(working, merge, nullptr, nullptr, 4), std::bad_alloc);
}

}  // namespace
}  // namespace vorn
