// Runs independent tasks on several threads, each task writing only what belongs to it.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn {

// Calls task(0) .. task(taskCount - 1), on up to `threadCount` threads (the calling thread
// included) that take the tasks in index order. A failure ends the thread it happened on and lets no
// thread start another task; once every thread is joined, the first failure in thread order is
// rethrown on the calling thread. A thread the system refuses only means fewer threads.
void runParallelTasks(int taskCount, int threadCount, const std::function<void(int)>& task);

// Threads kept for many short rounds of tasks: `run` hands task(0) .. task(taskCount - 1) to the
// pool's threads and the calling thread, and returns when every task has finished; a helper that is
// slow to wake only takes fewer tasks. Failures are handled as by runParallelTasks, once per round
// (the first in thread order is rethrown). A thread the system refuses only means fewer
// threads; with one thread every round runs on the calling thread.
class TaskPool {
public:
    explicit TaskPool(int threadCount);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // The calling thread and the helper threads.
    int threadCount() const { return static_cast<int>(helpers_.size()) + 1; }
    void run(int taskCount, const std::function<void(int)>& task);

private:
    void help(int slot);
    void work(int slot);
    // Lets the helpers end and joins them.
    void endHelpers();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> helpers_;
    std::vector<std::exception_ptr> failures_;  // per slot; slot 0 is the calling thread
    // All under mutex_.
    const std::function<void(int)>* task_ = nullptr;
    int taskCount_ = 0;
    int next_ = 0;         // the next task to hand out
    int running_ = 0;      // tasks started and not yet finished
    bool failed_ = false;  // no task starts after a failure
    long round_ = 0;
    bool closing_ = false;
};

}  // namespace vorn
