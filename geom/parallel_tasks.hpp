// Runs independent tasks on several threads, each task writing only what belongs to it.
#pragma once

#include <functional>

namespace vorn {

// Calls task(0) .. task(taskCount - 1), on up to `threadCount` threads (the calling thread
// included) that take the tasks in index order. A failure ends the thread it happened on and lets no
// thread start another task; once every thread is joined, the first failure in thread order is
// rethrown on the calling thread. A thread the system refuses only means fewer threads.
void runParallelTasks(int taskCount, int threadCount, const std::function<void(int)>& task);

}  // namespace vorn
