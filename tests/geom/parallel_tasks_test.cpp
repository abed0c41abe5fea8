#include "geom/parallel_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorn {
namespace {

struct TaskCase {
    int tasks;
    int threads;
};

class ParallelTasks : public ::testing::TestWithParam<TaskCase> {};

TEST_P(ParallelTasks, RunsEveryTaskOnce) {
    const TaskCase c = GetParam();
    std::vector<std::atomic<int>> runs(c.tasks);
    runParallelTasks(c.tasks, c.threads, [&](int t) { runs[t].fetch_add(1); });
    for (int t = 0; t < c.tasks; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
}

INSTANTIATE_TEST_SUITE_P(Counts, ParallelTasks,
                         ::testing::Values(TaskCase{0, 4}, TaskCase{1, 1}, TaskCase{1, 8}, TaskCase{5, 3},
                                           TaskCase{100, 1}, TaskCase{100, 7}, TaskCase{3, 0}),
                         [](const ::testing::TestParamInfo<TaskCase>& param) {
                             return std::to_string(param.param.tasks) + "TasksOn" +
                                    std::to_string(param.param.threads) + "Threads";
                         });

// Two tasks that each wait for the other can only finish when they run at the same time.
TEST(ParallelTasksThreads, RunTasksAtTheSameTime) {
    std::atomic<int> arrived{0};
    std::atomic<int> metPartner{0};
    runParallelTasks(2, 2, [&](int) {
        arrived.fetch_add(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (arrived.load() == 2) metPartner.fetch_add(1);
    });
    EXPECT_EQ(metPartner.load(), 2);
}

// A failed allocation inside a task reaches the caller, after every thread has been joined.
TEST(ParallelTasksThreads, RethrowsAFailureOnTheCallingThread) {
    std::atomic<int> finished{0};
    EXPECT_THROW(runParallelTasks(50, 4,
                                  [&](int t) {
                                      if (t == 7) throw std::bad_alloc();
                                      finished.fetch_add(1);
                                  }),
                 std::bad_alloc);
    EXPECT_LT(finished.load(), 50);
}

// On one thread the tasks run in index order, so the first failing task is the one reported and no
// later task starts.
TEST(ParallelTasksThreads, OneThreadStopsAtTheFirstFailure) {
    std::vector<int> order;
    try {
        runParallelTasks(10, 1, [&](int t) {
            order.push_back(t);
            if (t == 3) throw std::runtime_error("three");
            if (t == 5) throw std::runtime_error("five");
        });
        FAIL() << "no failure reported";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "three");
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// One pool through many rounds of different sizes: every task of every round runs once, and a
// round has finished when `run` returns.
TEST_P(ParallelTasks, PoolRunsEveryTaskOfEveryRoundOnce) {
    const TaskCase c = GetParam();
    TaskPool pool(c.threads);
    EXPECT_GE(pool.threadCount(), 1);
    for (int round = 0; round < 20; ++round) {
        const int tasks = c.tasks + round % 3;
        std::vector<std::atomic<int>> runs(tasks);
        pool.run(tasks, [&](int t) { runs[t].fetch_add(1); });
        for (int t = 0; t < tasks; ++t) ASSERT_EQ(runs[t].load(), 1) << "round " << round << " task " << t;
    }
}

TEST(ParallelTasksThreads, PoolRunsTasksAtTheSameTime) {
    TaskPool pool(2);
    ASSERT_EQ(pool.threadCount(), 2);
    std::atomic<int> arrived{0};
    std::atomic<int> metPartner{0};
    pool.run(2, [&](int) {
        arrived.fetch_add(1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (arrived.load() == 2) metPartner.fetch_add(1);
    });
    EXPECT_EQ(metPartner.load(), 2);
}

// A failure ends its round on the calling thread, and the pool still runs the next round whole.
TEST(ParallelTasksThreads, PoolRethrowsAFailureAndKeepsWorking) {
    TaskPool pool(4);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run(50,
                          [&](int t) {
                              if (t == 7) throw std::bad_alloc();
                              finished.fetch_add(1);
                          }),
                 std::bad_alloc);
    EXPECT_LT(finished.load(), 50);
    std::vector<std::atomic<int>> runs(30);
    pool.run(30, [&](int t) { runs[t].fetch_add(1); });
    for (int t = 0; t < 30; ++t) EXPECT_EQ(runs[t].load(), 1) << "task " << t;
}

}  // namespace
}  // namespace vorn
