// The guide-tree schedule: estimates of every pair, weighted average linkage, and the merges along the tree on
// several threads, each merge started as soon as both its inputs exist.
#include "align/guide_tree_schedule.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "align/alignment_operations.hpp"
#include "align/helper_pool.hpp"
#include "align/merge.hpp"
#include "align/pair_estimate.hpp"

namespace vorn {

namespace {

// Reports to the caller's sink, when there is one, one call at a time.
struct StageReports {
    MergeProgress* sink = nullptr;  // borrowed
    std::mutex lock;

    void stage(std::string_view text, long long total, int threads) {
        if (!sink) return;
        const int shownTotal = static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
        sink->stageStarted(text, shownTotal, threads);
    }
    void advance(int steps) {
        if (!sink) return;
        const std::lock_guard<std::mutex> guard(lock);
        sink->stepsFinished(steps);
    }
};

inline float lowerEntry(const std::vector<float>& matrix, int count, int i, int j) {
    return i > j ? matrix[static_cast<std::size_t>(i) * count + j] : matrix[static_cast<std::size_t>(j) * count + i];
}

// Working values of the linkage live in the upper triangle: entry (min, max).
inline float& linkEntry(std::vector<float>& matrix, int count, int i, int j) {
    return i < j ? matrix[static_cast<std::size_t>(i) * count + j] : matrix[static_cast<std::size_t>(j) * count + i];
}

// True when (value, pair i-j) should be preferred to (bestValue, pair p-q): a higher value, or the
// same value and a pair lower in (lower index, higher index) order.
inline bool preferred(float value, int i, int j, float bestValue, int p, int q) {
    if (value != bestValue) return value > bestValue;
    return std::pair(std::min(i, j), std::max(i, j)) < std::pair(std::min(p, q), std::max(p, q));
}

// The reference members of a merge: the pair of members, one from each side, of highest similarity,
// scanning the first side's members in order and for each the second's, from 0.0 and taking only
// strictly higher values ((0, 0) when none is above 0).
std::pair<int, int> referenceMembers(const MultipleAlignment& first, const MultipleAlignment& second,
                                     const std::vector<float>& similarity, int count) {
    double bestScore = 0.0;
    std::pair<int, int> best{0, 0};
    for (int io = 0; io < first.memberCount(); ++io) {
        for (int im = 0; im < second.memberCount(); ++im) {
            const double value =
                lowerEntry(similarity, count, first.members[io]->inputIndex, second.members[im]->inputIndex);
            if (value > bestScore) {
                bestScore = value;
                best = {io, im};
            }
        }
    }
    return best;
}

std::vector<int> memberIndexes(const MultipleAlignment& alignment) {
    std::vector<int> indexes;
    indexes.reserve(alignment.members.size());
    for (const AlignedStructure* member : alignment.members) indexes.push_back(member->inputIndex);
    return indexes;
}

// The worker threads of the merges, joined on every way out. Starting one can fail for memory as
// well (its state is allocated); then the started ones take no further merge, stop helping, and are
// joined before the failure travels on, as a failure of a merge does.
struct TreeWorkers {
    TreeWorkers(HelperPool& sharedPool, bool& sharedFailed) : pool(sharedPool), failed(sharedFailed) {}
    TreeWorkers(const TreeWorkers&) = delete;
    TreeWorkers& operator=(const TreeWorkers&) = delete;
    ~TreeWorkers() {
        if (std::uncaught_exceptions() > 0) pool.update([this] { failed = true; });
        join();
    }
    void join() {
        for (std::thread& worker : threads) {
            if (worker.joinable()) worker.join();
        }
    }

