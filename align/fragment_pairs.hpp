// Fragment pairs between two alignments and the three block passes that chain them into an
// ordered list of blocks, each with its own transform.
#pragma once

#include <vector>

#include "align/alignment.hpp"
#include "geom/transform.hpp"

namespace vorn {

// A candidate block, and the form in which a merge keeps its final blocks.
struct FragmentPair {
    Vec3 endPoint;           // transform applied to B's centroid at startB + length - 1
    Transform transform;     // moves B's window onto A's window
    double rotation[4] = {0, 0, 0, 1};  // unit quaternion x, y, z, w of the rotation part
    float score = 0;         // length * S(rmsd)
    float cumulativeScore = 0;
    int startA = 0;
    int startB = 0;
    int length = 0;          // 5 to 9
    int previous = -1;       // predecessor in the current chain
};

// How chainFragments finds the candidate predecessors of an entry. Bounded and Octree give the same
// results bit for bit; BruteForce differs from them only in the order of candidates of equal value.
enum class PredecessorSearch {
    // Every pair of entry and candidate that passes the tests that read no value is listed first, with a
    // grid per position of B; then each entry computes the link values of its listed candidates and
    // examines again, in the order of Octree, only those within rounding of the best.
    Bounded,
    Octree,      // the spatial index per position of B, every candidate in its order
    BruteForce,  // every entry ending at the position, in insertion order (for checking the index)
};

struct FragmentPassParameters {
    double scoreThreshold = 0;
    double minRotationCosine = 0.9238795325112867;  // cos(pi/8)
    double maxJunctionDistance = 0;
    int hasPrevious = 0;
    int hasNext = 0;
};

// The settings of pass 0, 1 or 2 (score threshold 2.0, 1.6, 0.6; junction distance 4, 5, 10), with
// hasPrevious and hasNext cleared.
FragmentPassParameters fragmentPass(int pass);
constexpr int FRAGMENT_PASS_COUNT = 3;

// Fragment buffers grow in steps of this many entries.
constexpr int FRAGMENT_BUFFER_STEP = 10240;

// Runs the three block passes on prepared alignments A and B (order tables and centroids built);
// returns the blocks in order along both alignments, empty when none is found.
std::vector<FragmentPair> runBlockPasses(const MultipleAlignment& a, const MultipleAlignment& b);

// Where the time of runBlockPasses goes (for benchmarks).
struct BlockPassStatistics {
    double enumerationSeconds = 0;  // finding and superposing fragment pairs
    double chainingSeconds = 0;     // fragment chaining and the walk back
    long long superpositions = 0;   // calls of superposeGroups
    long long fragmentPairs = 0;    // entries handed to the chaining, copies of P and N included
    long long fullSearches = 0;     // entries whose candidates the chaining examined all in the octree's order
    int gapSearches = 0;
};

// runBlockPasses that also fills *statistics (when not null).
std::vector<FragmentPair> runBlockPasses(const MultipleAlignment& a, const MultipleAlignment& b,
                                         BlockPassStatistics* statistics);

// The entries of one gap search: a copy of `previous` (when not null), every fragment pair of the gap
// that scores at least the pass threshold in enumeration order, and a copy of `next` (when not null).
// The hasPrevious and hasNext flags of `parameters` are ignored; the two pointers decide. When
// `superpositions` is not null it receives the number of windows superposed.
std::vector<FragmentPair> gapSearchEntries(const MultipleAlignment& a, const MultipleAlignment& b,
                                           const FragmentPassParameters& parameters,
                                           const FragmentPair* previous, const FragmentPair* next,
                                           long long* superpositions = nullptr);

// One gap search of pass `pass` (0 to 2) after block d of `blocks` (d = -1: the gap before the first
// block): inserts the chain found there in order after block d, replaces blocks d and d + 1 by their
// re-chained copies, and returns the number of blocks inserted. `search` picks how the chaining finds
// predecessors (every choice gives the same blocks; the others serve to check the default).
int fragmentGapSearch(const MultipleAlignment& a, const MultipleAlignment& b, int pass,
                      std::vector<FragmentPair>& blocks, int d,
                      PredecessorSearch search = PredecessorSearch::Bounded);

// Whether some block of the alignment holds the shortest fragment window (five positions). A merge
// with an alignment that holds none finds no block.
bool hasFragmentWindow(const MultipleAlignment& alignment);

// The unit quaternion (x, y, z, w) of the rotation part of t.
void rotationQuaternion(const Transform& t, double quaternion[4]);

}  // namespace vorn
