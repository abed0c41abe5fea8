// The Bounded predecessor search of the chaining and its storage.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <limits>
#include <vector>

#include "align/chaining_links.hpp"
#include "align/fragment_chaining.hpp"
#include "align/helper_pool.hpp"
#include "align/predecessor_octree.hpp"
#include "base/thread_storage.hpp"

namespace vorn {

// The highest score of the octrees of positions 0 .. c, kept as scores are inserted (a Fenwick tree of
// maxima: scores only rise).
class PrefixHighest {
public:
    void reset(std::vector<float>& tree, int positions) {
        tree_ = &tree;
        tree.assign(positions + 1, -std::numeric_limits<float>::infinity());
    }
    void raise(int position, float score) {
        std::vector<float>& tree = *tree_;
        for (std::size_t x = position + 1; x < tree.size(); x += x & (~x + 1)) tree[x] = std::max(tree[x], score);
    }
    float upTo(int position) const {
        const std::vector<float>& tree = *tree_;
        float highest = -std::numeric_limits<float>::infinity();
        for (std::size_t x = position + 1; x > 0; x -= x & (~x + 1)) highest = std::max(highest, tree[x]);
        return highest;
    }

private:
    std::vector<float>* tree_ = nullptr;
};

// Link values within this distance of a value v may meet once kept in single precision: far above the
// rounding of a float near v (2^-24 |v|) and of the double sums that make a link value, far below any
// difference that decides a chain.
inline double roundingReach(double v) { return 1e-6 * (std::fabs(v) + 16); }

// A candidate whose endPoint lies farther than this beyond the query radius from the query point cannot
// pass the junction test, rounding included.
inline double radiusRounding(double r) { return 1e-9 * (r + 1); }

// A candidate predecessor of the Bounded search with the values its tests read.
struct NearLink {
    int position = 0;  // of B, whose octree holds the candidate
    int entry = 0;
    double score = 0;      // the candidate's cumulativeScore
    double bendValue = 0;  // that plus the bonus of the bend
    double link = 0;
};

// Rotation components in fixed point, for the rotation test of the grid: a component c is kept as
// round(c * ROTATION_SCALE), so that the dot product of two unit rotations so kept, divided by
// ROTATION_SCALE^2, lies within 2^-13 of the exact one, and four products of 16-bit components sum
// without overflow.
inline constexpr float ROTATION_SCALE = 16384;

inline std::int16_t rotationFixed(double component) {
    return static_cast<std::int16_t>(std::lround(component * ROTATION_SCALE));
}

// The chosen candidates of each entry of one part of a run of entries, found before the run's turn.
struct FoundLinks {
    std::vector<int> first;  // per entry of the part, and one more: its candidates
    std::vector<NearLink> links;
};

// The scan of findNearBest of one entry: its tests, its starting value, the best link value found so far
// and the next position to scan.
struct NearScan {
    LinkTests tests;
    TurnReach turns;  // the rotations the entry's rotation test lets pass
    double start = 0;
    double best = -std::numeric_limits<double>::infinity();
    int next = 0;
};

// The scans of one part of a run of entries and the candidates each finds.
struct NearScans {
    std::vector<NearScan> scans;
    std::vector<std::vector<NearLink>> near;
};

// Four entries listed in a cell of a grid, one array per field, with what the cheap tests read, on two
// cache lines: the first holds the rotations, entries and ends in A, the second the endPoints and places,
// which only a block with a rotation close enough is read for. Unused lanes hold an entry no query
// precedes and a zero rotation.
struct alignas(64) GridBlock {
    std::int16_t turnLow[8];   // per lane: rotation components 0 and 1, in fixed point
    std::int16_t turnHigh[8];  // per lane: components 2 and 3
    int entry[4];
    int endA[4];
    float x[4], y[4], z[4];  // endPoint
    int local[4];  // the entry's place among those ending at the position
};

// What the cheap tests read of an entry, in single precision.
struct FloatQuery {
    std::int32_t turnLow = 0;   // rotation components 0 and 1 in fixed point, as a lane of GridBlock::turnLow
    std::int32_t turnHigh = 0;  // components 2 and 3
    float startCentroid[3] = {};  // B's centroid at startB
    float firstPoint[3] = {};     // the entry's transform applied to it
};

// The transforms and starts of the queries, one array per field (and room for four past the last), so
// that four queries are placed at a time.
struct QueryColumns {
    std::vector<float> transform[12];
    std::vector<int> startB;
    std::vector<int> startA;
};

// The lists of the grid of one position of B.
struct GridStorage {
    std::vector<int> cellFirst;  // per cell, and one more: its blocks
    std::vector<GridBlock> cellBlocks;
    std::vector<int> cellCount;    // per cell: entries listed so far, while the grid is built
    std::vector<int> itemCells;    // the cells of each entry, while the grid is built
    std::vector<double> gaps;      // per cell along x of one entry's box: the squared distance
    std::vector<float> transforms;  // per entry ending at the position: its transform by rows
};

// The pairs (entry, candidate) one part of the listing found, in the order of the positions it covers:
// for each entry looked up at a position with candidates there, ~entry (below 0) and then those
// candidates (0 or more). An entry looked up has about three candidates at a position that has any.
struct ListedPairs {
    std::vector<int> stream;
};

struct BoundedScratch {
    std::vector<int> endFirst;   // per position of B, and one more: entries ending there are
    std::vector<int> endingAt;   //   endingAt[endFirst[c] .. endFirst[c + 1]), ascending
    std::vector<int> byStart;    // entries by descending band of startB
    std::vector<std::uint64_t> order;  // per entry: its sort key for byStart
    std::vector<int> activeAt;   // per position of B: how many of byStart may query it
    std::vector<FloatQuery> queries;  // per entry in the order of byStart
    QueryColumns queryColumns;        // the same
    std::vector<ListedPairs> parts;   // per part of the listing: the pairs that pass every test that
                                      // reads no value
    std::vector<int> partTops;        // per part, and one more: the highest position it covers
    std::vector<int> candidateFirst;  // per entry, and one more: its candidates
    std::vector<int> candidates;
    std::vector<char> indexed;        // per entry: settled with a value, a candidate of later entries
    std::vector<std::vector<int>> unindexed;  // per position of B: the entries so settled that its octree
                                              // has yet to take, in the order they came
    std::vector<NearLink> near;       // of the entry whose turn it is
    std::vector<int> next;            // a cursor per position or entry, while lists are filled
    std::vector<FoundLinks> found;    // per part of the run of entries searched by score
    std::vector<int> foundStarts;     // the first entry of each of those parts, and the run's end
    std::vector<float> prefixHighest;  // the tree of PrefixHighest
    std::vector<int> rangeRoots;       // per range of positions of B: the root of its octree
    std::vector<Vec3> rangeCenters;    //   the middle of B's centroids in the range
    std::vector<double> rangeRadii;    //   and their largest distance from it
    std::vector<OctreePool> rangePools;   // range r's octree lies in pool r modulo their count
    std::vector<int> rangePending;        // entries indexed since the ranges' octrees were last filled
};

// Fills `sorted` with 0 .. keys.size() - 1 by ascending key, and equal keys by ascending index (what
// std::sort with that comparison gives), in a few passes over the keys.
void sortByKey(const std::vector<std::uint64_t>& keys, std::vector<int>& sorted);

// The grid of cells of one position: every cell lists, in ascending order and four at a time, the
// entries ending there whose endPoint comes within the reach of the cell (a closed box), so that a point
// in a cell has every such endPoint within the reach in the cell's list. A point outside the grid has
// none.
class ReachGrid {
public:
    ReachGrid(GridStorage& storage, double reach) : scratch_(storage), reach_(reach) {}