    HelperPool& pool;
    bool& failed;  // under the pool's lock
    std::vector<std::thread> threads;
};

// The merges of the joins on up to `threads` threads, all members of one helper pool. A join is ready
// once both its inputs exist; of the ready joins the one over most chains starts first (then the
// earliest), so that the long chain of merges up to the root starts early. A thread that finds no
// ready join helps the merges still running (their block passes split their work into parts), which
// near the root, where the merges must run one after another, is most of the threads. Each merge reads
// only its two inputs, which nothing else touches, and its parts are joined in a fixed order, so the
// results depend neither on the order nor on the thread count.
MultipleAlignment mergeAlongTree(std::vector<MultipleAlignment> working, const std::vector<float>& similarity,
                                 const std::vector<GuideTreeJoinStep>& joins, const AlignmentMergeFunction& merge,
                                 std::vector<ProgressiveMergeRecord>* trace, int threads, StageReports& reports) {
    const int count = static_cast<int>(working.size());
    const int joinCount = static_cast<int>(joins.size());
    std::vector<MultipleAlignment> nodes(static_cast<std::size_t>(count) + joinCount);
    for (int i = 0; i < count; ++i) nodes[i] = std::move(working[i]);
    std::vector<int> parent(nodes.size(), -1);
    std::vector<int> size(nodes.size(), 1);
    std::vector<int> waiting(joinCount, 2);
    std::vector<int> ready;
    for (int k = 0; k < joinCount; ++k) {
        const int node = count + k;
        parent[joins[k].first] = k;
        parent[joins[k].second] = k;
        size[node] = size[joins[k].first] + size[joins[k].second];
        for (const int child : {joins[k].first, joins[k].second}) {
            if (child < count) --waiting[k];
        }
        if (waiting[k] == 0) ready.push_back(k);
    }
    std::vector<ProgressiveMergeRecord> records(trace ? joinCount : 0);

    const int workers = std::max(1, std::min(threads, joinCount));
    HelperPool pool(workers);
    // Under the pool's lock: `ready`, `waiting`, `nodes` of finished joins, and these.
    int ended = 0;
    bool failed = false;
    std::vector<std::exception_ptr> failures(workers);
    auto work = [&](int worker) {
        try {
            const HelperPool::Member member(pool);
            for (;;) {
                pool.helpUntil([&] { return failed || ended == joinCount || !ready.empty(); });
                int k = -1;
                bool finished = false;
                pool.update([&] {
                    if (failed || ended == joinCount) {
                        finished = true;
                        return;
                    }
                    if (ready.empty()) return;  // another thread took it first
                    auto pick = ready.begin();
                    for (auto it = ready.begin(); it != ready.end(); ++it) {
                        const int a = count + *it;
                        const int b = count + *pick;
                        if (size[a] > size[b] || (size[a] == size[b] && *it < *pick)) pick = it;
                    }
                    k = *pick;
                    ready.erase(pick);
                });
                if (finished) return;
                if (k < 0) continue;

                const MultipleAlignment& first = nodes[joins[k].first];
                const MultipleAlignment& second = nodes[joins[k].second];
                const auto [o, m] = referenceMembers(first, second, similarity, count);
                MultipleAlignment result = merge(first, second, o, m);
                if (trace) {
                    records[k] = ProgressiveMergeRecord{0, memberIndexes(first), memberIndexes(second), o, m,
                                                        result.score};
                }
                reports.advance(1);
                pool.update([&] {
                    nodes[count + k] = std::move(result);
                    nodes[joins[k].first] = MultipleAlignment{};
                    nodes[joins[k].second] = MultipleAlignment{};
                    ++ended;
                    const int up = parent[count + k];
                    if (up >= 0 && --waiting[up] == 0) ready.push_back(up);
                });
            }
        } catch (...) {
            failures[worker] = std::current_exception();
            pool.update([&] { failed = true; });
        }
    };
    {
        TreeWorkers others(pool, failed);
        others.threads.reserve(workers - 1);
        for (int t = 1; t < workers; ++t) {
            // A thread the system refuses only means fewer hands.
            try {
                others.threads.emplace_back(work, t);
            } catch (const std::system_error&) {
                break;
            }
        }
        work(0);
        others.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    if (trace) trace->insert(trace->end(), records.begin(), records.end());
    return std::move(nodes.back());
}

}  // namespace

std::vector<GuideTreeJoinStep> averageLinkageJoins(std::vector<float>& similarity, int count) {
    std::vector<GuideTreeJoinStep> joins;
    if (count < 2) return joins;
    joins.reserve(count - 1);
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) linkEntry(similarity, count, i, j) = lowerEntry(similarity, count, j, i);
    }
    // Clusters are named by their lowest chain index; each remembers its node and its best partner
    // (highest value, then lowest index).
    std::vector<int> active(count);
    std::vector<int> node(count);
    std::vector<int> partner(count, -1);
    for (int i = 0; i < count; ++i) {
        active[i] = i;
        node[i] = i;
    }
    auto findPartner = [&](int i) {
        int best = -1;
        for (const int j : active) {
            if (j == i) continue;
            if (best < 0 || preferred(linkEntry(similarity, count, i, j), i, j, linkEntry(similarity, count, i, best),
                                      i, best)) {
                best = j;
            }
        }
        partner[i] = best;
    };
    for (const int i : active) findPartner(i);

