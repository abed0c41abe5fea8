/*
 * Chains fragment pairs by dynamic programming. Entries are handled in ascending startA; a
 * predecessor must end in A before the entry starts, so its value is final by the time it is
 * looked up. For each entry a search raises a running link value, then settle adds the entry's own
 * score and makes the entry available to later ones. The three predecessor searches share this
 * loop body, the link tests and the workspace, whose contents from an earlier call are reset or
 * overwritten. Following previous from the returned index gives the chain backwards.
 */
#include "align/fragment_chaining.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "align/bounded_search.hpp"
#include "align/chaining_links.hpp"
#include "align/predecessor_octree.hpp"

namespace vorn {

namespace {

// Start value of an entry that may not begin a chain. Being negative, it also marks the entry as
// unreachable unless a predecessor raises it.
constexpr float NO_START_VALUE = -5000;

template <PredecessorSearch SEARCH>
int chainWith(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
              const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace) {
    const int count = static_cast<int>(entries.size());
    if (count == 0) return -1;
    constexpr bool INDEXED = SEARCH != PredecessorSearch::BruteForce;
    // The most a link can add to a candidate's cumulativeScore: zero junction distance and the
    // smallest bend, 4 - ln((1 - cos 0.1) / 2), about 9.99. Candidates too low even with this are
    // dropped before the costly tests.
    const double largestLink = LINK_BASE - std::log((1 - std::cos(SMALLEST_BEND_ANGLE)) / 2);
    // The junction is the mean of two distances, so it exceeds the limit as soon as one of them is
    // above twice that limit. With a limit of 4, an end point more than 8 away from q cannot pass.
    const double queryRadius = 2 * parameters.maxJunctionDistance;
    const std::vector<Vec3>& centroidsB = b.centroids;
    const int positionsB = b.positionCount;

    OctreePool& pool = workspace.pool;
    // Roots are found by position number, so allocation has to restart at node 0.
    pool.releaseAll();
    std::vector<CandidateKey>& keys = workspace.keys;
    // The keys only grow. Those left from an earlier gap are harmless because a key is rewritten
    // before its entry is indexed.
    if (keys.size() < static_cast<size_t>(count)) {
        // To the size the gap needs: growing as a vector does would double what the longest gap held.
        keys.reserve(count);
        keys.resize(count);
    }
    if constexpr (INDEXED) {
        Vec3 low, high;
        bool any = false;
        const bool everyPosition = a.memberCount() > 1;
        // The box encloses A's centroids because end points are B's centroids carried onto A by
        // each fragment's transform. With a single row, positions without a residue are left out.
        for (int p = 0; p < a.positionCount; ++p) {
            if (!everyPosition && !a.rows[0].cells[p].present) continue;
            const Vec3& c = a.centroids[p];
            if (!any) {
                low = high = c;
                any = true;
                continue;
            }
            low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
            high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
        }
        const Vec3 center = middle(low, high);
        // Roots are nodes 0 .. positionsB - 1.
        pool.rootBox = OctreeBox{low, high};
        for (int p = 0; p < positionsB; ++p) pool[pool.allocate()].center = center;
    } else {
        workspace.endingAt.resize(positionsB);
        // Clearing the inner lists drops the indices of the previous gap but keeps their capacity.
        for (std::vector<int>& list : workspace.endingAt) list.clear();
    }

    // The result points into entries, keys and the order tables, so none of these may be
    // reallocated while it is in use.
    auto testsFor = [&](int i) {
        const FragmentPair& entry = entries[i];
        const int s = entry.startB;
        return LinkTests{&entries, &keys, &parameters, &entry, &a.orderTable[entry.startA], &b.orderTable[s],
                         centroidsB[s], transformApply(entry.transform, centroidsB[s])};
    };
    auto startOf = [&](int i) {
        if (!parameters.hasPrevious) return 0.0f;
        // Entry 0 is the block before the gap. Starting it at its total without its own score lets
        // settle restore that total, and the other entries must link back to it directly or
        // through others.
        return i == 0 ? entries[0].cumulativeScore - entries[0].score : NO_START_VALUE;
    };

    int best = 0;
    // Records the value found for entry i and, for Octree and BruteForce, indexes it (the Bounded search
    // indexes what it is told is settled).
    auto settle = [&](int i, const RunningLink& running) {
        FragmentPair& entry = entries[i];
        entry.previous = running.previous;
        // A negative value leaves the entry unindexed, so no later entry can link to it, and its
        // own score is not added.
        if (running.value < 0) {
            entry.cumulativeScore = running.value;
            return;
        }
        entry.cumulativeScore = static_cast<float>(static_cast<double>(entry.score) + running.value);
        // The strict comparison keeps the earliest of equal entries.
        if (entry.cumulativeScore > entries[best].cumulativeScore) best = i;
        const int end = entry.startB + entry.length - 1;
        CandidateKey& key = keys[i];
        std::copy(entry.rotation, entry.rotation + 4, key.rotation);
        key.cumulativeScore = entry.cumulativeScore;
        // Ends are inclusive: start 20 with length 5 ends at 24, so a successor may start at 25.
        key.endA = entry.startA + entry.length - 1;
        key.endB = end;
        if constexpr (SEARCH == PredecessorSearch::Octree) {
            octreeInsert(pool, end, i, entries);
        } else if constexpr (SEARCH == PredecessorSearch::BruteForce) {
            workspace.endingAt[end].push_back(i);
        }
    };

    // Every candidate in the order of the octrees (Octree), or of insertion (BruteForce).
    auto searchInOrder = [&](int i, RunningLink& running) {
        const LinkTests tests = testsFor(i);
        if constexpr (INDEXED) {
            searchEveryCandidate(pool, tests, centroidsB, largestLink, queryRadius, running);
        } else {
            const FragmentPair& entry = entries[i];
            // Fragments have at least five positions, so none ends before position 4.
            for (int c = 4; c < entry.startB; ++c) {
                const std::vector<int>& ending = workspace.endingAt[c];
                if (ending.empty()) continue;
                const Vec3 q = transformApply(entry.transform, centroidsB[c]);
                for (const int k : ending) examineInOrder(tests, largestLink, k, q, running);
            }
        }
    };

    if constexpr (SEARCH == PredecessorSearch::Bounded) {
        if (!workspace.bounded) workspace.bounded = std::make_unique<BoundedScratch>();
        BoundedSearch search(workspace, entries, parameters, b, largestLink);
        // Past its bound the listing gives up, and the octrees are searched under bounds on the scores.
        // The candidate lists index their pairs with an int.
        const std::size_t pairLimit = std::min<std::size_t>(
            std::max(workspace.candidatePairLimit, workspace.candidatePairsPerEntry * entries.size()), std::numeric_limits<int>::max());
        if (search.listCandidates(testsFor, pairLimit)) {
            for (int i = 0; i < count; ++i) {
                RunningLink running;
                running.value = startOf(i);
                search.search(i, testsFor(i), running);
                settle(i, running);
                if (running.value >= 0) search.markIndexed(i);
            }
        } else {
            search.startSearchByScore();
            // Runs of entries none of which can precede a later one of the run: each ends in A at or after the
            // start of every later one. (Entries come by ascending startA and are five positions or more
            // long, so that a run holds those of about five starts.)
            for (int first = 0; first < count;) {
                int last = first + 1;
                int lowestEnd = entries[first].startA + entries[first].length - 1;
                // With length 5 and starts 10, 12, 14 and 15, the lowest end is 14: the first
                // three form a run, and 15 opens the next because the first entry could precede
                // it.
                while (last < count && entries[last].startA <= lowestEnd) {
                    lowestEnd = std::min(lowestEnd, entries[last].startA + entries[last].length - 1);
                    ++last;
                }
                // One call can serve the whole run before any of it is settled, since its members
                // cannot be each other's predecessors.
                search.findNearBest(first, last, testsFor, startOf);
                for (int i = first; i < last; ++i) {
                    RunningLink running;
                    running.value = startOf(i);
                    search.searchNearBest(i, testsFor(i), running);
                    settle(i, running);
                    if (running.value >= 0) search.indexedByScore(i);
                }
                first = last;
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            RunningLink running;
            running.value = startOf(i);
            searchInOrder(i, running);
            settle(i, running);
        }
    }
    // With a following block the chain has to end at that block, the last entry, even if another
    // scores higher.
    return parameters.hasNext ? count - 1 : best;
}

}  // namespace

void releaseListingStorage(ChainingWorkspace& workspace) { workspace.bounded.reset(); }

// Defined here because the header only declares BoundedScratch, and destroying the unique_ptr
// needs the complete type.
ChainingWorkspace::ChainingWorkspace() = default;
ChainingWorkspace::~ChainingWorkspace() = default;

int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace,
                   PredecessorSearch search) {
    switch (search) {
        case PredecessorSearch::BruteForce:
            return chainWith<PredecessorSearch::BruteForce>(entries, parameters, a, b, workspace);
        case PredecessorSearch::Octree:
            return chainWith<PredecessorSearch::Octree>(entries, parameters, a, b, workspace);
        case PredecessorSearch::Bounded:
            break;
    }
    return chainWith<PredecessorSearch::Bounded>(entries, parameters, a, b, workspace);
}

int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b) {
    // This storage lasts for one call; callers with many gaps save allocations by passing their
    // own.
    ChainingWorkspace workspace;
    return chainFragments(entries, parameters, a, b, workspace);
}

}  // namespace vorn
