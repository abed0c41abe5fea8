#include "geom/parallel_tasks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

namespace {

// The helper threads of one call, joined on every way out. Starting one can fail for memory as well
// (its state is allocated); then the started ones start no further task and are joined before the
// failure travels on, as a failure of a task does.
struct TaskThreads {
    explicit TaskThreads(std::atomic<bool>& sharedStop) : stop(sharedStop) {}
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;
    ~TaskThreads() {
        if (std::uncaught_exceptions() > 0) stop.store(true);
        join();
    }
    void join() {
        for (std::thread& helper : threads) {
            if (helper.joinable()) helper.join();
        }
    }

    std::atomic<bool>& stop;
    std::vector<std::thread> threads;
};

}  // namespace

void runParallelTasks(int taskCount, int threadCount, const std::function<void(int)>& task) {
    if (taskCount <= 0) return;
    const int workers = std::max(1, std::min(threadCount, taskCount));
    std::vector<std::exception_ptr> failures(workers);
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto work = [&](int slot) {
        try {
            for (int t = next.fetch_add(1); t < taskCount && !stop.load(); t = next.fetch_add(1)) task(t);
        } catch (...) {
            failures[slot] = std::current_exception();
            stop.store(true);
        }
    };
    TaskThreads helpers(stop);
    helpers.threads.reserve(workers - 1);
    for (int slot = 1; slot < workers; ++slot) {
        try {
            helpers.threads.emplace_back(work, slot);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    helpers.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace vorn

namespace vorn {

TaskPool::TaskPool(int threadCount) {
    const int helpers = std::max(0, threadCount - 1);
    // Room for every slot before the first helper starts: the list never moves under a helper.
    failures_.reserve(static_cast<std::size_t>(helpers) + 1);
    failures_.resize(1);
    helpers_.reserve(static_cast<std::size_t>(helpers));
    for (int slot = 1; slot <= helpers; ++slot) {
        failures_.emplace_back();
        try {
            helpers_.emplace_back(&TaskPool::help, this, slot);
        } catch (const std::system_error&) {
            failures_.pop_back();
            break;
        } catch (...) {
            // Starting a helper can also fail for memory: the started ones end before the failure
            // travels on, since no destructor runs for a pool that was never made.
            endHelpers();
            throw;
        }
    }
}

TaskPool::~TaskPool() { endHelpers(); }

void TaskPool::endHelpers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) helper.join();
    }
}

// Takes tasks of the current round until none is left or one has failed. A helper that wakes late
// finds nothing left and goes back to waiting: the round never waits for a thread, only for the tasks
// already started.
void TaskPool::work(int slot) {
    for (;;) {
        const std::function<void(int)>* task;
        int t;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failed_ || next_ >= taskCount_) return;
            t = next_++;
            ++running_;
            task = task_;
        }
        std::exception_ptr failure;
        try {
            (*task)(t);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure) {
            if (!failures_[slot]) failures_[slot] = failure;
            failed_ = true;
        }
        if (--running_ == 0) done_.notify_all();
    }
}

void TaskPool::help(int slot) {
    long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || round_ != seen; });
            if (closing_) return;
            seen = round_;
        }
        work(slot);
    }
}

void TaskPool::run(int taskCount, const std::function<void(int)>& task) {
    if (taskCount <= 0) return;
    if (helpers_.empty() || taskCount == 1) {
        for (int t = 0; t < taskCount; ++t) task(t);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        taskCount_ = taskCount;
        next_ = 0;
        failed_ = false;
        for (std::exception_ptr& failure : failures_) failure = nullptr;
        ++round_;
    }
    wake_.notify_all();
    work(0);
    std::exception_ptr first;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return running_ == 0; });
        for (const std::exception_ptr& failure : failures_) {
            if (failure && !first) first = failure;
        }
        // Helpers that wake from now on find the round over.
        taskCount_ = 0;
        task_ = nullptr;
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace vorn
