/*
 * Finds the best predecessor of each fragment pair by examining only the candidates whose link
 * values lie near the highest. Candidates come either from lists made beforehand with the help of
 * ReachGrid, which search reads, or from the octrees, which findNearBest scans for a run of
 * entries before searchNearBest takes each in turn. Both routes cut their candidates down with
 * chooseAboveCut and end in examineOrSearchAll, which replays the order of the full search or
 * falls back to it. They share the scratch storage and the octrees, so an entry has to be recorded
 * as indexed before later entries are searched.
 */
#include "align/bounded_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

void sortByKey(const std::vector<std::uint64_t>& keys, std::vector<int>& sorted) {
    const std::size_t count = keys.size();
    sorted.resize(count);
    for (std::size_t i = 0; i < count; ++i) sorted[i] = static_cast<int>(i);
    // Held only while the sort runs.
    std::vector<int> swap(count);
    // Least significant digit first; each pass keeps the order of equal digits, so that equal keys keep
    // the order of their indexes. A digit that every key shares needs no pass.
    constexpr int DIGIT_BITS = 11;
    // Digits of 11 bits cover a 64-bit key in six passes, at shifts 0, 11, 22, 33, 44 and 55; the
    // last one sees only the top 9 bits.
    constexpr std::uint64_t DIGITS = std::uint64_t{1} << DIGIT_BITS;
    std::vector<std::size_t> first(DIGITS);
    for (int shift = 0; shift < 64; shift += DIGIT_BITS) {
        auto digit = [shift](std::uint64_t key) { return static_cast<std::size_t>((key >> shift) & (DIGITS - 1)); };
        std::fill(first.begin(), first.end(), 0);
        for (const std::uint64_t key : keys) ++first[digit(key)];
        // The test for no keys comes first because keys[0] does not exist then.
        if (count == 0 || first[digit(keys[0])] == count) continue;
        std::size_t total = 0;
        // Turns the counts into the first output slot of each digit: counts 2, 0, 3 become 0, 2,
        // 2.
        for (std::size_t& start : first) {
            const std::size_t size = start;
            start = total;
            total += size;
        }
        // Reading `sorted` from front to back while each slot advances is what keeps equal digits
        // in their earlier order; the passes before this one would be undone otherwise.
        for (const int i : sorted) swap[first[digit(keys[i])]++] = i;
        sorted.swap(swap);
    }
}

