// A cheap estimate of how well two chains align, from their C-alpha traces alone: a residue match
// by local shape, a superposition seeded on stretches of it, and a match by distance after that
// superposition. Ranks pairs much as a full merge scores them, at a small part of the cost.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "align/alignment.hpp"
#include "geom/transform.hpp"

namespace vorn {

// A chain as the estimate reads it: the C-alphas of its present residues, in chain order, and three
// local shape values per C-alpha (the distances across 3, 5 and 7 consecutive C-alphas).
struct EstimateProfile {
    std::vector<Vec3> trace;
    std::vector<float> shape;  // 3 per C-alpha
};

// Scratch space of one thread, reused across pairs so that an estimate allocates nothing once it
// has seen chains of its size.
struct EstimateWorkspace {
    std::vector<float> rows;               // two rows of the dynamic programme
    std::vector<std::uint8_t> directions;  // its traceback, (|A| + 1) x (|B| + 1)
    std::vector<Vec3> moved;               // B's trace under the current superposition
    std::vector<int> pairs;                // aligned (i, j), two ints each
    std::vector<Vec3> first, second;       // the point sets of one superposition
};

// Chains with fewer C-alphas than this have no estimate: they score 0 with everything.
constexpr int ESTIMATE_MIN_RESIDUES = 5;

EstimateProfile estimateProfileCreate(const AlignedStructure& structure);

// The estimated similarity of two chains: 0 or more, growing with the number of residues that can
// be placed close together and with how close they come. Symmetric up to rounding; 0 when either
// chain is shorter than ESTIMATE_MIN_RESIDUES.
double pairEstimate(const EstimateProfile& a, const EstimateProfile& b, EstimateWorkspace& workspace);

// Every pair's estimate, in single precision, into `matrix` (count x count, row-major): entry
// (i, j) with j < i holds the estimate of chains i and j; the diagonal and the upper triangle are
// left 0 for the caller. Runs on `threadCount` threads; the values do not depend on it.
// `finished` is called under a lock with the number of estimates made so far, from time to time
// and once at the end.
void estimateAllPairs(const std::vector<EstimateProfile>& profiles, std::vector<float>& matrix, int threadCount,
                      const std::function<void(long long)>& finished);

}  // namespace vorn
