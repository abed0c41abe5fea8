// Progressive multiple alignment: all pairwise merges, then repeated selection of the best result,
// discarding of stale results and merging of the survivors against it.
#include "align/progressive.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "align/alignment_operations.hpp"
#include "align/helper_pool.hpp"
#include "align/merge.hpp"

namespace vorn {

namespace {

// The sink the caller handed over, if any. Merges of a pass may finish on several threads, so the
// reports of finished merges are serialised.
struct ProgressReports {
    MergeProgress* sink = nullptr;  // borrowed
    std::mutex lock;

    void mergeFinished() {
        if (!sink) return;
        const std::lock_guard<std::mutex> guard(lock);
        sink->mergeFinished();
    }
};

// One merge of a pass: its inputs (borrowed for the pass) and the slot its result goes to.
struct MergeTask {
    const MultipleAlignment* first = nullptr;
    const MultipleAlignment* second = nullptr;
    int referenceFirst = 0;
    int referenceSecond = 0;
    int slot = 0;
};

// The helper threads of a pass, joined on every way out. Starting one can fail for memory as well
// (its state is allocated); then the started ones take no further task, stop helping, and are joined
// before the failure travels on to the job, as a failure of a merge does.
struct HelperThreads {
    HelperThreads(std::atomic<std::size_t>& sharedNext, std::size_t count, HelperPool& sharedPool, bool& sharedStopped)
        : next(sharedNext), taskCount(count), pool(sharedPool), stopped(sharedStopped) {}
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    ~HelperThreads() {
        if (std::uncaught_exceptions() > 0) {
            next = taskCount;
            pool.update([this] { stopped = true; });
        }
        join();
    }
    void join() {
        for (std::thread& helper : threads) {
            if (helper.joinable()) helper.join();
        }
    }

