#include "align/fragment_pairs.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "align/fragment_chaining.hpp"
#include "align/helper_pool.hpp"
#include "base/thread_storage.hpp"
#include "geom/superposition_scoring.hpp"

namespace vorn {

namespace {

constexpr int SHORTEST_WINDOW = 5;
constexpr int LONGEST_WINDOW = 9;

struct PassSetting {
    double scoreThreshold;
    double maxJunctionDistance;
};
constexpr PassSetting PASS_SETTINGS[FRAGMENT_PASS_COUNT] = {{2.0, 4.0}, {1.6, 5.0}, {0.6, 10.0}};

// Per-residue score of an RMSD, S(r).
double residueScore(double rmsd) { return rmsdTableScore(rmsd, 1); }

// The fragment buffer and the chaining storage, kept from one run of the block passes to the next
// on each thread. Made afresh for every merge, their megabytes came from the heap between the small
// results that the merges keep, and a job of many short chains grew by that much per merge (100
// chains of a few residues took 2.5 GB).
// A start position in A of the enumeration and the block of A that holds it.
struct StartInA {
    const AlignedBlock* block;
    int position;
};

// A start position in B of the enumeration and the block of B that holds it.
struct StartInB {
    const AlignedBlock* block;
    int position;
};

constexpr int WINDOW_LENGTHS = LONGEST_WINDOW - SHORTEST_WINDOW + 1;

struct SearchStorage {
    std::vector<FragmentPair> entries;
    std::vector<StartInA> starts;  // of the gap being enumerated
    std::vector<StartInB> startsB;
    // The windows of B at each start in B, WINDOW_LENGTHS per start (length 0 where the window leaves
    // its block): every start in A is superposed against each of them.
    std::vector<GroupWindow> windowsB;
    ChainingWorkspace chaining;
    bool inUse = false;
};

// What one run of the block passes shares between its gap searches: the row views of both
// alignments (made once), the fragment buffer and the chaining storage (the thread's, or its own
// while the thread's serves another search).
struct BlockSearch {
    const MultipleAlignment& a;
    const MultipleAlignment& b;
    std::vector<GroupRow> rowsA;
    std::vector<GroupRow> rowsB;
    std::unique_ptr<SearchStorage> ownStorage;
    SearchStorage& storage;
    std::vector<FragmentPair>& entries;
    ChainingWorkspace& chaining;
    BlockPassStatistics* statistics = nullptr;

    BlockSearch(const MultipleAlignment& first, const MultipleAlignment& second)
        : a(first), b(second), storage(acquireStorage(ownStorage)), entries(storage.entries),
          chaining(storage.chaining) {
        rowsA.reserve(first.rows.size());
        for (const AlignmentRow& row : first.rows) rowsA.push_back(groupRowOf(row));
        rowsB.reserve(second.rows.size());
        for (const AlignmentRow& row : second.rows) rowsB.push_back(groupRowOf(row));
    }
    ~BlockSearch() { storage.inUse = false; }
    BlockSearch(const BlockSearch&) = delete;
    BlockSearch& operator=(const BlockSearch&) = delete;