// Needs count of at least 1, since the box starts from items[0], and items in ascending order,
// since each cell's list takes its order from them and the listing stops at the first block that
// starts at or after its own entry. Storage of an earlier build is reused and overwritten.
void ReachGrid::build(const std::vector<FragmentPair>& entries, const int* items, int count) {
    Vec3 low = entries[items[0]].endPoint, high = low;
    for (int n = 1; n < count; ++n) {
        const Vec3& p = entries[items[n]].endPoint;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    origin_ = {low.x - reach_, low.y - reach_, low.z - reach_};
    const double widest = std::max({high.x - low.x, high.y - low.y, high.z - low.z}) + 2 * reach_;
    // Cells no smaller than would make the grid much larger than its lists.
    const double volume = (high.x - low.x + 2 * reach_) * (high.y - low.y + 2 * reach_) * (high.z - low.z + 2 * reach_);
    const double fitting = std::cbrt(volume / (CELLS_PER_ITEM * count + 8));
    // The largest of three lower bounds wins. One item with a reach of 6 has a padded box 12 wide:
    // 12 / 48 is 0.25 and the cube root of 1728 / 10 is about 5.57, so the cell is 5.57 wide and
    // each axis gets int(2.15) + 1 = 3 cells.
    cell_ = std::max({SMALLEST_CELL, widest / MOST_CELLS, fitting});
    inverse_ = 1 / cell_;
    nx_ = static_cast<int>((high.x - low.x + 2 * reach_) / cell_) + 1;
    ny_ = static_cast<int>((high.y - low.y + 2 * reach_) / cell_) + 1;
    nz_ = static_cast<int>((high.z - low.z + 2 * reach_) / cell_) + 1;
    const std::size_t cells = static_cast<std::size_t>(nx_) * ny_ * nz_;
    std::vector<int>& listed = scratch_.cellCount;
    listed.assign(cells, 0);
    // The cells of every entry, found once for the count and the fill.
    std::vector<int>& near = scratch_.itemCells;
    near.clear();
    for (int n = 0; n < count; ++n) {
        forCellsNear(entries[items[n]].endPoint, [&](int cell) { near.push_back(cell); });
        // Ends the item's list of cells, so that the fill below knows where the next item begins.
        near.push_back(-1);
    }
    for (const int cell : near) {
        if (cell >= 0) ++listed[cell];
    }
    std::vector<int>& first = scratch_.cellFirst;
    first.resize(cells + 1);
    first[0] = 0;
    // Blocks are rounded up to whole groups of four: a cell with 5 entries gets 2 blocks, and an
    // empty cell gets none.
    for (std::size_t cell = 0; cell < cells; ++cell) first[cell + 1] = first[cell] + (listed[cell] + 3) / 4;
    // Lanes left over hold an entry after every query's and a rotation no query comes near.
    GridBlock unused{};
    for (int lane = 0; lane < 4; ++lane) {
        unused.entry[lane] = std::numeric_limits<int>::max();
        unused.endA[lane] = std::numeric_limits<int>::max();
        unused.local[lane] = 0;
    }
    std::vector<GridBlock>& blocks = scratch_.cellBlocks;
    blocks.assign(first.back(), unused);
    // From here on the counts serve as the fill position of each cell.
    std::fill(listed.begin(), listed.end(), 0);
    std::vector<float>& transforms = scratch_.transforms;
    transforms.resize(12 * static_cast<std::size_t>(count));
    const int* cellOf = near.data();
    for (int n = 0; n < count; ++n) {
        const FragmentPair& entry = entries[items[n]];
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) transforms[12 * n + 4 * row + column] = static_cast<float>(entry.transform.m[row][column]);
        }
        const float x = static_cast<float>(entry.endPoint.x), y = static_cast<float>(entry.endPoint.y),
                    z = static_cast<float>(entry.endPoint.z);
        std::int16_t rotation[4];
        for (int j = 0; j < 4; ++j) rotation[j] = rotationFixed(entry.rotation[j]);
        const int endA = entry.startA + entry.length - 1;
        for (; *cellOf >= 0; ++cellOf) {
            const int cell = *cellOf;
            // Entry number 5 of a cell, counted from 0, goes to lane 1 of its second block.
            const int slot = listed[cell]++;
            GridBlock& block = blocks[first[cell] + slot / 4];
            const int lane = slot % 4;
            block.x[lane] = x;
            block.y[lane] = y;
            block.z[lane] = z;
            // Components lie in pairs, 0 with 1 and 2 with 3, because the listing multiplies and
            // adds neighbouring 16-bit values to form the dot product of the rotations.
            block.turnLow[2 * lane] = rotation[0];
            block.turnLow[2 * lane + 1] = rotation[1];
            block.turnHigh[2 * lane] = rotation[2];
            block.turnHigh[2 * lane + 1] = rotation[3];
            block.endA[lane] = endA;
            block.entry[lane] = items[n];
            // The place in `items`, not the entry's index: the transforms above are stored by that
            // place, 12 floats each.
            block.local[lane] = n;
        }
        // Steps over the -1 that ended this item's cells.
        ++cellOf;
    }
}

// The octrees of the positions must have their root box and centers already, as the ranges' roots
// copy them. Call this before the first indexedByScore, since it empties the ranges' octrees and
// resets the prefix maxima.
void BoundedSearch::startSearchByScore() {
    // Entries go into the octrees as they are settled (indexedByScore).
    scratch_.unindexed.clear();
    const int positions = b_.positionCount;
    prefix_.reset(scratch_.prefixHighest, positions);
    // Rounded up, so the last range may be short but is never empty: 20 positions give the ranges
    // 0..7, 8..15 and 16..19.
    const int ranges = (positions + RANGE_POSITIONS - 1) / RANGE_POSITIONS;
    scratch_.rangeRoots.resize(ranges);
    scratch_.rangeCenters.resize(ranges);
    scratch_.rangeRadii.resize(ranges);
    scratch_.rangePending.clear();
    // A pool per thread that fills the ranges' octrees (what they hold does not depend on which pool
    // holds them).
    std::vector<OctreePool>& pools = scratch_.rangePools;
    pools.resize(std::max(1, std::min(ranges, partThreads())));
    for (OctreePool& pool : pools) pool.releaseAll();
    const OctreePool& positionPool = workspace_.pool;
    for (int range = 0; range < ranges; ++range) {
        const int first = range * RANGE_POSITIONS, last = std::min(positions, first + RANGE_POSITIONS);
        Vec3 sum{};
        for (int c = first; c < last; ++c) sum = sum + b_.centroids[c];
        const Vec3 center = (1.0 / (last - first)) * sum;
        double radius = 0;
        // Together with the center this bounds the whole range: rangeMayHold widens its query by
        // the radius, so that one lookup stands for every position of the range.
        for (int c = first; c < last; ++c) radius = std::max(radius, distance(b_.centroids[c], center));
        scratch_.rangeCenters[range] = center;
        scratch_.rangeRadii[range] = radius;
        // The box of every root, that of the positions' roots.
        OctreePool& pool = pools[range % pools.size()];
        // Range r goes to pool r modulo the pool count; fillRanges and rangePool use the same rule
        // and have to change with it.
        const int root = pool.allocate();
        pool.rootBox = positionPool.rootBox;
        pool[root].center = positionPool[0].center;
        scratch_.rangeRoots[range] = root;
    }
}

