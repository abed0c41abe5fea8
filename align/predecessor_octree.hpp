// The octree that holds, per position of B, the fragment pairs ending there, keyed by their endPoint,
// and the queries on it.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <xmmintrin.h>

#include "align/fragment_pairs.hpp"

namespace vorn {

// A node of the octree that holds, per position of B, the fragment pairs ending there, keyed by
// their endPoint. A leaf (itemCount > 0) keeps entry indices in slots; an inner node keeps child
// node indices (-1 for none). Exactly 128 bytes on a 64-byte boundary (two cache lines), so a
// 524,288-byte chunk holds 4096 nodes. Its box (OctreeBox) is found as an insertion descends.
//
// The rotations of the entries at or below the node lie within an angle of `turn` (the rotation of the
// first of them, in single precision), the angle between two rotations p and q being acos |p . q|:
// turnCosine and turnSine are its cosine (the lowest |p . turn| of them) and sine.
struct alignas(64) OctreeNode {
    Vec3 center;
    int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    double radius = 0;  // largest distance from center to a point stored at or below the node
    int itemCount = 0;  // entries held directly; 0 for an inner node
    int depth = 0;      // 0 at a root
    int overflow = -1;  // at the depth limit: node holding the items beyond the first six
    float highestScore = -std::numeric_limits<float>::infinity();  // cumulativeScore at or below the node
    float turn[4] = {0, 0, 0, 0};
    float turnCosine = 2;  // above 1 while the node holds nothing
    float turnSine = 0;
};

// The box of a node: its children split it at its center, each taking the octant on its side.
struct OctreeBox {
    Vec3 min;
    Vec3 max;
};

// Deepest level at which a full leaf still splits; a leaf at this depth takes any number of items,
// in the order they came. Without it a leaf would split forever when more than six fragment pairs of
// one position share the very same point, or lie beyond the same corner of the box (such points fall
// into the same octant at every depth). Real chains stay within a few levels; a cell 64 levels down
// is 2^-64 of the box, far below any distance between two distinct fragment ends met in practice.
constexpr int OCTREE_DEPTH_LIMIT = 64;

// Octree nodes in 524,288-byte chunks, kept from one chaining to the next of the same run.
struct OctreePool {
    static constexpr int CHUNK_SHIFT = 12;
    static constexpr int CHUNK_NODES = 1 << CHUNK_SHIFT;
    std::vector<std::unique_ptr<OctreeNode[]>> chunks;
    int used = 0;
    OctreeBox rootBox;  // the box of every root of the pool

    OctreeNode& operator[](int index) { return chunks[index >> CHUNK_SHIFT][index & (CHUNK_NODES - 1)]; }
    const OctreeNode& operator[](int index) const {
        return chunks[index >> CHUNK_SHIFT][index & (CHUNK_NODES - 1)];
    }
    int allocate();  // index of a fresh default node
    void releaseAll() { used = 0; }
};

// Asks for both cache lines of a node ahead of reading it.
inline void prefetchNode(const OctreePool& pool, int index) {
    const char* line = reinterpret_cast<const char*>(&pool[index]);
    _mm_prefetch(line, _MM_HINT_T0);
    _mm_prefetch(line + 64, _MM_HINT_T0);
}

// Children of an inner node are visited in this order of octants.
inline constexpr int OCTANT_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The place of each octant in that order.
inline constexpr int OCTANT_RANK[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline Vec3 middle(const Vec3& low, const Vec3& high) {
    return {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
}

inline int octantOf(const Vec3& p, const Vec3& center) {
    return (p.x >= center.x ? 1 : 0) + (p.y >= center.y ? 2 : 0) + (p.z >= center.z ? 4 : 0);
}

// Inserts entry (whose point is its endPoint) into the tree of `root`.
void octreeInsert(OctreePool& pool, int root, int entry, const std::vector<FragmentPair>& entries);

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

// A rotation, and the angle within which the rotation of a candidate must lie (its cosine and sine), in
// single precision: what a query needs to pass over nodes none of whose entries has such a rotation. The
// default angle, a right one, takes in every rotation.
struct TurnReach {
    float rotation[4] = {0, 0, 0, 1};
    float cosine = 0;
    float sine = 1;
};

// Whether no entry at or below the node has a rotation within the reach's angle of the reach's rotation.
// The angle obeys the triangle inequality, so none has when the node's turn lies farther than both angles
// together: |turn . rotation| below cos(a + b) = cos a cos b - sin a sin b, with room for the rounding of
// single precision.
inline bool turnedAway(const OctreeNode& node, const TurnReach& reach) {
    const float dot = std::fabs(node.turn[0] * reach.rotation[0] + node.turn[1] * reach.rotation[1] +
                                node.turn[2] * reach.rotation[2] + node.turn[3] * reach.rotation[3]);
    return dot < reach.cosine * node.turnCosine - reach.sine * node.turnSine - 1e-5f;
}

// Whether the tree from `node` holds an entry whose cumulativeScore is not below `lowest` with its
// endPoint within r of q.
bool octreeHoldsNear(const OctreePool& pool, int node, const Vec3& q, double r, double lowest,
                     const std::vector<FragmentPair>& entries);

// Calls visit(entry) for every entry the query (q, r) returns from the subtrees whose highestScore is
// not below lowest(), which may rise as the entries are visited, passing over the subtrees in which no
// entry has a rotation within `turns` (TurnReach{} lets every rotation through); the entries visited keep
// the order of the index.
template <class Lowest, class Visit>
void octreeQueryAbove(const OctreePool& pool, int node, const Vec3& q, double r, const TurnReach& turns,
                      const Lowest& lowest, Visit& visit) {
    const OctreeNode& current = pool[node];
    if (current.highestScore < lowest()) return;
    if (beyondReach(q, current.center, current.radius + r)) return;
    if (turnedAway(current, turns)) return;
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
    // The children in reach are fetched together before the first is read.
    int children[8];
    int count = 0;
    for (const int octant : OCTANT_ORDER) {
        const int child = current.slots[octant];
        if (child < 0) continue;
        if ((octant & 1) ? highX : lowX) continue;
        if ((octant & 2) ? highY : lowY) continue;
        if ((octant & 4) ? highZ : lowZ) continue;
        prefetchNode(pool, child);
        children[count++] = child;
    }
    for (int n = 0; n < count; ++n) octreeQueryAbove(pool, children[n], q, r, turns, lowest, visit);
}

// Calls visit(entry) for every entry the query (q, r) returns, in the order of the index.
template <class Visit>
void octreeQuery(const OctreePool& pool, int node, const Vec3& q, double r, Visit& visit) {
    octreeQueryAbove(pool, node, q, r, TurnReach{}, [] { return -std::numeric_limits<float>::infinity(); }, visit);
}

// Place of entry k among the items of the leaf `leaf` (its slots, then its overflow nodes), -1 if absent.
int placeInLeaf(const OctreePool& pool, int leaf, int k);

// Whether the query (q, r) from root `root` returns entry k, which the tree holds at its point p.
bool queryReturns(const OctreePool& pool, int root, const Vec3& p, int k, const Vec3& q, double r);

// Whether a query from root `root` that returns both entries returns entry j (at point pj) before entry
// k (at point pk).
bool returnedBefore(const OctreePool& pool, int root, int j, const Vec3& pj, int k, const Vec3& pk);

}  // namespace vorn
