#include "align/fragment_chaining.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "align/helper_pool.hpp"

namespace vorn {

namespace {

constexpr double LINK_BASE = 4.0;
constexpr double SMALLEST_BEND_ANGLE = 0.1;
constexpr float NO_START_VALUE = -5000;
constexpr int LEAF_CAPACITY = 6;
constexpr int OVERFLOW_CAPACITY = 8;

// Children of an inner node are visited in this order of octants.
constexpr int OCTANT_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The place of each octant in that order.
constexpr int OCTANT_RANK[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Vec3 middle(const Vec3& low, const Vec3& high) {
    return {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
}

int octantOf(const Vec3& p, const Vec3& center) {
    return (p.x >= center.x ? 1 : 0) + (p.y >= center.y ? 2 : 0) + (p.z >= center.z ? 4 : 0);
}

void appendOverflow(OctreePool& pool, int leaf, int entry) {
    int node = leaf;
    while (pool[node].overflow >= 0) node = pool[node].overflow;
    if (node != leaf && pool[node].itemCount < OVERFLOW_CAPACITY) {
        OctreeNode& last = pool[node];
        last.slots[last.itemCount++] = entry;
        return;
    }
    const int extra = pool.allocate();
    OctreeNode& added = pool[extra];
    added.slots[0] = entry;
    added.itemCount = 1;
    pool[node].overflow = extra;
}

// Inserts entry (whose point is its endPoint) starting at node.
void octreeInsert(OctreePool& pool, int node, int entry, const std::vector<FragmentPair>& entries) {
    const Vec3& p = entries[entry].endPoint;
    const float score = entries[entry].cumulativeScore;
    for (;;) {
        OctreeNode& current = pool[node];
        const double reach = distance(p, current.center);
        if (reach > current.radius) current.radius = reach;
        if (score > current.highestScore) current.highestScore = score;
        if (current.itemCount > 0) {
            if (current.itemCount < LEAF_CAPACITY) {
                current.slots[current.itemCount++] = entry;
                return;
            }
            if (current.depth >= OCTREE_DEPTH_LIMIT) {
                appendOverflow(pool, node, entry);
                return;
            }
            int held[LEAF_CAPACITY];
            std::copy(current.slots, current.slots + LEAF_CAPACITY, held);
            current.itemCount = 0;
            std::fill(current.slots, current.slots + 8, -1);
            octreeInsert(pool, node, entry, entries);
            for (int k = LEAF_CAPACITY - 1; k >= 0; --k) octreeInsert(pool, node, held[k], entries);
            return;
        }
        const int octant = octantOf(p, current.center);
        if (current.slots[octant] >= 0) {
            node = current.slots[octant];
            continue;
        }
        const int childIndex = pool.allocate();
        // The pool never moves nodes, so `current` stays valid.
        OctreeNode& child = pool[childIndex];
        child.min.x = (octant & 1) ? current.center.x : current.min.x;
        child.max.x = (octant & 1) ? current.max.x : current.center.x;
        child.min.y = (octant & 2) ? current.center.y : current.min.y;
        child.max.y = (octant & 2) ? current.max.y : current.center.y;
        child.min.z = (octant & 4) ? current.center.z : current.min.z;
        child.max.z = (octant & 4) ? current.max.z : current.center.z;
        child.center = middle(child.min, child.max);
        child.depth = current.depth + 1;
        child.slots[0] = entry;
        child.itemCount = 1;
        child.radius = distance(p, child.center);
        child.highestScore = score;
        current.slots[octant] = childIndex;
        return;
    }
}

// True when |q - center| > reach, decided on squared lengths unless the two are within rounding of
// each other, where the square root settles it as it would alone.
inline bool beyondReach(const Vec3& q, const Vec3& center, double reach) {
    const Vec3 d = q - center;
    const double squared = dot(d, d);
    const double reachSquared = reach * reach;
    if (squared > reachSquared * (1 + 1e-12)) return true;
    if (squared < reachSquared * (1 - 1e-12)) return false;
    return std::sqrt(squared) > reach;
}

// Whether the query with point q and radius r skips the child in `octant` of a node centred at center:
// it does when q lies more than r beyond the center on the other side of an axis.
inline bool octantSkipped(int octant, const Vec3& q, const Vec3& center, double r) {
    if ((octant & 1) ? center.x - q.x > r : q.x - center.x > r) return true;
    if ((octant & 2) ? center.y - q.y > r : q.y - center.y > r) return true;
    return (octant & 4) ? center.z - q.z > r : q.z - center.z > r;
}

// Calls visit(entry) for every entry the query (q, r) returns, in the order of the index.
template <class Visit>
void octreeQuery(const OctreePool& pool, int node, const Vec3& q, double r, Visit& visit) {
    const OctreeNode& current = pool[node];
    if (beyondReach(q, current.center, current.radius + r)) return;
    if (current.itemCount > 0) {
        for (int k = 0; k < current.itemCount; ++k) visit(current.slots[k]);
        for (int extra = current.overflow; extra >= 0; extra = pool[extra].overflow) {
            const OctreeNode& more = pool[extra];
            for (int k = 0; k < more.itemCount; ++k) visit(more.slots[k]);
        }
        return;
    }
    // A half of an axis is out of reach when q lies more than r beyond the center on the other side.
    const bool lowX = q.x - current.center.x > r, highX = current.center.x - q.x > r;
    const bool lowY = q.y - current.center.y > r, highY = current.center.y - q.y > r;
    const bool lowZ = q.z - current.center.z > r, highZ = current.center.z - q.z > r;
    for (const int octant : OCTANT_ORDER) {
        const int child = current.slots[octant];
        if (child < 0) continue;
        if ((octant & 1) ? highX : lowX) continue;
        if ((octant & 2) ? highY : lowY) continue;
        if ((octant & 4) ? highZ : lowZ) continue;
        octreeQuery(pool, child, q, r, visit);
    }
}

// Calls visit(entry) for every entry the query (q, r) returns from the subtrees whose highestScore is
// not below lowest(), which may rise as the entries are visited.
template <class Lowest, class Visit>
void octreeQueryAbove(const OctreePool& pool, int node, const Vec3& q, double r, const Lowest& lowest, Visit& visit) {
    const OctreeNode& current = pool[node];
    if (current.highestScore < lowest()) return;
    if (beyondReach(q, current.center, current.radius + r)) return;
    if (current.itemCount > 0) {
        for (int k = 0; k < current.itemCount; ++k) visit(current.slots[k]);
        for (int extra = current.overflow; extra >= 0; extra = pool[extra].overflow) {
            const OctreeNode& more = pool[extra];
            for (int k = 0; k < more.itemCount; ++k) visit(more.slots[k]);
        }
        return;
    }
    const bool lowX = q.x - current.center.x > r, highX = current.center.x - q.x > r;
    const bool lowY = q.y - current.center.y > r, highY = current.center.y - q.y > r;
    const bool lowZ = q.z - current.center.z > r, highZ = current.center.z - q.z > r;
    for (const int octant : OCTANT_ORDER) {
        const int child = current.slots[octant];
        if (child < 0) continue;
        if ((octant & 1) ? highX : lowX) continue;
        if ((octant & 2) ? highY : lowY) continue;
        if ((octant & 4) ? highZ : lowZ) continue;
        octreeQueryAbove(pool, child, q, r, lowest, visit);
    }
}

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

// Place of entry k among the items of the leaf `leaf` (its slots, then its overflow nodes), -1 if absent.
int placeInLeaf(const OctreePool& pool, int leaf, int k) {
    int place = 0;
    for (int node = leaf; node >= 0; node = pool[node].overflow) {
        const OctreeNode& current = pool[node];
        for (int slot = 0; slot < current.itemCount; ++slot, ++place) {
            if (current.slots[slot] == k) return place;
        }
    }
    return -1;
}

// Whether the query (q, r) from root `root` returns entry k, which the tree holds at its point p.
bool queryReturns(const OctreePool& pool, int root, const Vec3& p, int k, const Vec3& q, double r) {
    int node = root;
    for (;;) {
        const OctreeNode& current = pool[node];
        if (beyondReach(q, current.center, current.radius + r)) return false;
        if (current.itemCount > 0) return placeInLeaf(pool, node, k) >= 0;
        const int octant = octantOf(p, current.center);
        if (current.slots[octant] < 0 || octantSkipped(octant, q, current.center, r)) return false;
        node = current.slots[octant];
    }
}

// Whether a query from root `root` that returns both entries returns entry j (at point pj) before entry
// k (at point pk).
bool returnedBefore(const OctreePool& pool, int root, int j, const Vec3& pj, int k, const Vec3& pk) {
    int node = root;
    for (;;) {
        const OctreeNode& current = pool[node];
        if (current.itemCount > 0) return placeInLeaf(pool, node, j) < placeInLeaf(pool, node, k);
        const int octantJ = octantOf(pj, current.center), octantK = octantOf(pk, current.center);
        if (octantJ != octantK) return OCTANT_RANK[octantJ] < OCTANT_RANK[octantK];
        node = current.slots[octantJ];
    }
}

// True when a fragment ending at position e lies strictly before position s in every member, read from
// the order table entry of s.
bool endsStrictlyBefore(const std::vector<int>& orderEntry, int e) {
    const int j0 = orderEntry[0];
    if (j0 > e) return true;
    if (e == j0) return false;
    return orderEntry[e - j0] == 0;
}

// What every search needs to test the candidate predecessors of one entry and to compute their link
// values. Each value is computed by one function, so that every search gets the same bits.
struct LinkTests {
    const std::vector<FragmentPair>* entries = nullptr;
    const std::vector<CandidateKey>* keys = nullptr;
    const FragmentPassParameters* parameters = nullptr;
    const FragmentPair* entry = nullptr;
    const std::vector<int>* orderA = nullptr;
    const std::vector<int>* orderB = nullptr;
    Vec3 startCentroid;  // B's centroid at the entry's startB
    Vec3 firstPoint;     // the entry's transform applied to it

    // The absolute value of the dot product of the two rotations, or -1 when the candidate fails a test
    // that does not depend on values: rotation, order in A and in B.
    double cosineIfOrdered(const CandidateKey& key) const {
        const double* rotation = entry->rotation;
        const double cosine = std::fabs(key.rotation[0] * rotation[0] + key.rotation[1] * rotation[1] +
                                        key.rotation[2] * rotation[2] + key.rotation[3] * rotation[3]);
        if (cosine < parameters->minRotationCosine) return -1;
        if (key.endA >= entry->startA) return -1;
        if (!endsStrictlyBefore(*orderB, key.endB)) return -1;
        if (!endsStrictlyBefore(*orderA, key.endA)) return -1;
        return cosine;
    }

    // A candidate's value with the bonus of the bend between the two rotations.
    static double bendValue(double score, double cosine) {
        const double bend = cosine < 1 ? 2 * std::acos(cosine) : 0;
        const double clamped = std::max(bend, SMALLEST_BEND_ANGLE);
        return score - std::log((1 - std::cos(clamped)) / 2);
    }

    // The mean displacement where the two fragments meet, with q the entry's transform applied to B's
    // centroid at the candidate's last position.
    double junction(int k, const Vec3& q) const {
        const FragmentPair& candidate = (*entries)[k];
        return (distance(candidate.endPoint, q) + distance(firstPoint, transformApply(candidate.transform, startCentroid))) / 2;
    }
};

// The running value and predecessor of one entry while its candidates are examined.
struct RunningLink {
    float value = 0;
    int previous = -1;
};

// Examines candidate k in the order of the search: skips it when it cannot improve the running value,
// else takes it. A later candidate of equal value replaces an earlier one.
inline void examineInOrder(const LinkTests& tests, double largestLink, int k, const Vec3& q, RunningLink& running) {
    const CandidateKey& key = (*tests.keys)[k];
    const double cosine = tests.cosineIfOrdered(key);
    if (cosine < 0) return;
    const double u = key.cumulativeScore;
    if (running.value > u + largestLink) return;
    const double v = LinkTests::bendValue(u, cosine);
    if (running.value > v + LINK_BASE) return;
    const double junction = tests.junction(k, q);
    if (junction > tests.parameters->maxJunctionDistance) return;
    const double link = LINK_BASE - junction + v;
    if (running.value > link) return;
    running.value = static_cast<float>(link);
    running.previous = k;
}

// Every candidate the octrees of positions 4 to startB - 1 return, in ascending position and in the
// order of each octree.
void searchEveryCandidate(const OctreePool& pool, const LinkTests& tests, const std::vector<Vec3>& centroidsB,
                          double largestLink, double queryRadius, RunningLink& running) {
    const Transform& transform = tests.entry->transform;
    Vec3 q;
    auto examine = [&](int k) { examineInOrder(tests, largestLink, k, q, running); };
    for (int c = 4; c < tests.entry->startB; ++c) {
        const OctreeNode& root = pool[c];
        if (root.radius == 0 && std::all_of(root.slots, root.slots + 8, [](int x) { return x < 0; })) continue;
        q = transformApply(transform, centroidsB[c]);
        octreeQuery(pool, c, q, queryRadius, examine);
    }
}

// Link values within this distance of a value v may meet once kept in single precision: far above the
// rounding of a float near v (2^-24 |v|) and of the double sums that make a link value, far below any
// difference that decides a chain.
double roundingReach(double v) { return 1e-6 * (std::fabs(v) + 16); }

// A candidate whose endPoint lies farther than this beyond the query radius from the query point cannot
// pass the junction test, rounding included.
double radiusRounding(double r) { return 1e-9 * (r + 1); }

// A candidate predecessor of the Bounded search with the values its tests read.
struct NearLink {
    int position = 0;  // of B, whose octree holds the candidate
    int entry = 0;
    double score = 0;      // the candidate's cumulativeScore
    double bendValue = 0;  // that plus the bonus of the bend
    double link = 0;
};

}  // namespace

// An entry listed in a cell of a grid, with what the cheap tests read, in single precision.
struct GridItem {
    int entry = 0;
    float x = 0, y = 0, z = 0;           // endPoint
    float rotation[4] = {0, 0, 0, 0};
};

// An entry as the cheap tests read it, in single precision.
struct FloatQuery {
    float transform[12] = {};
    float rotation[4] = {};
    int startB = 0;
};

// The lists of the grid of one position of B.
struct GridStorage {
    std::vector<int> cellFirst;  // per cell and class of rotation, and one more
    std::vector<GridItem> cellItems;
};

// The pairs (entry, candidate) one part of the listing found, in the order of the positions it covers.
struct ListedPairs {
    std::vector<int> entry;
    std::vector<int> candidate;
};

struct BoundedScratch {
    std::vector<int> endFirst;   // per position of B, and one more: entries ending there are
    std::vector<int> endingAt;   //   endingAt[endFirst[c] .. endFirst[c + 1]), ascending
    std::vector<int> byStart;    // entries by descending band of startB
    std::vector<std::uint64_t> order;  // per entry: its sort key for byStart
    std::vector<int> activeAt;   // per position of B: how many of byStart may query it
    std::vector<FloatQuery> queries;  // per entry in the order of byStart
    std::vector<int> classesNear;     // the same: the rotation classes its candidates may lie in
    std::vector<ListedPairs> parts;   // per part of the listing: the pairs that pass every test that
                                      // reads no value
    std::vector<int> candidateFirst;  // per entry, and one more: its candidates
    std::vector<int> candidates;
    std::vector<char> indexed;        // per entry: in the octrees
    std::vector<NearLink> near;
    std::vector<int> chosen;
    std::vector<float> prefixHighest;  // the tree of PrefixHighest
};

namespace {

// The grid of cells of one position: every cell lists, in ascending order and by class of rotation, the
// entries ending there whose endPoint comes within the reach of the cell (a closed box), so that a point
// in a cell has every such endPoint within the reach in the cell's lists. A point outside the grid has
// none.
class ReachGrid {
public:
    ReachGrid(GridStorage& storage, double reach) : scratch_(storage), reach_(reach) {}

    void build(const std::vector<FragmentPair>& entries, const int* items, int count) {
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
        const double fitting = std::cbrt(volume * ROTATION_CLASSES / (CELLS_PER_ITEM * count + 64));
        cell_ = std::max({SMALLEST_CELL, widest / MOST_CELLS, fitting});
        inverse_ = 1 / cell_;
        nx_ = static_cast<int>((high.x - low.x + 2 * reach_) / cell_) + 1;
        ny_ = static_cast<int>((high.y - low.y + 2 * reach_) / cell_) + 1;
        nz_ = static_cast<int>((high.z - low.z + 2 * reach_) / cell_) + 1;
        // Lists per cell and class of rotation, the classes of a cell together.
        std::vector<int>& first = scratch_.cellFirst;
        first.assign(static_cast<size_t>(nx_) * ny_ * nz_ * ROTATION_CLASSES + 1, 0);
        for (int n = 0; n < count; ++n) {
            const FragmentPair& entry = entries[items[n]];
            const int group = rotationClass(entry.rotation);
            forCellsNear(entry.endPoint, [&](int cell) { ++first[cell * ROTATION_CLASSES + group + 1]; });
        }
        for (size_t cell = 1; cell < first.size(); ++cell) first[cell] += first[cell - 1];
        std::vector<GridItem>& listed = scratch_.cellItems;
        listed.resize(first.back());
        for (int n = 0; n < count; ++n) {
            const FragmentPair& entry = entries[items[n]];
            GridItem item;
            item.entry = items[n];
            item.x = static_cast<float>(entry.endPoint.x);
            item.y = static_cast<float>(entry.endPoint.y);
            item.z = static_cast<float>(entry.endPoint.z);
            for (int j = 0; j < 4; ++j) item.rotation[j] = static_cast<float>(entry.rotation[j]);
            const int group = rotationClass(entry.rotation);
            forCellsNear(entry.endPoint, [&](int cell) { listed[first[cell * ROTATION_CLASSES + group]++] = item; });
        }
        // The fill advanced every start to the next cell's.
        for (size_t cell = first.size() - 1; cell > 0; --cell) first[cell] = first[cell - 1];
        first[0] = 0;
    }

    // The start of the lists of the cell of (x, y, z) in GridStorage::cellFirst, -1 outside the grid:
    // the list of rotation class g is [cellFirst[start + g], cellFirst[start + g + 1]).
    long long near(float x, float y, float z) const {
        const double tx = (x - origin_.x) * inverse_, ty = (y - origin_.y) * inverse_, tz = (z - origin_.z) * inverse_;
        if (!(tx >= 0 && ty >= 0 && tz >= 0 && tx < nx_ && ty < ny_ && tz < nz_)) return -1;
        const long long cell = (static_cast<long long>(tz) * ny_ + static_cast<long long>(ty)) * nx_ +
                               static_cast<long long>(tx);
        return cell * ROTATION_CLASSES;
    }

    // Rotations are grouped by the signs of x, y and z of the quaternion that has w >= 0.
    static constexpr int ROTATION_CLASSES = 8;

    static int rotationClass(const double* q) {
        const double sign = q[3] < 0 ? -1 : 1;
        return (sign * q[0] >= 0 ? 1 : 0) + (sign * q[1] >= 0 ? 2 : 0) + (sign * q[2] >= 0 ? 4 : 0);
    }

    // The classes that hold a rotation whose quaternion has an absolute dot product with q of at least
    // `cosine`. Over the unit quaternions of a class (a closed orthant with w >= 0), the largest dot
    // product with q is the length of q with its components of the wrong sign set to zero; the same
    // for -q.
    static int classesNear(const double* q, double cosine) {
        int classes = 0;
        for (int group = 0; group < ROTATION_CLASSES; ++group) {
            for (const double sign : {1.0, -1.0}) {
                double kept = 0;
                for (int axis = 0; axis < 3; ++axis) {
                    const double v = sign * q[axis];
                    const bool positive = (group >> axis) & 1;
                    if (positive ? v >= 0 : v <= 0) kept += v * v;
                }
                const double w = sign * q[3];
                if (w >= 0) kept += w * w;
                if (std::sqrt(kept) >= cosine - 1e-6) classes |= 1 << group;
            }
        }
        return classes;
    }

private:
    static constexpr double SMALLEST_CELL = 4.0;  // Angstrom
    static constexpr double MOST_CELLS = 48;      // along the widest axis
    static constexpr double CELLS_PER_ITEM = 16;  // lists of all classes

    // Calls mark(cell) for every cell whose box comes within the reach of p.
    template <class Mark>
    void forCellsNear(const Vec3& p, Mark mark) const {
        const int x0 = cellBelow(p.x - reach_, origin_.x, nx_), x1 = cellBelow(p.x + reach_, origin_.x, nx_);
        const int y0 = cellBelow(p.y - reach_, origin_.y, ny_), y1 = cellBelow(p.y + reach_, origin_.y, ny_);
        const int z0 = cellBelow(p.z - reach_, origin_.z, nz_), z1 = cellBelow(p.z + reach_, origin_.z, nz_);
        const double reachSquared = reach_ * reach_;
        for (int iz = z0; iz <= z1; ++iz) {
            const double dz = axisGap(p.z, origin_.z + iz * cell_);
            for (int iy = y0; iy <= y1; ++iy) {
                const double dy = axisGap(p.y, origin_.y + iy * cell_);
                for (int ix = x0; ix <= x1; ++ix) {
                    const double dx = axisGap(p.x, origin_.x + ix * cell_);
                    if (dx * dx + dy * dy + dz * dz <= reachSquared) mark((iz * ny_ + iy) * nx_ + ix);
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
                  const FragmentPassParameters& parameters, const MultipleAlignment& a, const MultipleAlignment& b,
                  double largestLink)
        : pool_(workspace.pool), scratch_(*workspace.bounded), workspace_(workspace), entries_(entries),
          parameters_(parameters), a_(a), b_(b), largestLink_(largestLink),
          queryRadius_(2 * parameters.maxJunctionDistance) {}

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
            std::vector<int>& next = scratch_.chosen;
            next.assign(endFirst.begin(), endFirst.end() - 1);
            for (int k = 0; k < count; ++k) endingAt[next[endOf(entries_[k])]++] = k;
        }
        // Entries by descending band of startB and, within a band, by where their transform puts the middle
        // of B (cells of 8 Angstrom in Morton order): consecutive queries then tend to read the same lists.
        std::vector<int>& byStart = scratch_.byStart;
        std::vector<std::uint64_t>& order = scratch_.order;
        byStart.resize(count);
        order.resize(count);
        const Vec3 middleB = positions > 0 ? b_.centroids[positions / 2] : Vec3{};
        for (int i = 0; i < count; ++i) {
            byStart[i] = i;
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
        std::sort(byStart.begin(), byStart.end(), [&](int x, int y) {
            if (order[x] != order[y]) return order[x] < order[y];
            return x < y;
        });

        // The grids reach a little farther than the query radius, for the rounding of the single-precision
        // tests (coordinates lie far below 10^4 Angstrom, where a float is within 10^-3 of the double).
        const double reachLimit = queryRadius_ + radiusRounding(queryRadius_);
        const double gridReach = reachLimit + 0.01;
        const float reachSquared = static_cast<float>(gridReach * gridReach);
        const float cosineLimit = static_cast<float>(parameters_.minRotationCosine - 1e-5);
        std::vector<FloatQuery>& queries = scratch_.queries;
        queries.resize(count);
        std::vector<int>& classesNear = scratch_.classesNear;
        classesNear.resize(count);
        for (int n = 0; n < count; ++n) {
            const FragmentPair& entry = entries_[byStart[n]];
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 4; ++column) {
                    queries[n].transform[4 * row + column] = static_cast<float>(entry.transform.m[row][column]);
                }
            }
            for (int j = 0; j < 4; ++j) queries[n].rotation[j] = static_cast<float>(entry.rotation[j]);
            queries[n].startB = entry.startB;
            classesNear[n] = ReachGrid::classesNear(entry.rotation, parameters_.minRotationCosine);
        }
        int highest = 0;
        for (const FragmentPair& entry : entries_) highest = std::max(highest, entry.startB);
        const int top = std::min(highest, positions) - 1;
        // The queries of every band that holds a startB above c; those of the lowest may lie below.
        std::vector<int>& activeAt = scratch_.activeAt;
        activeAt.assign(std::max(top + 1, 0), 0);
        for (int c = top, active = 0; c >= 4; --c) {
            while (active < count && (entries_[byStart[active]].startB >> START_BAND_SHIFT) >= (c >> START_BAND_SHIFT)) ++active;
            activeAt[c] = active;
        }

        // Positions top down to 4 in parts of consecutive positions; the pairs of the parts, taken in part
        // order, are those of one pass from the top down, whichever thread lists which part.
        const int span = top - 3;
        const int partCount = span <= 0 ? 0 : std::min(span, partThreads() == 1 ? 1 : 8 * partThreads());
        scratch_.parts.resize(std::max(partCount, 1));
        std::atomic<std::size_t> listed{0};
        std::atomic<bool> overflow{false};
        runParts(partCount, [&](int part) {
            ListedPairs& pairs = scratch_.parts[part];
            pairs.entry.clear();
            pairs.candidate.clear();
            // A part's grid storage is its thread's, kept from one part to the next.
            thread_local GridStorage storage;
            ReachGrid grid(storage, gridReach);
            const int from = top - static_cast<int>(static_cast<long long>(span) * part / partCount);
            const int to = top - static_cast<int>(static_cast<long long>(span) * (part + 1) / partCount);
            std::size_t uncounted = 0;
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
                for (int n = 0; n < active; ++n) {
                    if (queries[n].startB <= c) continue;
                    const float* t = queries[n].transform;
                    const float qx = t[0] * bx + t[1] * by + t[2] * bz + t[3];
                    const float qy = t[4] * bx + t[5] * by + t[6] * bz + t[7];
                    const float qz = t[8] * bx + t[9] * by + t[10] * bz + t[11];
                    const long long lists = grid.near(qx, qy, qz);
                    if (lists < 0) continue;
                    const int i = byStart[n];
                    const FragmentPair& entry = entries_[i];
                    const float* rotation = queries[n].rotation;
                    const int* bounds = storage.cellFirst.data() + lists;
                    bool exact = false;
                    Vec3 q;
                    for (int classes = classesNear[n]; classes != 0; classes &= classes - 1) {
                        const int group = __builtin_ctz(classes);
                        const GridItem* item = storage.cellItems.data() + bounds[group];
                        const GridItem* end = storage.cellItems.data() + bounds[group + 1];
                        // Lists hold entries in ascending order; only earlier entries are candidates.
                        for (; item != end && item->entry < i; ++item) {
                            // The rotation first: it rejects nearly all.
                            const float dot = item->rotation[0] * rotation[0] + item->rotation[1] * rotation[1] +
                                              item->rotation[2] * rotation[2] + item->rotation[3] * rotation[3];
                            if (std::fabs(dot) < cosineLimit) continue;
                            const float dx = item->x - qx, dy = item->y - qy, dz = item->z - qz;
                            if (dx * dx + dy * dy + dz * dz > reachSquared) continue;
                            const int k = item->entry;
                            const FragmentPair& candidate = entries_[k];
                            if (candidate.startA + candidate.length > entry.startA) continue;
                            if (!exact) {
                                q = transformApply(entry.transform, b_.centroids[c]);
                                exact = true;
                            }
                            if (!passesTestsWithoutValues(testsFor(i), k, q)) continue;
                            pairs.entry.push_back(i);
                            pairs.candidate.push_back(k);
                            // The count is shared now and then, so that a part stops soon after the
                            // pairs of all parts passed the limit.
                            if (++uncounted == 4096) shareCount();
                        }
                    }
                }
            }
            shareCount();
        });
        std::vector<int>& candidateFirst = scratch_.candidateFirst;
        std::vector<int>& candidates = scratch_.candidates;
        if (overflow) {
            for (ListedPairs& pairs : scratch_.parts) {
                pairs.entry.clear();
                pairs.candidate.clear();
            }
            return false;
        }
        candidateFirst.assign(count + 1, 0);
        for (int part = 0; part < partCount; ++part) {
            for (const int i : scratch_.parts[part].entry) ++candidateFirst[i + 1];
        }
        for (int i = 1; i <= count; ++i) candidateFirst[i] += candidateFirst[i - 1];
        candidates.resize(candidateFirst[count]);
        std::vector<int>& next = scratch_.chosen;
        next.assign(candidateFirst.begin(), candidateFirst.end() - 1);
        for (int part = 0; part < partCount; ++part) {
            const ListedPairs& pairs = scratch_.parts[part];
            for (size_t e = 0; e < pairs.entry.size(); ++e) candidates[next[pairs.entry[e]]++] = pairs.candidate[e];
        }
        scratch_.indexed.assign(count, 0);
        return true;
    }

    void markIndexed(int k) { scratch_.indexed[k] = 1; }

    // Prepares searchByScore for a chaining whose candidates were not listed.
    void startSearchByScore() { prefix_.reset(scratch_.prefixHighest, b_.positionCount); }

    // Records that entry k is in the octree of its last position in B.
    void indexedByScore(int k) { prefix_.raise(endOf(entries_[k]), entries_[k].cumulativeScore); }

    // The running value and predecessor of entry i without listed candidates: the same argument as for
    // search, with the candidates found in the octrees themselves. The octrees are read from the entry's
    // start backwards, where the chains it may extend end with the highest values, first for the best
    // link value and then for the candidates near it; a subtree or a run of positions whose highest
    // cumulativeScore plus largestLink lies below what is sought is passed over. Every candidate found
    // is one the full search's query returns.
    void searchByScore(int i, const LinkTests& tests, RunningLink& running) {
        const double start = running.value;
        const FragmentPair& entry = entries_[i];
        // The best link value of the candidates that pass the tests that read no value.
        double best = -std::numeric_limits<double>::infinity();
        auto lowestForBest = [&] {
            const double sought = std::max(start, best);
            return sought - largestLink_ - roundingReach(sought);
        };
        forCandidatesAbove(tests, lowestForBest, [&](const NearLink& candidate) { best = std::max(best, candidate.link); });
        if (best < start) return;
        double floor = best - SKIPPED_BELOW;
        if (!collectAbove(tests, start, floor)) {
            floor = -std::numeric_limits<double>::infinity();
            collectAbove(tests, start, floor);
        }
        if (scratch_.near.empty()) return;
        if (!examineNearBest(entry, running)) {
            ++workspace_.fullSearches;
            running.value = static_cast<float>(start);
            running.previous = -1;
            searchEveryCandidate(pool_, tests, b_.centroids, largestLink_, queryRadius_, running);
        }
    }

    // The running value and predecessor of entry i, whose turn it is.
    void search(int i, const LinkTests& tests, RunningLink& running) {
        const double start = running.value;
        const FragmentPair& entry = entries_[i];
        const int first = scratch_.candidateFirst[i], last = scratch_.candidateFirst[i + 1];
        // The link value of the candidate with the best cumulativeScore bounds the best from below; a
        // candidate whose cumulativeScore plus largestLink lies well below that bound needs no link value.
        int top = -1;
        for (int e = first; e < last; ++e) {
            const int k = scratch_.candidates[e];
            if (scratch_.indexed[k] && (top < 0 || entries_[k].cumulativeScore > entries_[top].cumulativeScore)) top = k;
        }
        if (top < 0) return;
        double floor = std::max(start, linkOf(tests, top).link) - SKIPPED_BELOW;
        if (!collect(tests, first, last, start, floor)) {
            // No clear gap above the candidates left out: take them all.
            floor = -std::numeric_limits<double>::infinity();
            collect(tests, first, last, start, floor);
        }
        if (scratch_.near.empty()) return;
        if (!examineNearBest(entry, running)) {
            ++workspace_.fullSearches;
            running.value = static_cast<float>(start);
            running.previous = -1;
            searchEveryCandidate(pool_, tests, b_.centroids, largestLink_, queryRadius_, running);
        }
    }

private:
    // Entries are searched in bands of 2^START_BAND_SHIFT values of startB.
    static constexpr int START_BAND_SHIFT = 5;

    // How far below the best link value candidates are left out by their cumulativeScore alone.
    static constexpr double SKIPPED_BELOW = 2.0;

    static int endOf(const FragmentPair& entry) { return entry.startB + entry.length - 1; }

    NearLink linkOf(const LinkTests& tests, int k) const {
        const CandidateKey& key = (*tests.keys)[k];
        const double u = key.cumulativeScore;
        const double cosine = tests.cosineIfOrdered(key);
        const Vec3 q = transformApply(tests.entry->transform, b_.centroids[key.endB]);
        const double junction = tests.junction(k, q);
        const double v = LinkTests::bendValue(u, cosine);
        return NearLink{key.endB, k, u, v, LINK_BASE - junction + v};
    }

    // Calls found(candidate) for the candidates of the entry of `tests` the octrees return that pass the
    // tests that read no value, from the entry's start backwards, leaving out those whose cumulativeScore
    // lies below lowest() (which may rise meanwhile) and every position from one whose octrees up to it
    // hold no higher score.
    template <class Lowest, class Found>
    void forCandidatesAbove(const LinkTests& tests, const Lowest& lowest, const Found& found) {
        const FragmentPair& entry = *tests.entry;
        for (int c = entry.startB - 1; c >= 4; --c) {
            if (prefix_.upTo(c) < lowest()) break;
            if (pool_[c].highestScore < lowest()) continue;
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
            octreeQueryAbove(pool_, c, q, queryRadius_, lowest, visit);
        }
    }

    // collect for searchByScore: the candidates come from the octrees.
    bool collectAbove(const LinkTests& tests, double start, double floor) {
        std::vector<NearLink>& near = scratch_.near;
        near.clear();
        const double scoreFloor = std::max(floor - largestLink_ - roundingReach(floor), start - largestLink_ - roundingReach(start));
        forCandidatesAbove(tests, [scoreFloor] { return scoreFloor; }, [&](const NearLink& candidate) {
            if (candidate.link >= start) near.push_back(candidate);
        });
        return chooseAboveCut(start, floor);
    }

    // Fills `near` with the indexed candidates whose link value is not below `start`, leaving out those
    // whose bound U + largestLink lies below `floor` (rounding included); chooses the cut. False when
    // there is no clear gap above `floor` among the candidates kept.
    bool collect(const LinkTests& tests, int first, int last, double start, double floor) {
        std::vector<NearLink>& near = scratch_.near;
        near.clear();
        const double scoreFloor = floor - largestLink_ - roundingReach(floor);
        for (int e = first; e < last; ++e) {
            const int k = scratch_.candidates[e];
            if (!scratch_.indexed[k]) continue;
            if (entries_[k].cumulativeScore < scoreFloor) continue;
            const NearLink candidate = linkOf(tests, k);
            if (candidate.link >= start) near.push_back(candidate);
        }
        return chooseAboveCut(start, floor);
    }

    // Chooses in `chosen` the candidates of `near` above the first clear gap below the best; false when
    // there is none above `floor`.
    bool chooseAboveCut(double start, double floor) {
        const std::vector<NearLink>& near = scratch_.near;
        std::vector<int>& chosen = scratch_.chosen;
        chosen.resize(near.size());
        for (size_t n = 0; n < near.size(); ++n) chosen[n] = static_cast<int>(n);
        std::sort(chosen.begin(), chosen.end(), [&](int x, int y) { return near[x].link > near[y].link; });
        if (chosen.empty()) return floor < start;
        const double gap = 2 * roundingReach(near[chosen[0]].link);
        for (size_t n = 0; n < chosen.size(); ++n) {
            const double next = n + 1 < chosen.size() ? near[chosen[n + 1]].link : floor;
            if (near[chosen[n]].link - next > gap) {
                chosen.resize(n + 1);
                return true;
            }
        }
        return false;
    }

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

    // Examines the chosen candidates in the order of the full search; false when the entry has to be
    // searched in full.
    bool examineNearBest(const FragmentPair& entry, RunningLink& running) {
        const std::vector<NearLink>& near = scratch_.near;
        std::vector<int>& chosen = scratch_.chosen;
        for (const int n : chosen) {
            const NearLink& candidate = near[n];
            const Vec3 q = transformApply(entry.transform, b_.centroids[candidate.position]);
            if (!queryReturns(pool_, candidate.position, entries_[candidate.entry].endPoint, candidate.entry, q,
                              queryRadius_)) {
                return false;
            }
        }
        // The order of the full search: ascending position, then the order of the position's octree.
        std::sort(chosen.begin(), chosen.end(), [&](int x, int y) {
            const NearLink& first = near[x];
            const NearLink& second = near[y];
            if (first.position != second.position) return first.position < second.position;
            if (first.entry == second.entry) return false;
            return returnedBefore(pool_, first.position, first.entry, entries_[first.entry].endPoint, second.entry,
                                  entries_[second.entry].endPoint);
        });
        for (const int n : chosen) {
            const NearLink& candidate = near[n];
            if (running.value > candidate.score + largestLink_) continue;
            if (running.value > candidate.bendValue + LINK_BASE) continue;
            if (running.value > candidate.link) continue;
            running.value = static_cast<float>(candidate.link);
            running.previous = candidate.entry;
        }
        return true;
    }

    const OctreePool& pool_;
    BoundedScratch& scratch_;
    ChainingWorkspace& workspace_;
    PrefixHighest prefix_;
    std::vector<FragmentPair>& entries_;
    const FragmentPassParameters& parameters_;
    const MultipleAlignment& a_;
    const MultipleAlignment& b_;
    const double largestLink_;
    const double queryRadius_;
};

template <PredecessorSearch SEARCH>
int chainWith(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
              const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace) {
    const int count = static_cast<int>(entries.size());
    if (count == 0) return -1;
    constexpr bool INDEXED = SEARCH != PredecessorSearch::BruteForce;
    const double largestLink = LINK_BASE - std::log((1 - std::cos(SMALLEST_BEND_ANGLE)) / 2);
    const double queryRadius = 2 * parameters.maxJunctionDistance;
    const std::vector<Vec3>& centroidsB = b.centroids;
    const int positionsB = b.positionCount;

    OctreePool& pool = workspace.pool;
    pool.releaseAll();
    std::vector<CandidateKey>& keys = workspace.keys;
    if (keys.size() < static_cast<size_t>(count)) keys.resize(count);
    if constexpr (INDEXED) {
        Vec3 low, high;
        bool any = false;
        const bool everyPosition = a.memberCount() > 1;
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
        for (int p = 0; p < positionsB; ++p) {
            OctreeNode& root = pool[pool.allocate()];
            root.min = low;
            root.max = high;
            root.center = center;
        }
    } else {
        workspace.endingAt.resize(positionsB);
        for (std::vector<int>& list : workspace.endingAt) list.clear();
    }

    auto testsFor = [&](int i) {
        const FragmentPair& entry = entries[i];
        const int s = entry.startB;
        return LinkTests{&entries, &keys, &parameters, &entry, &a.orderTable[entry.startA], &b.orderTable[s],
                         centroidsB[s], transformApply(entry.transform, centroidsB[s])};
    };
    auto startOf = [&](int i) {
        if (!parameters.hasPrevious) return 0.0f;
        return i == 0 ? entries[0].cumulativeScore - entries[0].score : NO_START_VALUE;
    };

    int best = 0;
    // Records the value found for entry i and indexes it.
    auto settle = [&](int i, const RunningLink& running) {
        FragmentPair& entry = entries[i];
        entry.previous = running.previous;
        if (running.value < 0) {
            entry.cumulativeScore = running.value;
            return;
        }
        entry.cumulativeScore = static_cast<float>(static_cast<double>(entry.score) + running.value);
        if (entry.cumulativeScore > entries[best].cumulativeScore) best = i;
        const int end = entry.startB + entry.length - 1;
        CandidateKey& key = keys[i];
        std::copy(entry.rotation, entry.rotation + 4, key.rotation);
        key.cumulativeScore = entry.cumulativeScore;
        key.endA = entry.startA + entry.length - 1;
        key.endB = end;
        if constexpr (INDEXED) {
            octreeInsert(pool, end, i, entries);
        } else {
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
            for (int c = 4; c < entry.startB; ++c) {
                const std::vector<int>& ending = workspace.endingAt[c];
                if (ending.empty()) continue;
                const Vec3 q = transformApply(entry.transform, centroidsB[c]);
                for (const int k : ending) examineInOrder(tests, largestLink, k, q, running);
            }
        }
    };

    bool listed = false;
    if constexpr (SEARCH == PredecessorSearch::Bounded) {
        if (!workspace.bounded) workspace.bounded = std::make_unique<BoundedScratch>();
        BoundedSearch search(workspace, entries, parameters, a, b, largestLink);
        listed = search.listCandidates(testsFor, workspace.candidatePairLimit);
        if (listed) {
            for (int i = 0; i < count; ++i) {
                RunningLink running;
                running.value = startOf(i);
                search.search(i, testsFor(i), running);
                settle(i, running);
                if (running.value >= 0) search.markIndexed(i);
            }
        } else {
            search.startSearchByScore();
            for (int i = 0; i < count; ++i) {
                RunningLink running;
                running.value = startOf(i);
                search.searchByScore(i, testsFor(i), running);
                settle(i, running);
                if (running.value >= 0) search.indexedByScore(i);
            }
            listed = true;
        }
    }
    if (!listed) {
        for (int i = 0; i < count; ++i) {
            RunningLink running;
            running.value = startOf(i);
            searchInOrder(i, running);
            settle(i, running);
        }
    }
    return parameters.hasNext ? count - 1 : best;
}

}  // namespace

ChainingWorkspace::ChainingWorkspace() = default;
ChainingWorkspace::~ChainingWorkspace() = default;

int OctreePool::allocate() {
    if ((used >> CHUNK_SHIFT) >= static_cast<int>(chunks.size())) {
        if (chunks.size() == chunks.capacity()) chunks.reserve(chunks.capacity() + 16);
        chunks.push_back(std::make_unique<OctreeNode[]>(CHUNK_NODES));
    }
    const int index = used++;
    (*this)[index] = OctreeNode{};
    return index;
}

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
    ChainingWorkspace workspace;
    return chainFragments(entries, parameters, a, b, workspace);
}

}  // namespace vorn
