// Threads that, having no merge of their own left to start, help the merges still running: a merge
// splits its independent work into parts, and whoever is idle takes the next part.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace vorn {

// The threads of one pass of merges. Each thread that works for the pool joins it (HelperPool::Member)
// for as long as it does; runParts on such a thread lets the pool's idle members take parts.
class HelperPool {
public:
    explicit HelperPool(int threads) : threads_(threads > 1 ? threads : 1) {}
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    // Makes the pool the current thread's while it lives.
    class Member {
    public:
        explicit Member(HelperPool& pool);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

    private:
        HelperPool* previous_;
    };

    int threads() const { return threads_; }

    // Takes parts of the running merges until `done()` holds. `done` is read under the pool's lock;
    // change what it reads only through update(). Call it on a member thread that has nothing of its
    // own left to start.
    void helpUntil(const std::function<bool()>& done);
    // Runs `change` under the pool's lock, then wakes the helpers to read `done` again.
    void update(const std::function<void()>& change);

    struct PartGroup;

private:
    friend void runParts(int count, const std::function<void(int)>& part);
    void run(PartGroup& group);
    static void takeParts(PartGroup& group);

    const int threads_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PartGroup*> groups_;  // posted and not yet all taken
};

// Runs part(0) .. part(count - 1), on the calling thread and on idle members of its pool (in no
// particular order, some at the same time), and returns when all have ended. Parts must be independent
// of each other and write only their own results. Off a pool the parts run here, in order. A part that
// throws does not stop the others; once all have ended, the failure of the lowest part is rethrown.
void runParts(int count, const std::function<void(int)>& part);

// How many threads may run parts of one call of runParts at once: 1 off a pool.
int partThreads();

// How many parts to cut `work` into for runParts: no more than `most`, nor 8 per thread of the pool, nor
// so many that a part holds less than `leastWork`, which repays waking a thread for it; 1 off a pool.
int sharedPartCount(double work, double leastWork, int most);

// Runs `work` on the calling thread as a member of a pool of `threads` threads whose other members
// only help (for benchmarks and tests of one merge). A failure of `work` is rethrown once the helpers
// have stopped.
void runWithHelpers(int threads, const std::function<void()>& work);

}  // namespace vorn