    void build(const std::vector<FragmentPair>& entries, const int* items, int count);

    // The cells of four points at once, in single precision (the reach has room for its rounding): the
    // bit of each point inside the grid, and its cell in cell[]; the blocks of a cell are
    // [cellFirst[cell], cellFirst[cell + 1]).
    int near4(__m128 x, __m128 y, __m128 z, int cell[4]) const {
        const __m128 tx = _mm_mul_ps(_mm_sub_ps(x, _mm_set1_ps(static_cast<float>(origin_.x))), _mm_set1_ps(static_cast<float>(inverse_)));
        const __m128 ty = _mm_mul_ps(_mm_sub_ps(y, _mm_set1_ps(static_cast<float>(origin_.y))), _mm_set1_ps(static_cast<float>(inverse_)));
        const __m128 tz = _mm_mul_ps(_mm_sub_ps(z, _mm_set1_ps(static_cast<float>(origin_.z))), _mm_set1_ps(static_cast<float>(inverse_)));
        const __m128 zero = _mm_setzero_ps();
        const __m128 inside = _mm_and_ps(
            _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(tx, zero), _mm_cmpge_ps(ty, zero)), _mm_cmpge_ps(tz, zero)),
            _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(tx, _mm_set1_ps(static_cast<float>(nx_))), _mm_cmplt_ps(ty, _mm_set1_ps(static_cast<float>(ny_)))),
                       _mm_cmplt_ps(tz, _mm_set1_ps(static_cast<float>(nz_)))));
        const int mask = _mm_movemask_ps(inside);
        if (mask == 0) return 0;
        alignas(16) int ix[4], iy[4], iz[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_cvttps_epi32(tx));
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm_cvttps_epi32(ty));
        _mm_store_si128(reinterpret_cast<__m128i*>(iz), _mm_cvttps_epi32(tz));
        for (int lane = 0; lane < 4; ++lane) {
            if (mask >> lane & 1) cell[lane] = (iz[lane] * ny_ + iy[lane]) * nx_ + ix[lane];
        }
        return mask;
    }