void BoundedSearch::fillRanges() {
    std::vector<int>& pending = scratch_.rangePending;
    std::vector<OctreePool>& pools = scratch_.rangePools;
    const int poolCount = static_cast<int>(pools.size());
    // Every part reads the whole pending list but inserts only into its own pool, so no two
    // threads write to the same octree and no lock is needed. Each octree receives its entries in
    // the order they were indexed.
    auto fillPool = [&](int p) {
        for (const int k : pending) {
            const int range = endOf(entries_[k]) / RANGE_POSITIONS;
            if (range % poolCount == p) octreeInsert(pools[p], scratch_.rangeRoots[range], k, entries_);
        }
    };
    // A few entries are inserted here rather than waking the other threads for them.
    constexpr std::size_t SHARED_ENTRIES = 256;
    if (pending.size() < SHARED_ENTRIES) {
        for (int p = 0; p < poolCount; ++p) fillPool(p);
    } else {
        runParts(poolCount, fillPool);
    }
    // Without this the next call would insert the same entries again.
    pending.clear();
}

void BoundedSearch::findNearBestOf(NearScans& scans) const {
    // One scan per entry finds the best link value and collects the candidates near it. The score floor
    // of the collection rises with the best found so far, so the scan leaves out only candidates that the
    // collection for the final best leaves out too, and those of them it meets are dropped at the end.
    auto scoreFloorFor = [this](double start, double best) {
        // With best 10, start 3 and largestLink 4, a candidate needs a cumulativeScore of about 10
        // - 2 - 4 = 4. While best is still minus infinity, the first term is too and the bound
        // from `start` alone applies.
        const double floor = best - SKIPPED_BELOW;
        return std::max(floor - largestLink_ - roundingReach(floor), start - largestLink_ - roundingReach(start));
    };
    const int count = static_cast<int>(scans.scans.size());
    int highest = -1;
    for (int n = 0; n < count; ++n) {
        NearScan& scan = scans.scans[n];
        scan.best = -std::numeric_limits<double>::infinity();
        // A predecessor has to end before the entry starts in B, so startB - 1 is the highest
        // position worth scanning.
        scan.next = scan.tests.entry->startB - 1;
        highest = std::max(highest, scan.next);
        scans.near[n].clear();
    }
    for (int c = highest; c >= 4; --c) {
        for (int n = 0; n < count; ++n) {
            NearScan& scan = scans.scans[n];
            // A scan that skipped a whole range waits here until the loop has come down to its
            // next position; scanAt returns a lower position each time, so no scan is run twice at
            // one position.
            if (scan.next != c) continue;
            std::vector<NearLink>& near = scans.near[n];
            scan.next = scanAt(scan.tests, scan.turns, c, [&] { return scoreFloorFor(scan.start, scan.best); },
                               [&](const NearLink& candidate) {
                                   // The best counts even when it lies below `start`, while only
                                   // candidates that reach `start` are kept. As the floor is
                                   // computed from it anew at each call, a find also narrows the
                                   // rest of the same octree query.
                                   scan.best = std::max(scan.best, candidate.link);
                                   if (candidate.link >= scan.start) near.push_back(candidate);
                               });
        }
    }
    for (int n = 0; n < count; ++n) {
        const NearScan& scan = scans.scans[n];
        std::vector<NearLink>& near = scans.near[n];
        if (scan.best < scan.start) continue;  // near is empty
        double floor = scan.best - SKIPPED_BELOW;
        const double scoreFloor = scoreFloorFor(scan.start, scan.best);
        // Candidates met while the best was still low may fail the final bound. They have to go,
        // because chooseAboveCut takes `floor` as the upper limit of whatever is missing from the
        // list.
        near.erase(std::remove_if(near.begin(), near.end(), [scoreFloor](const NearLink& candidate) { return candidate.score < scoreFloor; }),
                   near.end());
        // Without a clear gap the candidates are collected again with no floor but the one from
        // `start`. The lowest of them then has an infinite gap below it, so a cut is found.
        if (!chooseAboveCut(near, scan.start, floor)) {
            floor = -std::numeric_limits<double>::infinity();
            collectAbove(near, scan.tests, scan.start, floor);
        }
    }
}