    static SearchStorage& acquireStorage(std::unique_ptr<SearchStorage>& own) {
        SearchStorage& shared = threadStorage<SearchStorage>();
        SearchStorage& storage = shared.inUse ? *(own = std::make_unique<SearchStorage>()) : shared;
        storage.inUse = true;
        return storage;
    }
};

// Appends to the fragment buffer, which always keeps room for one more entry (the copy of N). It
// grows by whole steps, as many as it holds already: growing by one step at a time copied the
// buffer once per step, and the millions of pairs of two long helices took that many times longer.
// The pairs of one part of an enumeration, whose buffer starts empty, grow as a vector does until
// they fill a step: a whole step for each part of a few start positions was mostly never written.
void appendEntry(std::vector<FragmentPair>& entries, const FragmentPair& pair) {
    if (entries.size() + 1 >= entries.capacity() && entries.capacity() >= FRAGMENT_BUFFER_STEP) {
        const std::size_t steps = entries.capacity() / FRAGMENT_BUFFER_STEP;
        entries.reserve(entries.capacity() + (steps > 1 ? steps : 1) * FRAGMENT_BUFFER_STEP);
    }
    entries.push_back(pair);
}

// The start positions in A of the gap between previous and next (null: none), in enumeration order.
void startsInA(const MultipleAlignment& a, const FragmentPair* previous, const FragmentPair* next,
               std::vector<StartInA>& starts) {
    starts.clear();
    for (const AlignedBlock& blockA : a.blocks) {
        if (blockA.last - blockA.first + 1 < SHORTEST_WINDOW) continue;
        for (int pA = blockA.first; pA <= blockA.last - 4; ++pA) {
            if (previous && pA < previous->startA + previous->length) {
                // The jump lands on the bound and the loop step moves past it.
                pA = previous->startA + previous->length;
                continue;
            }
            if (next && next->startA < pA + 5) break;
            starts.push_back(StartInA{&blockA, pA});
        }
    }
}

// The start positions in B of the gap between previous and next (null: none), in enumeration order.
void startsInB(const MultipleAlignment& b, const FragmentPair* previous, const FragmentPair* next,
               std::vector<StartInB>& starts) {
    starts.clear();
    for (const AlignedBlock& blockB : b.blocks) {
        int lastB = blockB.last - 4;
        if (next && next->startB < lastB + 5) lastB = next->startB - 5;
        for (int pB = blockB.first; pB <= lastB; ++pB) {
            if (previous && pB < previous->startB + 5) {
                // As in A, the jump lands on the bound and the loop step moves past it.
                pB = previous->startB + 5;
                continue;
            }
            starts.push_back(StartInB{&blockB, pB});
        }
    }
}

// The windows of `count` rows at `start` for the lengths 5 to 9 that end by `last`; the others get
// length 0.
void windowsAt(const GroupRow* rows, int count, int start, int last, GroupWindow* windows) {
    for (int m = SHORTEST_WINDOW; m <= LONGEST_WINDOW; ++m) {
        GroupWindow& window = windows[m - SHORTEST_WINDOW];
        if (start + m - 1 > last) {
            window.length = 0;
            continue;
        }
        groupWindowOf(rows, count, start, m, window);
    }
}

// Starts in B taken through the lengths together, so that the superpositions of one length go to
// superposeWindowBatch together.
constexpr int B_CHUNK = 32;

// Appends to `out` the fragment pairs that start at one start position in A, in enumeration order;
// returns the number of windows superposed. The starts in B go in chunks: for each length in turn,
// every start of the chunk still open is checked against the bound and superposed if it may still
// score, then the chunk's pairs are appended start by start, length by length, as the single loop
// over starts and lengths would append them.
long long enumerateAt(const BlockSearch& search, const FragmentPassParameters& parameters, const StartInA& start,
                      std::vector<FragmentPair>& out) {
    const MultipleAlignment& b = search.b;
    const double threshold = parameters.scoreThreshold;
    const AlignedBlock& blockA = *start.block;
    const int pA = start.position;
    const std::vector<StartInB>& startsB = search.storage.startsB;
    const GroupWindow* windowsB = search.storage.windowsB.data();
    GroupWindow windowsA[WINDOW_LENGTHS];
    windowsAt(search.rowsA.data(), search.a.memberCount(), pA, blockA.last, windowsA);

    long long superpositions = 0;
    const int countB = static_cast<int>(startsB.size());
    double estimate[B_CHUNK];
    bool open[B_CHUNK];
    bool found[B_CHUNK][WINDOW_LENGTHS];
    double values[B_CHUNK][WINDOW_LENGTHS];
    Transform transforms[B_CHUNK][WINDOW_LENGTHS];
    int pending[B_CHUNK];
    double rmsds[B_CHUNK];
    Transform fitted[B_CHUNK];
    FragmentPair pair;
    for (int first = 0; first < countB; first += B_CHUNK) {
        const int n = std::min(B_CHUNK, countB - first);
        for (int i = 0; i < n; ++i) {
            estimate[i] = 0;
            open[i] = true;
            for (int l = 0; l < WINDOW_LENGTHS; ++l) found[i][l] = false;
        }
        for (int m = SHORTEST_WINDOW; m <= LONGEST_WINDOW; ++m) {
            const int l = m - SHORTEST_WINDOW;
            int count = 0;
            for (int i = 0; i < n; ++i) {
                if (!open[i]) continue;
                estimate[i] = estimate[i] * (m - 1) / m;
                if (m * residueScore(estimate[i]) < threshold) continue;
                const StartInB& startB = startsB[first + i];
                if (pA + m - 1 > blockA.last || startB.position + m - 1 > startB.block->last) {
                    open[i] = false;
                    continue;
                }
                pending[count++] = i;
            }
            superpositions += count;
            const GroupWindow* moving[B_CHUNK];
            for (int p = 0; p < count; ++p) moving[p] = &windowsB[(first + pending[p]) * WINDOW_LENGTHS + l];
            superposeWindowBatch(windowsA[l], moving, count, fitted, threshold, rmsds);
            for (int p = 0; p < count; ++p) {
                const int i = pending[p];
                const double rmsd = rmsds[p];
                // Windows lie inside blocks, so no cell is missing; never score the failure value.
                if (rmsd < 0) {
                    open[i] = false;
                    continue;
                }
                const double value = m * residueScore(rmsd);
                estimate[i] = rmsd;
                if (value < threshold) continue;
                found[i][l] = true;
                values[i][l] = value;
                transforms[i][l] = fitted[p];
            }
        }
        for (int i = 0; i < n; ++i) {
            const int pB = startsB[first + i].position;
            for (int l = 0; l < WINDOW_LENGTHS; ++l) {
                if (!found[i][l]) continue;
                const int m = l + SHORTEST_WINDOW;
                const Transform& transform = transforms[i][l];
                pair.transform = transform;
                pair.score = static_cast<float>(values[i][l]);
                pair.cumulativeScore = 0;
                pair.startA = pA;
                pair.startB = pB;
                pair.length = m;
                pair.previous = -1;
                pair.endPoint = transformApply(transform, b.centroids[pB + m - 1]);
                rotationQuaternion(transform, pair.rotation);
                appendEntry(out, pair);
            }
        }
    }
    return superpositions;
}

// Forms the windows of B at every start in B of the gap, in parts that idle threads may take.
void formWindowsOfB(BlockSearch& search, const FragmentPair* previous, const FragmentPair* next) {
    std::vector<StartInB>& starts = search.storage.startsB;
    startsInB(search.b, previous, next, starts);
    std::vector<GroupWindow>& windows = search.storage.windowsB;
    const int count = static_cast<int>(starts.size());
    windows.resize(static_cast<std::size_t>(count) * WINDOW_LENGTHS);
    const GroupRow* rows = search.rowsB.data();
    const int members = search.b.memberCount();
    const auto formRange = [&](int from, int to) {
        for (int s = from; s < to; ++s) {
            windowsAt(rows, members, starts[s].position, starts[s].block->last, &windows[s * WINDOW_LENGTHS]);
        }
    };
    const int threads = partThreads();
    if (threads == 1 || count < 64) {
        formRange(0, count);
        return;
    }
    const int partCount = std::min(count / 16, 4 * threads);
    runParts(partCount, [&](int part) {
        formRange(static_cast<int>(static_cast<long long>(count) * part / partCount),
                  static_cast<int>(static_cast<long long>(count) * (part + 1) / partCount));
    });
}

// Fills search.entries with the entries of the gap between previous and next (null: none). The start
// positions in A are enumerated in parts that idle threads may take; the parts' pairs, joined in part
// order, are the pairs of one enumeration in order.
void collectEntries(BlockSearch& search, const FragmentPassParameters& parameters, const FragmentPair* previous,
                    const FragmentPair* next) {
    std::vector<FragmentPair>& entries = search.entries;
    entries.clear();
    if (entries.capacity() < FRAGMENT_BUFFER_STEP + 1) entries.reserve(FRAGMENT_BUFFER_STEP + 1);
    if (previous) appendEntry(entries, *previous);

    std::vector<StartInA>& starts = search.storage.starts;
    startsInA(search.a, previous, next, starts);
    const int startCount = static_cast<int>(starts.size());
    if (startCount > 0) formWindowsOfB(search, previous, next);
    long long superpositions = 0;
    // Parts of 2,048 pairs of starts or more.
    const double startPairs = startCount > 0 ? static_cast<double>(startCount) * static_cast<double>(search.storage.startsB.size()) : 0;
    const int partCount = startCount > 0 ? sharedPartCount(startPairs, 2048, startCount) : 1;
    if (partCount < 2) {
        for (const StartInA& start : starts) superpositions += enumerateAt(search, parameters, start, entries);
    } else {
        // The parts' pairs live only until they are joined. Kept from one gap search to the next, every
        // part held the most pairs it ever had, and each thread's storage the sum of those.
        std::vector<std::vector<FragmentPair>> parts(partCount);
        std::vector<long long> counts(partCount, 0);
        runParts(partCount, [&](int part) {
            std::vector<FragmentPair>& out = parts[part];
            const int from = static_cast<int>(static_cast<long long>(startCount) * part / partCount);
            const int to = static_cast<int>(static_cast<long long>(startCount) * (part + 1) / partCount);
            for (int n = from; n < to; ++n) counts[part] += enumerateAt(search, parameters, starts[n], out);
        });
        std::size_t total = entries.size() + 1;
        for (int part = 0; part < partCount; ++part) total += parts[part].size();
        if (total + 1 > entries.capacity()) {
            entries.reserve((total / FRAGMENT_BUFFER_STEP + 1) * FRAGMENT_BUFFER_STEP + 1);
        }
        for (int part = 0; part < partCount; ++part) {
            entries.insert(entries.end(), parts[part].begin(), parts[part].end());
            superpositions += counts[part];
            std::vector<FragmentPair>().swap(parts[part]);
        }
    }
    if (next) appendEntry(entries, *next);
    if (search.statistics) search.statistics->superpositions += superpositions;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Searches the gap after block d (d = -1: before the first block); returns the number of blocks inserted.
int searchGap(BlockSearch& search, const PassSetting& setting, std::vector<FragmentPair>& blocks, int d,
              PredecessorSearch predecessors = PredecessorSearch::Bounded) {
    FragmentPassParameters parameters;
    parameters.scoreThreshold = setting.scoreThreshold;
    parameters.maxJunctionDistance = setting.maxJunctionDistance;
    parameters.hasPrevious = d >= 0 ? 1 : 0;
    parameters.hasNext = d < static_cast<int>(blocks.size()) - 1 ? 1 : 0;
    const FragmentPair* previous = parameters.hasPrevious ? &blocks[d] : nullptr;
    const FragmentPair* next = parameters.hasNext ? &blocks[d + 1] : nullptr;

    BlockPassStatistics* statistics = search.statistics;
    std::chrono::steady_clock::time_point start;
    if (statistics) {
        ++statistics->gapSearches;
        start = std::chrono::steady_clock::now();
    }
    collectEntries(search, parameters, previous, next);
    if (statistics) {
        statistics->enumerationSeconds += secondsSince(start);
        statistics->fragmentPairs += static_cast<long long>(search.entries.size());
        start = std::chrono::steady_clock::now();
    }
    const std::vector<FragmentPair>& entries = search.entries;
    if (entries.empty()) return 0;

    const long long fullSearches = search.chaining.fullSearches;
    int at = chainFragments(search.entries, parameters, search.a, search.b, search.chaining, predecessors);
    if (statistics) statistics->fullSearches += search.chaining.fullSearches - fullSearches;
    int inserted = 0;
    if (parameters.hasNext) {
        blocks[d + 1] = entries[at];
        at = entries[at].previous;
    }
    // Inserting each entry right after block d while walking back leaves the chain in forward order.
    while (at >= 0) {
        const FragmentPair& entry = entries[at];
        if (entry.previous < 0 && parameters.hasPrevious) {
            blocks[d] = entry;
            break;
        }
        blocks.insert(blocks.begin() + (d + 1), entry);
        ++inserted;
        at = entry.previous;
    }
    if (statistics) statistics->chainingSeconds += secondsSince(start);
    return inserted;
}

}  // namespace

FragmentPassParameters fragmentPass(int pass) {
    FragmentPassParameters parameters;
    parameters.scoreThreshold = PASS_SETTINGS[pass].scoreThreshold;
    parameters.maxJunctionDistance = PASS_SETTINGS[pass].maxJunctionDistance;
    return parameters;
}

std::vector<FragmentPair> runBlockPasses(const MultipleAlignment& a, const MultipleAlignment& b,
                                         BlockPassStatistics* statistics) {
    std::vector<FragmentPair> blocks;
    BlockSearch search(a, b);
    search.statistics = statistics;
    std::size_t mostEntries = 0;
    for (const PassSetting& setting : PASS_SETTINGS) {
        // Every gap present at the start of the pass is searched once, left to right; blocks a gap
        // search inserts are stepped over.
        int d = -1;
        while (d < static_cast<int>(blocks.size())) {
            const int inserted = searchGap(search, setting, blocks, d);
            mostEntries = std::max(mostEntries, search.entries.size());
            d = d + inserted + 1;
        }
    }
    // The listing's storage, sized by the run's longest gap, lies idle until the next run has
    // enumerated its first gap; freed, its memory takes the parts of that enumeration (15 threads on
    // 40 ldh chains peaked 9 % lower). The small storage of short chains is kept, as the rest of the
    // thread's storage is.
    if (mostEntries > static_cast<std::size_t>(FRAGMENT_BUFFER_STEP)) releaseListingStorage(search.chaining);
    return blocks;
}

std::vector<FragmentPair> runBlockPasses(const MultipleAlignment& a, const MultipleAlignment& b) {
    return runBlockPasses(a, b, nullptr);
}

std::vector<FragmentPair> gapSearchEntries(const MultipleAlignment& a, const MultipleAlignment& b,
                                           const FragmentPassParameters& parameters,
                                           const FragmentPair* previous, const FragmentPair* next,
                                           long long* superpositions) {
    BlockSearch search(a, b);
    BlockPassStatistics statistics;
    search.statistics = &statistics;
    collectEntries(search, parameters, previous, next);
    if (superpositions) *superpositions = statistics.superpositions;
    return search.entries;
}

int fragmentGapSearch(const MultipleAlignment& a, const MultipleAlignment& b, int pass,
                      std::vector<FragmentPair>& blocks, int d, PredecessorSearch search) {
    BlockSearch blockSearch(a, b);
    return searchGap(blockSearch, PASS_SETTINGS[pass], blocks, d, search);
}

bool hasFragmentWindow(const MultipleAlignment& alignment) {
    for (const AlignedBlock& block : alignment.blocks) {
        if (block.last - block.first + 1 >= SHORTEST_WINDOW) return true;
    }
    return false;
}

void rotationQuaternion(const Transform& t, double quaternion[4]) {
    const double r00 = t.m[0][0], r01 = t.m[0][1], r02 = t.m[0][2];
    const double r10 = t.m[1][0], r11 = t.m[1][1], r12 = t.m[1][2];
    const double r20 = t.m[2][0], r21 = t.m[2][1], r22 = t.m[2][2];
    double& x = quaternion[0];
    double& y = quaternion[1];
    double& z = quaternion[2];
    double& w = quaternion[3];
    if (1 + r00 + r11 + r22 > 1e-7) {
        const double s = 2 * std::sqrt(1 + r00 + r11 + r22);
        w = s / 4;
        x = (r21 - r12) / s;
        y = (r02 - r20) / s;
        z = (r10 - r01) / s;
    } else if (r00 > r11 && r00 > r22) {
        const double s = 2 * std::sqrt(1 + r00 - r11 - r22);
        x = s / 4;
        y = (r01 + r10) / s;
        z = (r02 + r20) / s;
        w = (r21 - r12) / s;
    } else if (r11 > r22) {
        const double s = 2 * std::sqrt(1 - r00 + r11 - r22);
        x = (r01 + r10) / s;
        y = s / 4;
        z = (r12 + r21) / s;
        w = (r02 - r20) / s;
    } else {
        const double s = 2 * std::sqrt(1 - r00 - r11 + r22);
        x = (r02 + r20) / s;
        y = (r12 + r21) / s;
        z = s / 4;
        w = (r10 - r01) / s;
    }
}

}  // namespace vorn
