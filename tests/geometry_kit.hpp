// Geometry for the test fixtures: rotations about an axis, translations, moved point lists, point
// curves, and chains built from points.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "geom/transform.hpp"
#include "pdb/structure.hpp"

namespace vorn::test {

// The rotation by `radians` about `axis` (any length but zero), then the translation `shift`.
inline Transform axisRotation(Vec3 axis, double radians, Vec3 shift = {}) {
    axis = (1 / length(axis)) * axis;
    const double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    const double x = axis.x, y = axis.y, z = axis.z;
    return Transform{{{c + x * x * k, x * y * k - z * s, x * z * k + y * s, shift.x},
                      {y * x * k + z * s, c + y * y * k, y * z * k - x * s, shift.y},
                      {z * x * k - y * s, z * y * k + x * s, c + z * z * k, shift.z}}};
}

inline Transform translation(double x, double y, double z) {
    Transform t = identityTransform;
    t.m[0][3] = x;
    t.m[1][3] = y;
    t.m[2][3] = z;
    return t;
}

inline std::vector<Vec3> moved(const Transform& t, const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    for (const Vec3& p : points) out.push_back(transformApply(t, p));
    return out;
}

// Points on a curve that is never locally collinear: radius 2.3, 100 degrees and 1.5 A per residue.
// Every window superposes onto every other window of the same length exactly.
inline std::vector<Vec3> helixPoints(int count) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) {
        const double angle = i * 100.0 * std::numbers::pi / 180.0;
        points.push_back({2.3 * std::cos(angle), 2.3 * std::sin(angle), 1.5 * i});
    }
    return points;
}

// How chainFromPoints builds its residues.
struct ChainShape {
    char chainId = 'A';
    std::set<int> withoutCa = {};  // residues that get no atoms at all
    bool threeAtoms = false;  // " N  ", " CA ", " C  " on every residue, N and C 1.2 A off the C-alpha
    bool glycines = true;     // glycine ('G') at every fourth residue, alanine ('A') elsewhere
    bool closed = false;      // ended as a reader ends a chain
};

// A chain "synthetic:<id>" of ALA residues numbered from 1, one per point, with its C-alpha (or
// three atoms) at the point.
inline std::unique_ptr<PdbChain> chainFromPoints(const std::vector<Vec3>& points, const ChainShape& shape = {}) {
    auto chain = pdbNewChain("synthetic", shape.chainId);
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        PdbResidue residue;
        residue.name[0] = 'A';
        residue.name[1] = 'L';
        residue.name[2] = 'A';
        residue.number = i + 1;
        residue.insertionCode = ' ';
        chain->sequence.codes.push_back(shape.glycines && i % 4 == 3 ? 9 : 5);  // 9 is G, 5 is A
        if (!shape.withoutCa.count(i)) {
            residue.firstAtom = chain->atomCount();
            const char* names[3] = {" N  ", " CA ", " C  "};
            const double offsets[3] = {-1.2, 0, 1.2};
            for (int a = 0; a < 3; ++a) {
                if (!shape.threeAtoms && a != 1) continue;
                PdbAtom atom;
                for (int c = 0; c < 5; ++c) atom.name[c] = names[a][c];
                atom.x = points[i].x + offsets[a];
                atom.y = points[i].y;
                atom.z = points[i].z;
                atom.residueIndex = i;
                atom.residueNumber = i + 1;
                chain->atoms.push_back(atom);
            }
            residue.lastAtom = chain->atomCount() - 1;
        }
        chain->residues.push_back(residue);
    }
    chain->closed = shape.closed;
    return chain;
}

}  // namespace vorn::test