private:
    static constexpr double SMALLEST_CELL = 4.0;  // Angstrom
    static constexpr double MOST_CELLS = 48;      // along the widest axis
    static constexpr double CELLS_PER_ITEM = 2;   // about this many cells per entry of the position (and 8 more)

    // Calls mark(cell) for every cell whose box comes within the reach of p.
    template <class Mark>
    void forCellsNear(const Vec3& p, Mark mark) const {
        const int x0 = cellBelow(p.x - reach_, origin_.x, nx_), x1 = cellBelow(p.x + reach_, origin_.x, nx_);
        const int y0 = cellBelow(p.y - reach_, origin_.y, ny_), y1 = cellBelow(p.y + reach_, origin_.y, ny_);
        const int z0 = cellBelow(p.z - reach_, origin_.z, nz_), z1 = cellBelow(p.z + reach_, origin_.z, nz_);
        const double reachSquared = reach_ * reach_;
        std::vector<double>& gaps = scratch_.gaps;
        gaps.resize(x1 - x0 + 1);
        for (int ix = x0; ix <= x1; ++ix) {
            const double dx = axisGap(p.x, origin_.x + ix * cell_);
            gaps[ix - x0] = dx * dx;
        }
        for (int iz = z0; iz <= z1; ++iz) {
            const double dz = axisGap(p.z, origin_.z + iz * cell_);
            for (int iy = y0; iy <= y1; ++iy) {
                const double dy = axisGap(p.y, origin_.y + iy * cell_);
                const double rest = reachSquared - (dy * dy + dz * dz);
                if (rest < 0) continue;
                const int row = (iz * ny_ + iy) * nx_;
                for (int ix = x0; ix <= x1; ++ix) {
                    if (gaps[ix - x0] <= rest) mark(row + ix);
                }
            }
        }
    }

    // The cell of v along one axis, clamped to the grid (the grid spans every endPoint plus the reach).
    int cellBelow(double v, double origin, int cells) const {
        const double t = std::floor((v - origin) / cell_);
        return t < 0 ? 0 : (t >= cells ? cells - 1 : static_cast<int>(t));
    }

    // Distance along one axis from v to the cell [start, start + cell]. A point near a face may be
    // counted in the neighbouring cell by rounding, and query points are looked up in single precision;
    // the reach has room for both.
    double axisGap(double v, double start) const {
        if (v < start) return start - v;
        if (v > start + cell_) return v - (start + cell_);
        return 0;
    }

    GridStorage& scratch_;
    const double reach_;
    Vec3 origin_;
    double cell_ = SMALLEST_CELL;
    double inverse_ = 1 / SMALLEST_CELL;
    int nx_ = 1, ny_ = 1, nz_ = 1;
};

// The Bounded search, in two steps.
//
// First every pair (entry, candidate) that passes the tests that read no value is listed: the candidate
// comes earlier, lies before the entry in A and in B in every member, has a close enough rotation and
// meets the junction test. A grid per position of B finds the candidates whose endPoint can lie within
// the query radius of the entry's query point, for every entry at once, position by position.
//
// Then the entries are taken in order. The running value J of an entry only rises; a candidate with link
// value L is taken when J is not above L (nor above the two pruning bounds, which lie within rounding of
// L or above it), after which J = float(L). Split the candidates at a cut that no L comes within
// roundingReach of, and let S be those above it. A candidate below the cut, when taken, leaves J below
// the cut, below every L of S, so the next candidate of S is taken whatever came before it; once one of
// S has been taken, J lies above the cut and no candidate below it is taken again. Examining only S, in
// the order of the full search (ascending position, then the order of the position's octree as it is when
// the entry's turn comes) and from the same starting value, thus ends with the same J and predecessor.
// Candidates whose L lies below the starting value are never taken and do not count. The first clear
// gap below the best L makes the cut; below the lowest candidate lies nothing.
//
// The full search sees a candidate only when the octree returns it: always when its endPoint lies within
// the query radius of the query point, except within rounding of that radius, where the octree decides.
// An entry for which the octree would not return a candidate of S is searched in full.
class BoundedSearch {
public:
    BoundedSearch(ChainingWorkspace& workspace, std::vector<FragmentPair>& entries,
                  const FragmentPassParameters& parameters, const MultipleAlignment& b, double largestLink)
        : pool_(workspace.pool), scratch_(*workspace.bounded), workspace_(workspace), entries_(entries),
          parameters_(parameters), b_(b), largestLink_(largestLink),
          queryRadius_(2 * parameters.maxJunctionDistance), scanRadius_(queryRadius_ + radiusRounding(queryRadius_)),
          turnSine_(static_cast<float>(std::sqrt(1 - parameters.minRotationCosine * parameters.minRotationCosine))) {}

