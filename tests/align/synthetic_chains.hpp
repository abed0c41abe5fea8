// Small hand-made chains and alignments for the alignment-engine tests: C-alpha traces on an
// irregular curve and a line, rigid motions in degrees, and alignments of residue ranges.
#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "align/alignment.hpp"
#include "geom/transform.hpp"
#include "pdb/structure.hpp"
#include "tests/geometry_kit.hpp"

namespace vorn::test {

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

// The rotation by `degrees` about the axis (ux, uy, uz), then the translation (tx, ty, tz).
inline Transform rigidMotion(double ux, double uy, double uz, double degrees, double tx, double ty, double tz) {
    return axisRotation({ux, uy, uz}, degrees * std::numbers::pi / 180.0, {tx, ty, tz});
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
