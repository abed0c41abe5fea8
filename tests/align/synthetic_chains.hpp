// Small hand-made chains and alignments for the alignment-engine tests: C-alpha traces on a
// helix-like curve, rigid motions, and chains with one or three atoms per residue.
#pragma once

#include <cmath>
#include <numbers>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "align/alignment.hpp"
#include "geom/transform.hpp"
#include "pdb/structure.hpp"

namespace vorn::test {

// Points on a curve that is never locally collinear: radius 2.3, 100 degrees and 1.5 A per residue.
inline std::vector<Vec3> helixPoints(int count) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) {
        const double angle = i * 100.0 * std::numbers::pi / 180.0;
        points.push_back({2.3 * std::cos(angle), 2.3 * std::sin(angle), 1.5 * i});
    }
    return points;
}

// Points on an irregular curve: no two windows of a few residues have the same shape.
inline std::vector<Vec3> irregularPoints(int count) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({10 * std::sin(0.37 * i) + 3 * std::cos(1.3 * i), 8 * std::cos(0.29 * i) + 2 * std::sin(1.7 * i),
                          1.8 * i + 2 * std::sin(0.9 * i)});
    }
    return points;
}

// Points on a straight line 3.8 A apart along x.
inline std::vector<Vec3> linePoints(int count) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) points.push_back({3.8 * i, 0, 0});
    return points;
}

// The rotation by `degrees` about the unit axis (ux, uy, uz), then the translation (tx, ty, tz).
inline Transform rigidMotion(double ux, double uy, double uz, double degrees, double tx, double ty, double tz) {
    const double n = std::sqrt(ux * ux + uy * uy + uz * uz);
    ux /= n;
    uy /= n;
    uz /= n;
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    Transform m;
    m.m[0][0] = t * ux * ux + c;
    m.m[0][1] = t * ux * uy - s * uz;
    m.m[0][2] = t * ux * uz + s * uy;
    m.m[1][0] = t * ux * uy + s * uz;
    m.m[1][1] = t * uy * uy + c;
    m.m[1][2] = t * uy * uz - s * ux;
    m.m[2][0] = t * ux * uz - s * uy;
    m.m[2][1] = t * uy * uz + s * ux;
    m.m[2][2] = t * uz * uz + c;
    m.m[0][3] = tx;
    m.m[1][3] = ty;
    m.m[2][3] = tz;
    return m;
}

inline Transform translation(double x, double y, double z) {
    Transform t = identityTransform;
    t.m[0][3] = x;
    t.m[1][3] = y;
    t.m[2][3] = z;
    return t;
}

inline void setAtomName(PdbAtom& atom, const char* name) {
    for (int i = 0; i < 4; ++i) atom.name[i] = name[i];
    atom.name[4] = 0;
}

// A chain with one residue per point. Residues listed in `withoutCa` get no atoms at all; with
// threeAtoms every other residue gets " N  ", " CA ", " C  " (N and C 1.2 A off the C-alpha).
// Residue codes are alanine (letter 'A') except glycine ('G') at every fourth residue.
inline std::unique_ptr<PdbChain> chainFromPoints(const std::vector<Vec3>& points, const std::set<int>& withoutCa = {},
                                                 bool threeAtoms = false) {
    auto chain = std::make_unique<PdbChain>();
    chain->chainId = 'A';
    chain->displayName = "synthetic:A";
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        PdbResidue residue;
        residue.name[0] = 'A';
        residue.name[1] = 'L';
        residue.name[2] = 'A';
        residue.number = i + 1;
        residue.insertionCode = ' ';
        chain->sequence.codes.push_back(i % 4 == 3 ? 9 : 5);  // 9 is G, 5 is A
        if (!withoutCa.count(i)) {
            residue.firstAtom = chain->atomCount();
            const char* names[3] = {" N  ", " CA ", " C  "};
            const double offsets[3] = {-1.2, 0, 1.2};
            for (int a = 0; a < 3; ++a) {
                if (!threeAtoms && a != 1) continue;
                PdbAtom atom;
                setAtomName(atom, names[a]);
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
    return chain;
}

inline std::vector<Vec3> moved(const Transform& t, const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    for (const Vec3& p : points) out.push_back(transformApply(t, p));
    return out;
}

// A multi-member alignment as a merge leaves it: blocks of the given residue ranges (the same
// residues in every member), every cell present with its structure coordinates moved by `frame`.
inline MultipleAlignment alignmentOfRanges(const std::vector<AlignedStructure*>& structures,
                                           const std::vector<std::pair<int, int>>& residueRanges,
                                           const Transform& frame = identityTransform) {
    MultipleAlignment alignment;
    alignment.members = structures;
    alignment.rows.resize(structures.size());
    for (const auto& [firstResidue, lastResidue] : residueRanges) {
        alignment.blocks.push_back({alignment.positionCount, alignment.positionCount + lastResidue - firstResidue});
        alignment.positionCount += lastResidue - firstResidue + 1;
        for (size_t k = 0; k < structures.size(); ++k) {
            for (int r = firstResidue; r <= lastResidue; ++r) {
                AlignedResidue cell = structures[k]->residues[r];
                cell.ca = transformApply(frame, cell.ca);
                alignment.rows[k].cells.push_back(cell);
            }
        }
    }
    for (AlignmentRow& row : alignment.rows) row.weight = 1.0 / structures.size();
    return alignment;
}

}  // namespace vorn::test