    for (int step = 0; step + 1 < count; ++step) {
        int a = -1;
        for (const int i : active) {
            if (a < 0 || preferred(linkEntry(similarity, count, i, partner[i]), i, partner[i],
                                   linkEntry(similarity, count, a, partner[a]), a, partner[a])) {
                a = i;
            }
        }
        int b = partner[a];
        if (b < a) std::swap(a, b);
        joins.push_back(GuideTreeJoinStep{node[a], node[b]});
        node[a] = count + step;

        // The joined cluster's value is the plain mean of its two sides' values, each side weighing half
        // whatever its size: a family set often holds dozens of near-copies of one protein, which
        // weighted by their count would pull every join towards themselves.
        active.erase(std::find(active.begin(), active.end(), b));
        for (const int k : active) {
            if (k == a) continue;
            const double value =
                0.5 * (static_cast<double>(linkEntry(similarity, count, a, k)) + linkEntry(similarity, count, b, k));
            linkEntry(similarity, count, a, k) = static_cast<float>(value);
        }
        // Only the joined cluster's values changed: a cluster whose partner was not a side of the join
        // keeps it unless the joined cluster is now preferred.
        for (const int k : active) {
            if (k == a) continue;
            if (partner[k] == a || partner[k] == b) {
                findPartner(k);
            } else if (preferred(linkEntry(similarity, count, k, a), k, a, linkEntry(similarity, count, k, partner[k]),
                                 k, partner[k])) {
                partner[k] = a;
            }
        }
        if (active.size() > 1) findPartner(a);
    }
    return joins;
}

MultipleAlignment alignGuideTreeWith(std::vector<MultipleAlignment> working, std::vector<float> similarity,
                                     const AlignmentMergeFunction& merge, std::vector<ProgressiveMergeRecord>* trace,
                                     int threadCount) {
    if (working.empty()) return {};
    const int count = static_cast<int>(working.size());
    const std::vector<GuideTreeJoinStep> joins = averageLinkageJoins(similarity, count);
    StageReports reports;
    return mergeAlongTree(std::move(working), similarity, joins, merge, trace, std::max(threadCount, 1), reports);
}

MultipleAlignment alignGuideTree(const std::vector<PdbChain*>& chains, MergeProgress* progress,
                                 std::vector<std::unique_ptr<AlignedStructure>>& structures, int threadCount) {
    const int count = static_cast<int>(chains.size());
    const int threads = std::max(threadCount, 1);
    structures.clear();
    structures.reserve(count);
    std::vector<MultipleAlignment> working;
    working.reserve(count);
    std::vector<EstimateProfile> profiles;
    profiles.reserve(count);
    for (int i = 0; i < count; ++i) {
        structures.push_back(std::make_unique<AlignedStructure>(alignedStructureCreate(*chains[i], i)));
        working.push_back(alignmentFromStructure(*structures.back()));
        profiles.push_back(estimateProfileCreate(*structures.back()));
    }

    StageReports reports;
    reports.sink = progress;
    reports.stage("Estimating, ", static_cast<long long>(count) * (count - 1) / 2, threads);
    std::vector<float> similarity;
    long long shown = 0;
    estimateAllPairs(profiles, similarity, threads, [&reports, &shown](long long done) {
        reports.advance(static_cast<int>(done - shown));
        shown = done;
    });
    profiles.clear();
    profiles.shrink_to_fit();

    reports.stage("Merging, ", count > 0 ? count - 1 : 0, threads);
    if (count == 0) return {};
    const std::vector<GuideTreeJoinStep> joins = averageLinkageJoins(similarity, count);
    return mergeAlongTree(std::move(working), similarity, joins, alignmentMerge, nullptr, threads, reports);
}

}  // namespace vorn
