// Chains the fragment pairs of one gap into the best series of blocks that follow one another in
// both alignments and fit together in space.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "align/alignment.hpp"
#include "align/fragment_pairs.hpp"
#include "align/predecessor_octree.hpp"

namespace vorn {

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
    // Bounded only: the most pairs of entry and candidate it lists, the larger of candidatePairLimit and
    // candidatePairsPerEntry per entry (so that the pairs take less storage than the entries themselves);
    // a gap search that has more (long runs of identical structure) searches the octrees from the entry's
    // start backwards, leaving out the subtrees and positions whose best cumulativeScore cannot come near
    // the best link value.
    std::size_t candidatePairLimit = std::size_t{1} << 22;
    std::size_t candidatePairsPerEntry = 16;

    ChainingWorkspace();
    ~ChainingWorkspace();
    ChainingWorkspace(const ChainingWorkspace&) = delete;
    ChainingWorkspace& operator=(const ChainingWorkspace&) = delete;
};

// Frees the storage of the Bounded search's listing (made again by the next chaining that needs it).
void releaseListingStorage(ChainingWorkspace& workspace);

// Fills cumulativeScore and previous of every entry; returns the index of the entry at which the best
// chain ends (with hasNext the last entry), or -1 when there are no entries.
int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b);

// The same with caller-owned working storage and a choice of predecessor search.
int chainFragments(std::vector<FragmentPair>& entries, const FragmentPassParameters& parameters,
                   const MultipleAlignment& a, const MultipleAlignment& b, ChainingWorkspace& workspace,
                   PredecessorSearch search = PredecessorSearch::Bounded);

}  // namespace vorn
