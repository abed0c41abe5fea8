// Chains the fragment pairs of one gap into the best series of blocks that follow one another in
// both alignments and fit together in space.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "align/fragment_pairs.hpp"

namespace vorn {

// A node of the octree that holds, per position of B, the fragment pairs ending there, keyed by
// their endPoint. A leaf (itemCount > 0) keeps entry indices in slots; an inner node keeps child
// node indices (-1 for none). Exactly 128 bytes on a 64-byte boundary (two cache lines), so a
// 524,288-byte chunk holds 4096 nodes.
struct alignas(64) OctreeNode {
    Vec3 center;
    Vec3 min;
    Vec3 max;
    int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    double radius = 0;  // largest distance from center to a point stored at or below the node
    int itemCount = 0;  // entries held directly; 0 for an inner node
    int depth = 0;      // 0 at a root
    int overflow = -1;  // at the depth limit: node holding the items beyond the first six
    float highestScore = -std::numeric_limits<float>::infinity();  // cumulativeScore at or below the node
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

    OctreeNode& operator[](int index) { return chunks[index >> CHUNK_SHIFT][index & (CHUNK_NODES - 1)]; }
    const OctreeNode& operator[](int index) const {
        return chunks[index >> CHUNK_SHIFT][index & (CHUNK_NODES - 1)];
    }
    int allocate();  // index of a fresh default node
    void releaseAll() { used = 0; }
};

// What the first tests on a candidate predecessor read, packed per entry so that rejecting one touches
// a single cache line: its rotation, its value and its last positions in A and B.
struct CandidateKey {
    double rotation[4] = {0, 0, 0, 1};
    float cumulativeScore = 0;
    int endA = 0;
    int endB = 0;
    int unused = 0;
};

// Storage of the Bounded search, defined with it.
struct BoundedScratch;

// Working storage of the chaining, reused across the gap searches of one block-pass run.
struct ChainingWorkspace {
    OctreePool pool;
    std::vector<CandidateKey> keys;          // per entry, filled when the entry is indexed
    std::vector<std::vector<int>> endingAt;  // BruteForce only: entries inserted per position of B
    std::unique_ptr<BoundedScratch> bounded;
    // Bounded only, for tests and benchmarks: entries whose candidates were all examined in the octree's
    // order, because one of the best lay within rounding of the query radius, where the octree decides
    // whether it is seen.
    long long fullSearches = 0;
    // Bounded only: the most pairs of entry and candidate it lists; a gap search that has more (long runs
    // of identical structure) searches the octrees from the entry's start backwards, leaving out the
    // subtrees and positions whose best cumulativeScore cannot come near the best link value.
    std::size_t candidatePairLimit = std::size_t{1} << 22;

    ChainingWorkspace();
    ~ChainingWorkspace();
    ChainingWorkspace(const ChainingWorkspace&) = delete;
    ChainingWorkspace& operator=(const ChainingWorkspace&) = delete;
};

// Fills cumulativeScore and previous of every entry; returns the index of the entry at which the best
// chain ends (with hasNext the last entry), or -1 when there are no entries.
int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b);

// The same with caller-owned working storage and a choice of predecessor search.
int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace,
                   PredecessorSearch search = PredecessorSearch::Bounded);

}  // namespace vorn
