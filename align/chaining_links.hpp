// The tests a candidate predecessor of one entry must pass and its link value, shared by every
// predecessor search of the chaining.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "align/fragment_chaining.hpp"
#include "align/predecessor_octree.hpp"

namespace vorn {

inline constexpr double LINK_BASE = 4.0;
inline constexpr double SMALLEST_BEND_ANGLE = 0.1;

// True when a fragment ending at position e lies strictly before position s in every member, read from
// the order table entry of s.
inline bool endsStrictlyBefore(const std::vector<int>& orderEntry, int e) {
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
inline void searchEveryCandidate(const OctreePool& pool, const LinkTests& tests, const std::vector<Vec3>& centroidsB,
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

}  // namespace vorn
