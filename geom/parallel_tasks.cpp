#include "geom/parallel_tasks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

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
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    for (int slot = 1; slot < workers; ++slot) {
        try {
            helpers.emplace_back(work, slot);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace vorn