    // Lists the candidates of every entry; false (and nothing listed) when they would be more than
    // `limit`, as they are for long runs of identical structure, where nearly every earlier fragment
    // pair is a candidate. testsFor(i) gives the tests of entry i.
    template <class TestsFor>
    bool listCandidates(const TestsFor& testsFor, std::size_t limit) {
        const int count = static_cast<int>(entries_.size());
        const int positions = b_.positionCount;
        std::vector<int>& endFirst = scratch_.endFirst;
        std::vector<int>& endingAt = scratch_.endingAt;
        endFirst.assign(positions + 2, 0);
        for (const FragmentPair& entry : entries_) ++endFirst[endOf(entry) + 1];
        for (int c = 1; c <= positions + 1; ++c) endFirst[c] += endFirst[c - 1];
        endingAt.resize(count);
        {
            std::vector<int>& next = scratch_.next;
            next.assign(endFirst.begin(), endFirst.end() - 1);
            for (int k = 0; k < count; ++k) endingAt[next[endOf(entries_[k])]++] = k;
        }
        // Entries by descending band of startB and, within a band, by where their transform puts the middle
        // of B (cells of 8 Angstrom in Morton order): consecutive queries then tend to read the same lists.
        std::vector<std::uint64_t>& order = scratch_.order;
        order.resize(count);
        const Vec3 middleB = positions > 0 ? b_.centroids[positions / 2] : Vec3{};
        forEntryRanges(count, [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const Vec3 p = transformApply(entries_[i].transform, middleB);
                std::uint64_t morton = 0;
                const double cells[3] = {p.x / 8 + 512, p.y / 8 + 512, p.z / 8 + 512};
                for (int axis = 0; axis < 3; ++axis) {
                    const std::uint64_t cell =
                        static_cast<std::uint64_t>(std::min(1023.0, std::max(0.0, cells[axis])));
                    for (int bit = 0; bit < 10; ++bit) morton |= ((cell >> bit) & 1) << (3 * bit + axis);
                }
                const std::uint64_t band = static_cast<std::uint64_t>(entries_[i].startB >> START_BAND_SHIFT);
                order[i] = (~band << 32) | morton;
            }
        });
        std::vector<int>& byStart = scratch_.byStart;
        sortByKey(order, byStart);