    std::atomic<std::size_t>& next;
    std::size_t taskCount;
    HelperPool& pool;
    bool& stopped;  // under the pool's lock
    std::vector<std::thread> threads;
};

std::vector<int> memberIndexes(const MultipleAlignment& alignment) {
    std::vector<int> indexes;
    indexes.reserve(alignment.members.size());
    for (const AlignedStructure* member : alignment.members) indexes.push_back(member->inputIndex);
    return indexes;
}

// Computes every task of a pass into its own slot, on up to `threads` threads that take the tasks in
// list order; a thread with no task left to start helps the merges still running (runParts). The
// tasks only read their inputs and each writes nothing but its slot, so the slots hold the same
// results for any number of threads; the shared lists are updated by the caller afterwards, in slot
// order. A failure on any thread is rethrown here once every thread has stopped, the first in thread
// order.
std::vector<MultipleAlignment> runMerges(const std::vector<MergeTask>& tasks, int slotCount, int pass,
                                         const AlignmentMergeFunction& merge, ProgressReports& progress,
                                         std::vector<ProgressiveMergeRecord>* trace, int threads) {
    std::vector<MultipleAlignment> slots(slotCount);
    // The calling thread works too, and so does every helper: one with no task left to start helps
    // the merges still running.
    const std::size_t workers = static_cast<std::size_t>(threads > 1 ? threads : 1);
    HelperPool helpers(static_cast<int>(workers));
    // A failure (an allocation that failed) stops the others taking tasks and helping; it waits in its
    // worker's place until every thread is joined and then travels on from the calling thread.
    std::vector<std::exception_ptr> failures(workers);
    std::atomic<std::size_t> next{0};
    std::size_t ended = 0;  // merges ended, under the pool's lock
    bool stopped = false;   // under the pool's lock
    auto work = [&](std::size_t worker) {
        try {
            const HelperPool::Member member(helpers);
            for (std::size_t t = next.fetch_add(1); t < tasks.size(); t = next.fetch_add(1)) {
                const MergeTask& task = tasks[t];
                try {
                    slots[task.slot] = merge(*task.first, *task.second, task.referenceFirst, task.referenceSecond);
                } catch (...) {
                    // The merge has ended all the same: the helpers must not wait for it.
                    helpers.update([&] { ++ended; });
                    throw;
                }
                progress.mergeFinished();
                helpers.update([&] { ++ended; });
            }
            helpers.helpUntil([&] { return stopped || ended >= tasks.size(); });
        } catch (...) {
            failures[worker] = std::current_exception();
            next = tasks.size();
            helpers.update([&] { stopped = true; });
        }
    };
    HelperThreads pool(next, tasks.size(), helpers, stopped);
    pool.threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) {
        // A thread the system refuses only means fewer hands: the others work through the rest.
        try {
            pool.threads.emplace_back(work, i);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    pool.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    if (trace) {
        for (const MergeTask& task : tasks) {
            trace->push_back(ProgressiveMergeRecord{pass, memberIndexes(*task.first), memberIndexes(*task.second),
                                                    task.referenceFirst, task.referenceSecond,
                                                    slots[task.slot].score});
        }
    }
    return slots;
}

bool hasMember(const MultipleAlignment& alignment, int f, int l) {
    for (const AlignedStructure* member : alignment.members) {
        if (member->inputIndex == f || member->inputIndex == l) return true;
    }
    return false;
}

// Removes every alignment holding f or l, from the last down to the first, moving the current last
// alignment into each freed place.
void discardInvolving(std::vector<MultipleAlignment>& list, int f, int l) {
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        if (!hasMember(list[i], f, l)) continue;
        if (i != static_cast<int>(list.size()) - 1) list[i] = std::move(list.back());
        list.pop_back();
    }
}

}  // namespace

MultipleAlignment alignProgressiveWith(std::vector<MultipleAlignment> working, const AlignmentMergeFunction& merge,
                                       MergeProgress* progressSink, std::vector<ProgressiveMergeRecord>* trace,
                                       int threadCount) {
    const int count = static_cast<int>(working.size());
    const int threads = threadCount > 1 ? threadCount : 1;
    ProgressReports progress;
    progress.sink = progressSink;
    if (progressSink) progressSink->started((count - 1) * (count - 1), threads);
    if (count == 0) return {};

    // Pass-1 scores by inputIndex, never changed afterwards.
    int matrixSize = count;
    for (const MultipleAlignment& alignment : working) {
        for (const AlignedStructure* member : alignment.members) {
            if (member->inputIndex >= matrixSize) matrixSize = member->inputIndex + 1;
        }
    }
    std::vector<double> pairScores(static_cast<size_t>(matrixSize) * matrixSize, 0.0);

    std::vector<MultipleAlignment> results;
    {
        std::vector<MergeTask> tasks;
        tasks.reserve(static_cast<size_t>(count) * (count - 1) / 2);
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < i; ++j) {
                tasks.push_back(MergeTask{&working[i], &working[j], 0, 0, static_cast<int>(tasks.size())});
            }
        }
        results = runMerges(tasks, static_cast<int>(tasks.size()), 1, merge, progress, trace, threads);
        for (const MergeTask& task : tasks) {
            const int i = task.first->members[0]->inputIndex;
            const int j = task.second->members[0]->inputIndex;
            pairScores[static_cast<size_t>(i) * matrixSize + j] = results[task.slot].score;
            pairScores[static_cast<size_t>(j) * matrixSize + i] = results[task.slot].score;
        }
    }

    int pass = 1;
    while (!results.empty()) {
        // The earliest of equal best scores wins.
        int best = 0;
        for (int i = 1; i < static_cast<int>(results.size()); ++i) {
            if (results[i].score > results[best].score) best = i;
        }
        MultipleAlignment selected = std::move(results[best]);
        if (best != static_cast<int>(results.size()) - 1) results[best] = std::move(results.back());
        results.pop_back();

        // The first and last members come from the two inputs of the selected merge.
        const int f = selected.members.empty() ? -1 : selected.members.front()->inputIndex;
        const int l = selected.members.empty() ? -1 : selected.members.back()->inputIndex;
        discardInvolving(results, f, l);
        discardInvolving(working, f, l);

        ++pass;
        if (progressSink) progressSink->passStarted(pass);

        std::vector<MergeTask> tasks;
        tasks.reserve(working.size());
        for (int x = static_cast<int>(working.size()) - 1; x >= 0; --x) {
            const MultipleAlignment& other = working[x];
            double bestScore = 0.0;
            int o = 0;
            int m = 0;
            for (int io = 0; io < other.memberCount(); ++io) {
                for (int im = 0; im < selected.memberCount(); ++im) {
                    const double value = pairScores[static_cast<size_t>(other.members[io]->inputIndex) * matrixSize +
                                                    selected.members[im]->inputIndex];
                    if (value > bestScore) {
                        bestScore = value;
                        o = io;
                        m = im;
                    }
                }
            }
            // Slots follow the working list, so the new results keep its order.
            tasks.push_back(MergeTask{&other, &selected, o, m, x});
        }
        std::vector<MultipleAlignment> slots =
            runMerges(tasks, static_cast<int>(working.size()), pass, merge, progress, trace, threads);
        for (MultipleAlignment& result : slots) results.push_back(std::move(result));
        working.push_back(std::move(selected));
    }
    return std::move(working.front());
}

MultipleAlignment alignProgressive(const std::vector<PdbChain*>& chains, MergeProgress* progress,
                                   std::vector<std::unique_ptr<AlignedStructure>>& structures, int threadCount) {
    structures.clear();
    structures.reserve(chains.size());
    std::vector<MultipleAlignment> working;
    working.reserve(chains.size());
    for (int i = 0; i < static_cast<int>(chains.size()); ++i) {
        structures.push_back(std::make_unique<AlignedStructure>(alignedStructureCreate(*chains[i], i)));
        working.push_back(alignmentFromStructure(*structures.back()));
    }
    return alignProgressiveWith(std::move(working), alignmentMerge, progress, nullptr, threadCount);
}

}  // namespace vorn
