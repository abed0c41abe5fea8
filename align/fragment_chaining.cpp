#include "align/fragment_chaining.hpp"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr double LINK_BASE = 4.0;
constexpr double SMALLEST_BEND_ANGLE = 0.1;
constexpr float NO_START_VALUE = -5000;
constexpr int LEAF_CAPACITY = 6;
constexpr int OVERFLOW_CAPACITY = 8;

// Children of an inner node are visited in this order of octants.
constexpr int OCTANT_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Vec3 middle(const Vec3& low, const Vec3& high) {
    return {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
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
    for (;;) {
        OctreeNode& current = pool[node];
        const double reach = distance(p, current.center);
        if (reach > current.radius) current.radius = reach;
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
        const int octant = (p.x >= current.center.x ? 1 : 0) + (p.y >= current.center.y ? 2 : 0) +
                           (p.z >= current.center.z ? 4 : 0);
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

// True when a fragment ending at position e lies strictly before position s in every member, read from
// the order table entry of s.
bool endsStrictlyBefore(const std::vector<int>& orderEntry, int e) {
    const int j0 = orderEntry[0];
    if (j0 > e) return true;
    if (e == j0) return false;
    return orderEntry[e - j0] == 0;
}

template <PredecessorSearch SEARCH>
int chainWith(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
              const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace) {
    const int count = static_cast<int>(entries.size());
    if (count == 0) return -1;
    const double largestLink = LINK_BASE - std::log((1 - std::cos(SMALLEST_BEND_ANGLE)) / 2);
    const double queryRadius = 2 * parameters.maxJunctionDistance;
    const std::vector<Vec3>& centroidsB = b.centroids;
    const int positionsB = b.positionCount;

    OctreePool& pool = workspace.pool;
    pool.releaseAll();
    std::vector<CandidateKey>& keys = workspace.keys;
    if (keys.size() < static_cast<size_t>(count)) keys.resize(count);
    if constexpr (SEARCH == PredecessorSearch::Octree) {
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

    int best = 0;
    for (int i = 0; i < count; ++i) {
        FragmentPair& entry = entries[i];
        entry.previous = -1;
        float running = 0;
        if (parameters.hasPrevious) running = i == 0 ? entry.cumulativeScore - entry.score : NO_START_VALUE;
        const int s = entry.startB;
        const Vec3 firstPoint = transformApply(entry.transform, centroidsB[s]);
        const std::vector<int>& orderB = b.orderTable[s];
        const std::vector<int>& orderA = a.orderTable[entry.startA];
        Vec3 q;
        // The tests that only reject come first, the most selective (the rotation) before the others;
        // their order changes nothing but the time.
        auto examine = [&](int k) {
            const CandidateKey& key = keys[k];
            const double cosine = std::fabs(key.rotation[0] * entry.rotation[0] + key.rotation[1] * entry.rotation[1] +
                                            key.rotation[2] * entry.rotation[2] + key.rotation[3] * entry.rotation[3]);
            if (cosine < parameters.minRotationCosine) return;
            if (key.endA >= entry.startA) return;
            if (!endsStrictlyBefore(orderB, key.endB)) return;
            if (!endsStrictlyBefore(orderA, key.endA)) return;
            const double u = key.cumulativeScore;
            if (running > u + largestLink) return;
            const FragmentPair& candidate = entries[k];
            const double bend = cosine < 1 ? 2 * std::acos(cosine) : 0;
            const double clamped = std::max(bend, SMALLEST_BEND_ANGLE);
            const double v = u - std::log((1 - std::cos(clamped)) / 2);
            if (running > v + LINK_BASE) return;
            const double junction =
                (distance(candidate.endPoint, q) +
                 distance(firstPoint, transformApply(candidate.transform, centroidsB[s]))) / 2;
            if (junction > parameters.maxJunctionDistance) return;
            const double link = LINK_BASE - junction + v;
            if (running > link) return;
            running = static_cast<float>(link);
            entry.previous = k;
        };
        for (int c = 4; c < s; ++c) {
            if constexpr (SEARCH == PredecessorSearch::Octree) {
                const OctreeNode& root = pool[c];
                if (root.radius == 0 && std::all_of(root.slots, root.slots + 8, [](int x) { return x < 0; })) {
                    continue;
                }
                q = transformApply(entry.transform, centroidsB[c]);
                octreeQuery(pool, c, q, queryRadius, examine);
            } else {
                const std::vector<int>& ending = workspace.endingAt[c];
                if (ending.empty()) continue;
                q = transformApply(entry.transform, centroidsB[c]);
                for (const int k : ending) examine(k);
            }
        }
        if (running < 0) {
            entry.cumulativeScore = running;
            continue;
        }
        entry.cumulativeScore = static_cast<float>(static_cast<double>(entry.score) + running);
        if (entry.cumulativeScore > entries[best].cumulativeScore) best = i;
        const int end = entry.startB + entry.length - 1;
        CandidateKey& key = keys[i];
        std::copy(entry.rotation, entry.rotation + 4, key.rotation);
        key.cumulativeScore = entry.cumulativeScore;
        key.endA = entry.startA + entry.length - 1;
        key.endB = end;
        if constexpr (SEARCH == PredecessorSearch::Octree) {
            octreeInsert(pool, end, i, entries);
        } else {
            workspace.endingAt[end].push_back(i);
        }
    }
    return parameters.hasNext ? count - 1 : best;
}

}  // namespace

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
    if (search == PredecessorSearch::BruteForce) {
        return chainWith<PredecessorSearch::BruteForce>(entries, parameters, a, b, workspace);
    }
    return chainWith<PredecessorSearch::Octree>(entries, parameters, a, b, workspace);
}

int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b) {
    ChainingWorkspace workspace;
    return chainFragments(entries, parameters, a, b, workspace);
}

}  // namespace vorn