        // The grids reach a little farther than the query radius, for the rounding of the single-precision
        // tests (coordinates lie far below 10^4 Angstrom, where a float is within 10^-3 of the double).
        const double reachLimit = queryRadius_ + radiusRounding(queryRadius_);
        const double gridReach = reachLimit + 0.01;
        const float reachSquared = static_cast<float>(gridReach * gridReach);
        // The rotation test in fixed point, with room for its rounding: |dot| above the limit.
        const __m128i turnLimit = _mm_set1_epi32(static_cast<int>(
            std::floor((parameters_.minRotationCosine - 5e-4) * static_cast<double>(ROTATION_SCALE) * ROTATION_SCALE)));
        const __m128 reachSquared4 = _mm_set1_ps(reachSquared);
        // The junction test in single precision, with room for its rounding: twice the mean of the two
        // displacements.
        const float junctionLimit = static_cast<float>(2 * parameters_.maxJunctionDistance + 0.1);
        std::vector<FloatQuery>& queries = scratch_.queries;
        queries.resize(count);
        QueryColumns& columns = scratch_.queryColumns;
        for (std::vector<float>& field : columns.transform) field.assign(count + 4, 0.0f);
        columns.startB.assign(count + 4, 0);
        columns.startA.assign(count + 4, 0);
        // The entries are read out of order: each is fetched a few queries ahead.
        constexpr int FETCH_AHEAD = 8;
        forEntryRanges(count, [&](int from, int to) {
            for (int n = from; n < to; ++n) {
                if (n + FETCH_AHEAD < to) {
                    const char* ahead = reinterpret_cast<const char*>(&entries_[byStart[n + FETCH_AHEAD]]);
                    for (std::size_t line = 0; line < sizeof(FragmentPair); line += 64) _mm_prefetch(ahead + line, _MM_HINT_T0);
                }
                const FragmentPair& entry = entries_[byStart[n]];
                for (int row = 0; row < 3; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        columns.transform[4 * row + column][n] = static_cast<float>(entry.transform.m[row][column]);
                    }
                }
                auto lanePair = [](std::int16_t first, std::int16_t second) {
                    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(first)) |
                                                     static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16);
                };
                queries[n].turnLow = lanePair(rotationFixed(entry.rotation[0]), rotationFixed(entry.rotation[1]));
                queries[n].turnHigh = lanePair(rotationFixed(entry.rotation[2]), rotationFixed(entry.rotation[3]));
                const Vec3& startCentroid = b_.centroids[entry.startB];
                const Vec3 firstPoint = transformApply(entry.transform, startCentroid);
                const double start[3] = {startCentroid.x, startCentroid.y, startCentroid.z};
                const double first[3] = {firstPoint.x, firstPoint.y, firstPoint.z};
                for (int j = 0; j < 3; ++j) {
                    queries[n].startCentroid[j] = static_cast<float>(start[j]);
                    queries[n].firstPoint[j] = static_cast<float>(first[j]);
                }
                columns.startB[n] = entry.startB;
                columns.startA[n] = entry.startA;
            }
        });
        int highest = 0;
        for (const FragmentPair& entry : entries_) highest = std::max(highest, entry.startB);
        const int top = std::min(highest, positions) - 1;
        // The queries of every band that holds a startB above c; those of the lowest may lie below.
        std::vector<int>& activeAt = scratch_.activeAt;
        activeAt.assign(std::max(top + 1, 0), 0);
        for (int c = top, active = 0; c >= 4; --c) {
            while (active < count && (columns.startB[active] >> START_BAND_SHIFT) >= (c >> START_BAND_SHIFT)) ++active;
            activeAt[c] = active;
        }

        // Positions top down to 4 in parts of consecutive positions; the pairs of the parts, taken in part
        // order, are those of one pass from the top down, whichever thread lists which part. Parts of about
        // equal work, the lower positions costing more: each query placed at a position where entries end,
        // and each entry ending there listed in the cells near it (about 8 queries' worth).
        auto work = [&](int c) {
            const int ending = endFirst[c + 1] - endFirst[c];
            return ending == 0 ? 0.0 : static_cast<double>(activeAt[c]) + 8.0 * ending;
        };
        double total = 0;
        for (int c = top; c >= 4; --c) total += work(c);
        const int span = top - 3;
        const int partCount = span <= 0 ? 0 : sharedPartCount(total, 16384, span);
        scratch_.parts.resize(std::max(partCount, 1));
        std::vector<int>& partTops = scratch_.partTops;
        partTops.assign(1, top);
        if (partCount > 1) {
            double done = 0;
            for (int c = top; c >= 4 && static_cast<int>(partTops.size()) < partCount; --c) {
                done += work(c);
                while (static_cast<int>(partTops.size()) < partCount && done >= total * static_cast<double>(partTops.size()) / partCount) {
                    partTops.push_back(c - 1);
                }
            }
            while (static_cast<int>(partTops.size()) < partCount) partTops.push_back(3);
        }
        partTops.push_back(3);
        std::atomic<std::size_t> listed{0};
        std::atomic<bool> overflow{false};
        const float* columnData[12];
        for (int f = 0; f < 12; ++f) columnData[f] = columns.transform[f].data();
        runParts(partCount, [&](int part) {
            std::vector<int>& stream = scratch_.parts[part].stream;
            stream.clear();
            // A part's grid storage is its thread's, kept from one part to the next.
            GridStorage& storage = threadStorage<GridStorage>();
            ReachGrid grid(storage, gridReach);
            const int from = partTops[part], to = partTops[part + 1];
            std::size_t uncounted = 0;
            // The exact tests of the entry looked up, set up at its first candidate that passes the cheap ones.
            Vec3 q;
            LinkTests tests;
            auto shareCount = [&]() {
                if (listed.fetch_add(uncounted) + uncounted > limit) overflow = true;
                uncounted = 0;
            };
            for (int c = from; c > to && !overflow; --c) {
                const int first = endFirst[c], last = endFirst[c + 1];
                if (first == last) continue;
                grid.build(entries_, endingAt.data() + first, last - first);
                const float bx = static_cast<float>(b_.centroids[c].x), by = static_cast<float>(b_.centroids[c].y),
                            bz = static_cast<float>(b_.centroids[c].z);
                const int active = activeAt[c];
                const __m128 vx = _mm_set1_ps(bx), vy = _mm_set1_ps(by), vz = _mm_set1_ps(bz);
                const __m128i position = _mm_set1_epi32(c);
                const float* const* t = columnData;
                // Four queries at a time are placed at c and looked up; those inside the grid then go one by one.
                for (int n0 = 0; n0 < active; n0 += 4) {
                    auto place = [&](int row) {
                        return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t[4 * row] + n0), vx),
                                                                _mm_mul_ps(_mm_loadu_ps(t[4 * row + 1] + n0), vy)),
                                                     _mm_mul_ps(_mm_loadu_ps(t[4 * row + 2] + n0), vz)),
                                          _mm_loadu_ps(t[4 * row + 3] + n0));
                    };
                    const __m128i later = _mm_cmpgt_epi32(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.startB.data() + n0)), position);
                    int lanes = _mm_movemask_ps(_mm_castsi128_ps(later)) & ((1 << std::min(4, active - n0)) - 1);
                    if (lanes == 0) continue;
                    alignas(16) float xs[4], ys[4], zs[4];
                    const __m128 px = place(0), py = place(1), pz = place(2);
                    int cells[4];
                    lanes &= grid.near4(px, py, pz, cells);
                    if (lanes == 0) continue;
                    _mm_store_ps(xs, px);
                    _mm_store_ps(ys, py);
                    _mm_store_ps(zs, pz);
                    for (; lanes != 0; lanes &= lanes - 1) {
                        const int lane = __builtin_ctz(lanes);
                        const int n = n0 + lane;
                        const int i = byStart[n];
                        const GridBlock* block = storage.cellBlocks.data() + storage.cellFirst[cells[lane]];
                        const GridBlock* end = storage.cellBlocks.data() + storage.cellFirst[cells[lane] + 1];
                        // Lists hold entries in ascending order; only earlier entries are candidates.
                        if (block == end || block->entry[0] >= i) continue;
                        const FloatQuery& query = queries[n];
                        const __m128i low = _mm_set1_epi32(query.turnLow);
                        const __m128i high = _mm_set1_epi32(query.turnHigh);
                        bool exact = false;
                        bool listedHere = false;
                        for (; block != end && block->entry[0] < i; ++block) {
                            // Every cheap test on four items at once: rotation, distance, order in A, order of entries.
                            const __m128i dot = _mm_add_epi32(
                                _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block->turnLow)), low),
                                _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block->turnHigh)), high));
                            const __m128 turned = _mm_castsi128_ps(
                                _mm_or_si128(_mm_cmpgt_epi32(dot, turnLimit), _mm_cmplt_epi32(dot, _mm_sub_epi32(_mm_setzero_si128(), turnLimit))));
                            if (_mm_movemask_ps(turned) == 0) continue;
                            // What the other tests read, for the few blocks that pass the rotation test.
                            const __m128 qx = _mm_set1_ps(xs[lane]), qy = _mm_set1_ps(ys[lane]), qz = _mm_set1_ps(zs[lane]);
                            const __m128i startA = _mm_set1_epi32(columns.startA[n]);
                            const __m128i self = _mm_set1_epi32(i);
                            const __m128 dx = _mm_sub_ps(_mm_load_ps(block->x), qx);
                            const __m128 dy = _mm_sub_ps(_mm_load_ps(block->y), qy);
                            const __m128 dz = _mm_sub_ps(_mm_load_ps(block->z), qz);
                            const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                            const __m128i before = _mm_and_si128(
                                _mm_cmplt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(block->endA)), startA),
                                _mm_cmplt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(block->entry)), self));
                            const __m128 passing = _mm_and_ps(
                                _mm_and_ps(turned, _mm_cmple_ps(squared, reachSquared4)),
                                _mm_castsi128_ps(before));
                            int found = _mm_movemask_ps(passing);
                            if (found == 0) continue;
                            alignas(16) float squares[4];
                            _mm_store_ps(squares, squared);
                            for (; found != 0; found &= found - 1) {
                                const int slot = __builtin_ctz(found);
                                // Where the candidate's transform puts the entry's start.
                                const float* m = storage.transforms.data() + 12 * block->local[slot];
                                const float* s = query.startCentroid;
                                const float ex = m[0] * s[0] + m[1] * s[1] + m[2] * s[2] + m[3] - query.firstPoint[0];
                                const float ey = m[4] * s[0] + m[5] * s[1] + m[6] * s[2] + m[7] - query.firstPoint[1];
                                const float ez = m[8] * s[0] + m[9] * s[1] + m[10] * s[2] + m[11] - query.firstPoint[2];
                                if (std::sqrt(squares[slot]) + std::sqrt(ex * ex + ey * ey + ez * ez) > junctionLimit) continue;
                                const int k = block->entry[slot];
                                if (!exact) {
                                    q = transformApply(entries_[i].transform, b_.centroids[c]);
                                    tests = testsFor(i);
                                    exact = true;
                                }
                                if (!passesTestsWithoutValues(tests, k, q)) continue;
                                if (!listedHere) {
                                    stream.push_back(~i);
                                    listedHere = true;
                                }
                                stream.push_back(k);
                                // The count is shared now and then, so that a part stops soon after the
                                // pairs of all parts passed the limit.
                                if (++uncounted == 4096) shareCount();
                            }
                        }
                    }
                }
            }
            shareCount();
        });
        std::vector<int>& candidateFirst = scratch_.candidateFirst;
        std::vector<int>& candidates = scratch_.candidates;
        if (overflow) {
            for (ListedPairs& pairs : scratch_.parts) pairs.stream.clear();
            return false;
        }
        // Calls pair(entry, candidate) for every listed pair, in part order.
        auto forListedPairs = [&](const auto& pair) {
            for (int part = 0; part < partCount; ++part) {
                int i = 0;
                for (const int value : scratch_.parts[part].stream) {
                    if (value < 0) {
                        i = ~value;
                    } else {
                        pair(i, value);
                    }
                }
            }
        };
        candidateFirst.assign(count + 1, 0);
        forListedPairs([&](int i, int) { ++candidateFirst[i + 1]; });
        for (int i = 1; i <= count; ++i) candidateFirst[i] += candidateFirst[i - 1];
        candidates.resize(candidateFirst[count]);
        std::vector<int>& next = scratch_.next;
        next.assign(candidateFirst.begin(), candidateFirst.end() - 1);
        forListedPairs([&](int i, int k) { candidates[next[i]++] = k; });
        scratch_.indexed.assign(count, 0);
        scratch_.unindexed.resize(positions);
        for (std::vector<int>& waiting : scratch_.unindexed) waiting.clear();
        return true;
    }

    // Records that entry k, whose turn has passed, has a value: a candidate of later entries, and due in
    // the octree of its last position in B. The octrees are read only to order candidates of equal value
    // at one position, where the query radius decides and for a search in full, which is seldom; each
    // takes its entries, in the order they came, when it is read, and so holds then what it would hold
    // had it taken each at once.
    void markIndexed(int k) {
        scratch_.indexed[k] = 1;
        scratch_.unindexed[endOf(entries_[k])].push_back(k);
    }

    // Prepares the score-bounded search, for a chaining whose candidates were not listed.
    void startSearchByScore();

    // Records that entry k, whose turn has passed, has a value: it goes into the octree of its last
    // position in B at once, and into the octree of its range before the next findNearBest.
    void indexedByScore(int k) {
        const int end = endOf(entries_[k]);
        octreeInsert(workspace_.pool, end, k, entries_);
        prefix_.raise(end, entries_[k].cumulativeScore);
        scratch_.rangePending.push_back(k);
    }

    // The score-bounded search, for a chaining whose candidates were not listed, in two steps: the same
    // argument as for search, with the candidates found in the octrees themselves. The octrees are read
    // from the entry's start backwards, where the chains it may extend end with the highest values, once
    // for the best link value and the candidates near it together; a subtree or a run of positions whose
    // highest cumulativeScore plus largestLink lies below what is sought is passed over.
    //
    // First findNearBest finds the candidates near the best of each entry of a run first .. last - 1, on
    // the threads of the pool (startOf(i) gives entry i's starting value). No entry of the run may be a
    // candidate of another: each ends in A at or after every later one's start. So the octrees as they
    // are before the run's turn hold every candidate of each, and what is found does not depend on the
    // order in which the octrees return them, nor on the entries of the run inserted later: the scan
    // reaches a little farther than the query radius, so that it finds every candidate the octrees
    // would return at the entry's turn. Then, at each entry's turn, searchNearBest examines them as
    // search does, with the octrees as they are then.
    template <class TestsFor, class StartOf>
    void findNearBest(int first, int last, const TestsFor& testsFor, const StartOf& startOf) {
        fillRanges();
        // Parts that shrink as the run's entries are handed out (each takes 1 / (2 x threads) of those
        // left, and 16 or more): large at first, so that a part's scans share much, and small at the
        // end, so that the threads end together.
        std::vector<int>& starts = scratch_.foundStarts;
        starts.assign(1, first);
        const int threads = partThreads();
        for (int from = first; from < last;) {
            const int size = threads == 1 ? last - from : std::max(16, (last - from) / (2 * threads));
            from = std::min(last, from + size);
            starts.push_back(from);
        }
        const int partCount = static_cast<int>(starts.size()) - 1;
        if (scratch_.found.size() < static_cast<std::size_t>(partCount)) scratch_.found.resize(partCount);
        runParts(partCount, [&](int part) {
            FoundLinks& found = scratch_.found[part];
            found.first.assign(1, 0);
            found.links.clear();
            NearScans& scans = threadStorage<NearScans>();
            const int from = starts[part], to = starts[part + 1];
            scans.scans.clear();
            if (scans.near.size() < static_cast<std::size_t>(to - from)) scans.near.resize(to - from);
            for (int i = from; i < to; ++i) scans.scans.push_back(NearScan{testsFor(i), turnsOf(entries_[i]), startOf(i)});
            findNearBestOf(scans);
            for (int n = 0; n < to - from; ++n) {
                found.links.insert(found.links.end(), scans.near[n].begin(), scans.near[n].end());
                found.first.push_back(static_cast<int>(found.links.size()));
            }
        });
    }

    // The running value and predecessor of entry i of the run of findNearBest, whose turn it is.
    void searchNearBest(int i, const LinkTests& tests, RunningLink& running);

    // The running value and predecessor of entry i, whose turn it is.
    void search(int i, const LinkTests& tests, RunningLink& running);

