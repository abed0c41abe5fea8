/*
 * Shares independent parts of one job among the threads of a pool. runParts finds the pool through
 * a thread-local pointer that Member sets, posts a group living on its own stack and takes parts
 * from an atomic counter, while threads in helpUntil join posted groups. The pool's lock guards
 * the list of groups, each group's count of threads inside it and whatever done() reads. One
 * condition variable wakes both idle helpers and owners waiting for their group to empty.
 */
#include "align/helper_pool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

namespace vorn {

namespace {

thread_local HelperPool* currentPool = nullptr;

}  // namespace

// One call of runParts: the parts not yet taken and those not yet ended, and the failure of each.
struct HelperPool::PartGroup {
    const std::function<void(int)>* part = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    int unfinished = 0;  // under the pool's lock
    // One slot per part, written by the thread that took that part, so no lock is needed.
    std::vector<std::exception_ptr> failures;
};

// Keeping the previous pool lets memberships nest, provided they end in reverse order on the same
// thread.
HelperPool::Member::Member(HelperPool& pool) : previous_(currentPool) { currentPool = &pool; }

HelperPool::Member::~Member() { currentPool = previous_; }

void HelperPool::update(const std::function<void()>& change) {
    const std::lock_guard<std::mutex> guard(lock_);
    change();
    changed_.notify_all();
}

// Runs parts of the group until none is left to take.
void HelperPool::takeParts(PartGroup& group) {
    for (int n = group.next.fetch_add(1); n < group.count; n = group.next.fetch_add(1)) {
        try {
            (*group.part)(n);
        } catch (...) {
            group.failures[n] = std::current_exception();
        }
    }
}

void HelperPool::helpUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (done()) return;
        PartGroup* group = nullptr;
        for (PartGroup* posted : groups_) {
            if (posted->next.load() < posted->count) {
                group = posted;
                break;
            }
        }
        if (!group) {
            changed_.wait(guard);
            continue;
        }
        // Counted under the same hold of the lock that found the group, so its owner cannot return
        // and destroy it while this thread is inside.
        ++group->unfinished;
        guard.unlock();
        takeParts(*group);
        guard.lock();
        if (--group->unfinished == 0) changed_.notify_all();
    }
}

void HelperPool::run(PartGroup& group) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        groups_.push_back(&group);
        ++group.unfinished;
        changed_.notify_all();
    }
    takeParts(group);
    std::unique_lock<std::mutex> guard(lock_);
    --group.unfinished;
    // Every part is taken; wait for the helpers still running one.
    changed_.wait(guard, [&] { return group.unfinished == 0; });
    // Other members may have posted groups since, so this one need not be the last in the list.
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (groups_[g] == &group) {
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(g));
            break;
        }
    }
}

void runParts(int count, const std::function<void(int)>& part) {
    if (count <= 0) return;
    HelperPool* pool = currentPool;
    if (!pool || pool->threads() == 1 || count == 1) {
        for (int n = 0; n < count; ++n) part(n);
        return;
    }
    HelperPool::PartGroup group;
    group.part = &part;
    group.count = count;
    group.failures.resize(count);
    pool->run(group);
    // Going by index makes the reported failure independent of thread timing.
    for (const std::exception_ptr& failure : group.failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

int partThreads() { return currentPool ? currentPool->threads() : 1; }

// With 4 threads, work 1000, leastWork 100 and most 50, the cap is min(50, 32) = 32 and the work
// is worth 10 parts, so 10; work 50 gives 0, raised to 1. The comparison is made in double, before
// the cast, so a huge quotient cannot overflow int.
int sharedPartCount(double work, double leastWork, int most) {
    const int threads = partThreads();
    if (threads == 1) return 1;
    const int cap = std::max(1, std::min(most, 8 * threads));
    const double worth = std::floor(work / leastWork);
    return worth < cap ? std::max(1, static_cast<int>(worth)) : cap;
}

void runWithHelpers(int threads, const std::function<void()>& work) {
    HelperPool pool(threads);
    bool finished = false;
    // Slot 0 is the calling thread's.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(pool.threads()));
    std::vector<std::thread> helpers;
    for (int t = 1; t < pool.threads(); ++t) {
        try {
            helpers.emplace_back([&pool, &finished, &failures, t] {
                try {
                    const HelperPool::Member member(pool);
                    pool.helpUntil([&] { return finished; });
                } catch (...) {
                    failures[static_cast<std::size_t>(t)] = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            break;
        } catch (...) {
            // Starting a helper can also fail for memory: the started ones end and are joined first.
            pool.update([&] { finished = true; });
            // The helpers use pool, finished and failures on this stack, and destroying a joinable
            // std::thread ends the program.
            for (std::thread& helper : helpers) helper.join();
            throw;
        }
    }
    try {
        const HelperPool::Member member(pool);
        work();
    } catch (...) {
        failures[0] = std::current_exception();
    }
    pool.update([&] { finished = true; });
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace vorn
