/*
 * Builds and searches octrees whose leaves hold entry indices and whose nodes carry bounds on
 * everything beneath them. An insertion descends from the root by the entry's endPoint and widens
 * the radius, highest score and turn of each node it passes, so a search can drop a subtree after
 * reading one node. Splits and overflow chains fix the order of entries, and queryReturns and
 * returnedBefore work out from that order what a full query would do by walking a single path.
 * They therefore have to follow the same tests and octant order as octreeQueryAbove.
 */
#include "align/predecessor_octree.hpp"

#include <algorithm>

namespace vorn {

namespace {

// Slots 6 and 7 of a leaf stay empty; an overflow node fills all eight.
constexpr int LEAF_CAPACITY = 6;
constexpr int OVERFLOW_CAPACITY = 8;

// Called only for a full leaf at the depth limit. The 7th entry opens the first overflow node and
// the 15th the second (6 + 8 = 14), so walking the chain gives the entries in order of arrival.
// Overflow nodes keep default bounds; those of the leaf cover them.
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

// Widens the node's turn to take in one more rotation.
void takeTurn(OctreeNode& node, const double* rotation) {
    // A fresh node has turnCosine 2, so its first rotation becomes the reference; later ones only
    // lower the cosine.
    if (node.turnCosine > 1) {
        for (int j = 0; j < 4; ++j) node.turn[j] = static_cast<float>(rotation[j]);
    }
    // The absolute value is needed because a quaternion and its negative are the same rotation.
    const double dot = std::fabs(node.turn[0] * rotation[0] + node.turn[1] * rotation[1] + node.turn[2] * rotation[2] +
                                 node.turn[3] * rotation[3]);
    const double cosine = std::min(1.0, dot);
    if (cosine < node.turnCosine) {
        node.turnCosine = static_cast<float>(cosine);
        node.turnSine = static_cast<float>(std::sqrt(1 - cosine * cosine));
    }
}

// Inserts entry below `node`, whose box is `box`.
void insertBelow(OctreePool& pool, int node, OctreeBox box, int entry, const std::vector<FragmentPair>& entries) {
    const Vec3& p = entries[entry].endPoint;
    const float score = entries[entry].cumulativeScore;
    const double* rotation = entries[entry].rotation;
    for (;;) {
        OctreeNode& current = pool[node];
        // Bounds are widened before the entry is placed, on every node of the path. The radius
        // measures the real point, so it also covers points outside the box.
        const double reach = distance(p, current.center);
        if (reach > current.radius) current.radius = reach;
        if (score > current.highestScore) current.highestScore = score;
        takeTurn(current, rotation);
        if (current.itemCount > 0) {
            if (current.itemCount < LEAF_CAPACITY) {
                current.slots[current.itemCount++] = entry;
                return;
            }
            if (current.depth >= OCTREE_DEPTH_LIMIT) {
                appendOverflow(pool, node, entry);
                return;
            }
            // The full leaf turns into an inner node. Its slots change meaning from entries to
            // children, so they must be cleared before the reinsertion, or an entry index would be
            // followed as a node.
            int held[LEAF_CAPACITY];
            std::copy(current.slots, current.slots + LEAF_CAPACITY, held);
            current.itemCount = 0;
            std::fill(current.slots, current.slots + 8, -1);
            insertBelow(pool, node, box, entry, entries);
            // The newcomer goes in first, then the held entries from last to first: a to f plus g
            // are reinserted as g, f, e, d, c, b, a. This decides their order in the new leaves,
            // which returnedBefore reports.
            for (int k = LEAF_CAPACITY - 1; k >= 0; --k) insertBelow(pool, node, box, held[k], entries);
            return;
        }
        const int octant = octantOf(p, current.center);
        // With x from -8 to 8 and center 0, a point at x = 3 gets the child range 0 to 8, whose
        // center is 4.
        OctreeBox childBox;
        childBox.min.x = (octant & 1) ? current.center.x : box.min.x;
        childBox.max.x = (octant & 1) ? box.max.x : current.center.x;
        childBox.min.y = (octant & 2) ? current.center.y : box.min.y;
        childBox.max.y = (octant & 2) ? box.max.y : current.center.y;
        childBox.min.z = (octant & 4) ? current.center.z : box.min.z;
        childBox.max.z = (octant & 4) ? box.max.z : current.center.z;
        if (current.slots[octant] >= 0) {
            node = current.slots[octant];
            box = childBox;
            continue;
        }
        const int childIndex = pool.allocate();
        // The pool never moves nodes, so `current` stays valid.
        OctreeNode& child = pool[childIndex];
        child.center = middle(childBox.min, childBox.max);
        child.depth = current.depth + 1;
        child.slots[0] = entry;
        child.itemCount = 1;
        // The loop ends without visiting the new child, so its bounds are set here.
        child.radius = distance(p, child.center);
        child.highestScore = score;
        takeTurn(child, rotation);
        current.slots[octant] = childIndex;
        return;
    }
}

}  // namespace

bool octreeHoldsNear(const OctreePool& pool, int node, const Vec3& q, double r, double lowest,
                     const std::vector<FragmentPair>& entries) {
    const OctreeNode& current = pool[node];
    if (current.highestScore < lowest) return false;
    // With radius 5 and r = 3, a query point 9 away cannot have an entry within r.
    if (beyondReach(q, current.center, current.radius + r)) return false;
    if (current.itemCount > 0) {
        // The node's highest score may belong to a different entry than the near one, so each
        // entry must pass both tests itself.
        auto near = [&](int k) { return entries[k].cumulativeScore >= lowest && !beyondReach(q, entries[k].endPoint, r); };
        for (int k = 0; k < current.itemCount; ++k) {
            if (near(current.slots[k])) return true;
        }
        for (int extra = current.overflow; extra >= 0; extra = pool[extra].overflow) {
            const OctreeNode& more = pool[extra];
            for (int k = 0; k < more.itemCount; ++k) {
                if (near(more.slots[k])) return true;
            }
        }
        return false;
    }
    // The children in reach are fetched together before the first is read.
    int children[8];
    int count = 0;
    for (int octant = 0; octant < 8; ++octant) {
        const int child = current.slots[octant];
        if (child < 0 || octantSkipped(octant, q, current.center, r)) continue;
        prefetchNode(pool, child);
        children[count++] = child;
    }
    for (int n = 0; n < count; ++n) {
        if (octreeHoldsNear(pool, children[n], q, r, lowest, entries)) return true;
    }
    return false;
}

void octreeInsert(OctreePool& pool, int root, int entry, const std::vector<FragmentPair>& entries) {
    insertBelow(pool, root, pool.rootBox, entry, entries);
}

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
    // Follows the one path p took on insertion, so p must be the very point entry k was inserted
    // with. Reaching the leaf is enough: a query hands out all entries of a leaf it reaches, even
    // those farther than r.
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
    // Both entries must be in the tree, or the descent could follow an empty slot. The first node
    // where their octants differ decides: octant 4 has rank 1 and octant 1 rank 4, so octant 4
    // comes first.
    int node = root;
    for (;;) {
        const OctreeNode& current = pool[node];
        if (current.itemCount > 0) return placeInLeaf(pool, node, j) < placeInLeaf(pool, node, k);
        const int octantJ = octantOf(pj, current.center), octantK = octantOf(pk, current.center);
        if (octantJ != octantK) return OCTANT_RANK[octantJ] < OCTANT_RANK[octantK];
        node = current.slots[octantJ];
    }
}

// Node 4095 is the last of the first chunk, and node 4096 needs a second. Chunks outlive
// releaseAll, so a reused node must be reset to defaults before it is handed out.
int OctreePool::allocate() {
    if ((used >> CHUNK_SHIFT) >= static_cast<int>(chunks.size())) {
        if (chunks.size() == chunks.capacity()) chunks.reserve(chunks.capacity() + 16);
        chunks.push_back(std::make_unique<OctreeNode[]>(CHUNK_NODES));
    }
    const int index = used++;
    (*this)[index] = OctreeNode{};
    return index;
}

}  // namespace vorn