void BoundedSearch::searchNearBest(int i, const LinkTests& tests, RunningLink& running) {
    // The part of findNearBest that found entry i's candidates.
    const std::vector<int>& starts = scratch_.foundStarts;
    // With starts 0, 16, 32 and i = 20, upper_bound points at 32, which makes the part 1 and the
    // place within it 4.
    const int part = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    const int local = i - starts[part];
    FoundLinks& found = scratch_.found[part];
    NearLink* links = found.links.data();
    // The entry's slice is sorted in place by the examination; slices of different entries do not
    // overlap.
    examineOrSearchAll(tests, running.value, links + found.first[local], links + found.first[local + 1], running);
}

void BoundedSearch::search(int i, const LinkTests& tests, RunningLink& running) {
    const double start = running.value;
    const int first = scratch_.candidateFirst[i], last = scratch_.candidateFirst[i + 1];
    // The link value of the candidate with the best cumulativeScore bounds the best from below; a
    // candidate whose cumulativeScore plus largestLink lies well below that bound needs no link value.
    int top = -1;
    for (int e = first; e < last; ++e) {
        const int k = scratch_.candidates[e];
        // A listed candidate that has not been marked as indexed has no value to offer and is
        // passed over. The top one serves only to raise the floor; it need not have the best link.
        if (scratch_.indexed[k] && (top < 0 || entries_[k].cumulativeScore > entries_[top].cumulativeScore)) top = k;
    }
    // Leaves the running value and predecessor as they came in.
    if (top < 0) return;
    double floor = std::max(start, linkOf(tests, top).link) - SKIPPED_BELOW;
    if (!collect(tests, first, last, start, floor)) {
        // No clear gap above the candidates left out: take them all.
        floor = -std::numeric_limits<double>::infinity();
        collect(tests, first, last, start, floor);
    }
    std::vector<NearLink>& near = scratch_.near;
    examineOrSearchAll(tests, start, near.data(), near.data() + near.size(), running);
}

const OctreePool& BoundedSearch::indexedUpTo(int c) {
    std::vector<std::vector<int>>& unindexed = scratch_.unindexed;
    // In the score-bounded search the waiting lists have been cleared and entries enter the
    // octrees at once, so there is nothing to insert.
    if (static_cast<std::size_t>(c) < unindexed.size()) {
        for (const int k : unindexed[c]) octreeInsert(workspace_.pool, c, k, entries_);
        unindexed[c].clear();
    }
    return pool_;
}

void BoundedSearch::examineOrSearchAll(const LinkTests& tests, double start, NearLink* first, NearLink* last,
                                       RunningLink& running) {
    // No candidate reaches the starting value, so `running` already holds the answer.
    if (first == last) return;
    if (examineNearBest(*tests.entry, first, last, running)) return;
    ++workspace_.fullSearches;
    // The full search has to begin from the same starting value, with no predecessor chosen yet.
    running.value = static_cast<float>(start);
    running.previous = -1;
    // The full search reads the octrees directly, so entries still waiting at the positions before
    // startB must be inserted first or it would miss them.
    for (int c = 4; c < tests.entry->startB; ++c) indexedUpTo(c);
    searchEveryCandidate(pool_, tests, b_.centroids, largestLink_, queryRadius_, running);
}

// Applies no test to the candidate; the caller passes only listed ones, which met the order,
// rotation and junction tests. The link formula must match the one in scanAt, since both feed the
// same cut.
NearLink BoundedSearch::linkOf(const LinkTests& tests, int k) const {
    const CandidateKey& key = (*tests.keys)[k];
    const double u = key.cumulativeScore;
    const double cosine = tests.cosineIfOrdered(key);
    const Vec3 q = transformApply(tests.entry->transform, b_.centroids[key.endB]);
    const double junction = tests.junction(k, q);
    const double v = LinkTests::bendValue(u, cosine);
    return NearLink{key.endB, k, u, v, LINK_BASE - junction + v};
}

