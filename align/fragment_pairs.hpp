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

struct FragmentPassParameters {
    double scoreThreshold = 0;
    double minRotationCosine = 0.9238795325112867;  // cos(pi/8)
    double maxJunctionDistance = 0;
    int hasPrevious = 0;
    int hasNext = 0;
};

// Runs the three block passes on prepared alignments A and B (order tables and centroids built);
// returns the blocks in order along both alignments, empty when none is found.
std::vector<FragmentPair> runBlockPasses(const MultipleAlignment& a, const MultipleAlignment& b);

// The unit quaternion (x, y, z, w) of the rotation part of t.
void rotationQuaternion(const Transform& t, double quaternion[4]);

}  // namespace vorn