private:
    // Calls body(from, to) for consecutive ranges of 0 .. count - 1, on the pool's threads when there are
    // enough entries to share.
    template <class Body>
    static void forEntryRanges(int count, const Body& body) {
        constexpr int SHARED_RANGE = 4096;
        const int parts = partThreads() == 1 ? 1 : std::min(4 * partThreads(), (count + SHARED_RANGE - 1) / SHARED_RANGE);
        if (parts <= 1) {
            body(0, count);
            return;
        }
        runParts(parts, [&](int part) {
            body(static_cast<int>(static_cast<long long>(count) * part / parts),
                 static_cast<int>(static_cast<long long>(count) * (part + 1) / parts));
        });
    }

    // Entries are searched in bands of 2^START_BAND_SHIFT values of startB.
    static constexpr int START_BAND_SHIFT = 5;

    // The score-bounded search passes over ranges of this many positions of B (from a multiple of it)
    // that hold no candidate within reach; an octree per range holds the entries ending in it.
    static constexpr int RANGE_POSITIONS = 8;

    const OctreePool& rangePool(int range) const {
        return scratch_.rangePools[range % static_cast<int>(scratch_.rangePools.size())];
    }

    // Inserts the entries indexed since the last call into the octrees of their ranges, those of each
    // pool on one thread, in the order they were indexed.
    void fillRanges();

    // Whether the octree of range `range` may hold a candidate of the entry with transform t whose
    // cumulativeScore is not below `lowest`: one whose endPoint lies within the query radius of where t
    // puts B's centroid at one of the range's positions, so within the query radius plus the range's
    // radius of where t puts the range's middle.
    bool rangeMayHold(int range, const Transform& t, double lowest) const {
        const OctreePool& pool = rangePool(range);
        if (pool[scratch_.rangeRoots[range]].highestScore < lowest) return false;
        const Vec3 q = transformApply(t, scratch_.rangeCenters[range]);
        const double reach = queryRadius_ + scratch_.rangeRadii[range];
        return octreeHoldsNear(pool, scratch_.rangeRoots[range], q, reach + radiusRounding(reach) + 1e-6, lowest, entries_);
    }

    // The rotations the rotation test lets pass for an entry.
    TurnReach turnsOf(const FragmentPair& entry) const {
        TurnReach turns;
        for (int j = 0; j < 4; ++j) turns.rotation[j] = static_cast<float>(entry.rotation[j]);
        turns.cosine = static_cast<float>(parameters_.minRotationCosine);
        turns.sine = turnSine_;
        return turns;
    }

    // How far below the best link value candidates are left out by their cumulativeScore alone.
    static constexpr double SKIPPED_BELOW = 2.0;

    static int endOf(const FragmentPair& entry) { return entry.startB + entry.length - 1; }

    NearLink linkOf(const LinkTests& tests, int k) const;

    // Calls found(candidate) for the candidates of the entry of `tests` the octrees return that pass the
    // tests that read no value, from the entry's start backwards, leaving out those whose cumulativeScore
    // lies below lowest() (which may rise meanwhile), the subtrees of an octree none of whose entries has a
    // rotation that passes the rotation test, every range of positions whose octree holds no such
    // candidate within reach, and every position from one whose octrees up to it hold no higher score.
    template <class Lowest, class Found>
    void forCandidatesAbove(const LinkTests& tests, const Lowest& lowest, const Found& found) const {
        const TurnReach turns = turnsOf(*tests.entry);
        for (int c = tests.entry->startB - 1; c >= 4; c = scanAt(tests, turns, c, lowest, found)) {
        }
    }

    // The step of forCandidatesAbove at position c, `turns` the entry's (turnsOf); returns the next
    // position to scan (below 4: none).
    template <class Lowest, class Found>
    int scanAt(const LinkTests& tests, const TurnReach& turns, int c, const Lowest& lowest, const Found& found) const {
        if (prefix_.upTo(c) < lowest()) return -1;
        const FragmentPair& entry = *tests.entry;
        if ((c + 1) % RANGE_POSITIONS == 0 && !rangeMayHold(c / RANGE_POSITIONS, entry.transform, lowest())) {
            return c - RANGE_POSITIONS;
        }
        if (pool_[c].highestScore < lowest()) return c - 1;
        const Vec3 q = transformApply(entry.transform, b_.centroids[c]);
        auto visit = [&](int k) {
            const CandidateKey& key = (*tests.keys)[k];
            if (key.cumulativeScore < lowest()) return;
            const double cosine = tests.cosineIfOrdered(key);
            if (cosine < 0) return;
            const double junction = tests.junction(k, q);
            if (junction > parameters_.maxJunctionDistance) return;
            const double u = key.cumulativeScore;
            const double v = LinkTests::bendValue(u, cosine);
            found(NearLink{c, k, u, v, LINK_BASE - junction + v});
        };
        octreeQueryAbove(pool_, c, q, scanRadius_, turns, lowest, visit);
        return c - 1;
    }

    // Fills scans.near[n] with the candidates findNearBest chooses for the entry of scans.scans[n] (none
    // when none is near). The entries' scans go together, position by position from the highest start
    // down, so that the octrees of a position serve them all while they are in the cache; each entry's
    // scan makes the same steps in the same order as alone.
    void findNearBestOf(NearScans& scans) const;

    // collect for the score-bounded search: the candidates come from the octrees.
    bool collectAbove(std::vector<NearLink>& near, const LinkTests& tests, double start, double floor) const;

    // Fills `near` with the indexed candidates whose link value is not below `start`, leaving out those
    // whose bound U + largestLink lies below `floor` (rounding included); chooses the cut. False when
    // there is no clear gap above `floor` among the candidates kept.
    bool collect(const LinkTests& tests, int first, int last, double start, double floor);

    // Sorts `near` by descending link value and keeps the candidates above the first clear gap below the
    // best; false (all kept) when there is none above `floor`.
    static bool chooseAboveCut(std::vector<NearLink>& near, double start, double floor);

    // The tests of a candidate that read no value, as the full search makes them.
    bool passesTestsWithoutValues(const LinkTests& tests, int k, const Vec3& q) const {
        const FragmentPair& candidate = entries_[k];
        const FragmentPair& entry = *tests.entry;
        const double cosine = std::fabs(candidate.rotation[0] * entry.rotation[0] + candidate.rotation[1] * entry.rotation[1] +
                                        candidate.rotation[2] * entry.rotation[2] + candidate.rotation[3] * entry.rotation[3]);
        if (cosine < parameters_.minRotationCosine) return false;
        const int endA = candidate.startA + candidate.length - 1;
        if (endA >= entry.startA) return false;
        if (!endsStrictlyBefore(*tests.orderB, endOf(candidate))) return false;
        if (!endsStrictlyBefore(*tests.orderA, endA)) return false;
        return tests.junction(k, q) <= parameters_.maxJunctionDistance;
    }

    // The octree of position c with every entry markIndexed gave it (none left waiting).
    const OctreePool& indexedUpTo(int c);

    // Examines the chosen candidates [first, last) in the order of the full search (sorting them so);
    // false when the entry has to be searched in full.
    bool examineNearBest(const FragmentPair& entry, NearLink* first, NearLink* last, RunningLink& running);

    // The end of both searches, once [first, last) holds the chosen candidates: examines them, or, when
    // the octree might not return one of them, every candidate from `start` again.
    void examineOrSearchAll(const LinkTests& tests, double start, NearLink* first, NearLink* last, RunningLink& running);

    const OctreePool& pool_;
    BoundedScratch& scratch_;
    ChainingWorkspace& workspace_;
    PrefixHighest prefix_;
    std::vector<FragmentPair>& entries_;
    const FragmentPassParameters& parameters_;
    const MultipleAlignment& b_;
    const double largestLink_;
    const double queryRadius_;
    const double scanRadius_;  // of the score-bounded search's scan: the query radius and its rounding
    const float turnSine_;     // the sine of the rotation test's angle
};

}  // namespace vorn