bool BoundedSearch::collectAbove(std::vector<NearLink>& near, const LinkTests& tests, double start, double floor) const {
    near.clear();
    // The floor stays fixed here, unlike in findNearBestOf, because the best link value is already
    // known.
    const double scoreFloor = std::max(floor - largestLink_ - roundingReach(floor), start - largestLink_ - roundingReach(start));
    forCandidatesAbove(tests, [scoreFloor] { return scoreFloor; }, [&](const NearLink& candidate) {
        if (candidate.link >= start) near.push_back(candidate);
    });
    return chooseAboveCut(near, start, floor);
}

bool BoundedSearch::collect(const LinkTests& tests, int first, int last, double start, double floor) {
    std::vector<NearLink>& near = scratch_.near;
    near.clear();
    const double scoreFloor = floor - largestLink_ - roundingReach(floor);
    for (int e = first; e < last; ++e) {
        const int k = scratch_.candidates[e];
        if (!scratch_.indexed[k]) continue;
        if (entries_[k].cumulativeScore < scoreFloor) continue;
        const NearLink candidate = linkOf(tests, k);
        // A candidate below the starting value can never be taken, so it must not take part in the
        // choice of the cut either.
        if (candidate.link >= start) near.push_back(candidate);
    }
    return chooseAboveCut(near, start, floor);
}

bool BoundedSearch::chooseAboveCut(std::vector<NearLink>& near, double start, double floor) {
    std::sort(near.begin(), near.end(), [](const NearLink& x, const NearLink& y) { return x.link > y.link; });
    // Candidates left out by their score have links below `floor`. When that lies below `start`,
    // none of them could be taken and an empty list is the true result; otherwise some may have
    // been missed.
    if (near.empty()) return floor < start;
    // Twice the reach leaves room for rounding on both sides of the cut. For links 10, 9.99999 and
    // 7 the gap is about 0.00005: the first two differ by less and stay together, and the cut
    // falls before 7.
    const double gap = 2 * roundingReach(near[0].link);
    for (size_t n = 0; n < near.size(); ++n) {
        // The last candidate is measured against `floor`, since one that was left out may lie just
        // below it.
        const double next = n + 1 < near.size() ? near[n + 1].link : floor;
        if (near[n].link - next > gap) {
            near.resize(n + 1);
            return true;
        }
    }
    return false;
}

bool BoundedSearch::examineNearBest(const FragmentPair& entry, NearLink* first, NearLink* last, RunningLink& running) {
    // The octree returns every entry whose endPoint lies within the query radius of the query point, but
    // for rounding at the radius itself, where it decides.
    const double surelyReturned = queryRadius_ - radiusRounding(queryRadius_);
    for (const NearLink* candidate = first; candidate != last; ++candidate) {
        const Vec3 q = transformApply(entry.transform, b_.centroids[candidate->position]);
        const Vec3& p = entries_[candidate->entry].endPoint;
        // Well inside the radius the octree is sure to return the candidate, which spares the
        // lookup.
        if (distance(p, q) < surelyReturned) continue;
        if (!queryReturns(indexedUpTo(candidate->position), candidate->position, p, candidate->entry, q, queryRadius_)) {
            // Returned before `running` is touched, so the caller can start the full search from a
            // clean state.
            return false;
        }
    }
    // The order of the full search: ascending position, then the order of the position's octree.
    if (last - first > 1) {
        // Later insertions can change the order within an octree, so all of them are brought up to
        // date before the sort compares anything. A single candidate needs no order.
        for (const NearLink* candidate = first; candidate != last; ++candidate) indexedUpTo(candidate->position);
    }
    std::sort(first, last, [&](const NearLink& one, const NearLink& other) {
        if (one.position != other.position) return one.position < other.position;
        // std::sort may compare an element with itself and requires false for that.
        if (one.entry == other.entry) return false;
        return returnedBefore(pool_, one.position, one.entry, entries_[one.entry].endPoint, other.entry,
                              entries_[other.entry].endPoint);
    });
    for (const NearLink* candidate = first; candidate != last; ++candidate) {
        if (running.value > candidate->score + largestLink_) continue;
        if (running.value > candidate->bendValue + LINK_BASE) continue;
        // The comparisons are strict, so a later candidate of equal value replaces an earlier one;
        // this is why the order of examination matters.
        if (running.value > candidate->link) continue;
        // Rounding to float here is part of the result: later candidates are compared with the
        // rounded value, so two links closer than a float can tell apart count as equal.
        running.value = static_cast<float>(candidate->link);
        running.previous = candidate->entry;
    }
    return true;
}

}  // namespace vorn
