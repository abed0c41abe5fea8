// Small alignment inputs for the engine's tests: C-alpha traces from point lists or from the ATOM
// records of a PDB text, and prepared single-member alignments of them.
#pragma once

#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "align/alignment_operations.hpp"
#include "pdb/input_stream.hpp"

namespace vorn::test {

// A trace of present residues at the given points, letters 'A'.
inline AlignedStructure traceOfPoints(const std::vector<Vec3>& points, int inputIndex) {
    AlignedStructure structure;
    structure.inputIndex = inputIndex;
    structure.residueCount = static_cast<int>(points.size());
    for (int i = 0; i < structure.residueCount; ++i) {
        structure.residues.push_back(AlignedResidue{points[i], 1, i, 'A'});
    }
    return structure;
}

// The C-alpha trace of the first chain of PDB text: one residue per change of residue number or
// insertion code among ATOM records, present when it has an atom named " CA " (first one kept).
inline AlignedStructure traceOfPdbText(const std::string& text, int inputIndex) {
    AlignedStructure structure;
    structure.inputIndex = inputIndex;
    std::string lastKey;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 3, "TER") == 0 && !structure.residues.empty()) break;
        if (line.size() < 54 || line.compare(0, 6, "ATOM  ") != 0) continue;
        const std::string key = line.substr(22, 5);
        if (key != lastKey) {
            lastKey = key;
            const int index = static_cast<int>(structure.residues.size());
            structure.residues.push_back(AlignedResidue{Vec3{}, 0, index, 'X'});
        }
        AlignedResidue& residue = structure.residues.back();
        if (residue.present || line.substr(12, 4) != " CA ") continue;
        char field[9];
        double coordinates[3];
        for (int axis = 0; axis < 3; ++axis) {
            std::memcpy(field, line.data() + 30 + 8 * axis, 8);
            field[8] = '\0';
            std::sscanf(field, "%lf", &coordinates[axis]);
        }
        residue.ca = Vec3{coordinates[0], coordinates[1], coordinates[2]};
        residue.present = 1;
    }
    structure.residueCount = static_cast<int>(structure.residues.size());
    return structure;
}

// The C-alpha trace of the first chain of a structure file, read through the input stream (so
// compressed files work where their decoder does); no residues when it cannot be read.
inline AlignedStructure traceOfFile(const std::string& path, int inputIndex) {
    std::string text;
    std::unique_ptr<InputStream> stream = inputOpen(path);
    if (stream) {
        std::string line;
        while (inputReadLine(line, *stream) > 0) text += line + "\n";
        inputClose(stream);
    }
    return traceOfPdbText(text, inputIndex);
}

// A single-member alignment of the structure with its order table and centroids, as a merge
// prepares it (consensus fitting changes nothing with one member).
inline MultipleAlignment preparedAlignment(AlignedStructure& structure) {
    MultipleAlignment alignment = alignmentFromStructure(structure);
    alignmentBuildOrderTable(alignment);
    alignmentBuildCentroids(alignment);
    return alignment;
}

// A chain-like random walk: steps of 3.8 angstrom with bond angles near 110 degrees and pseudo-random
// torsions from a fixed linear congruential sequence, so that no window repeats another.
inline std::vector<Vec3> randomWalkTrace(int count, unsigned seed) {
    std::vector<Vec3> points;
    unsigned state = seed;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65536.0;
    };
    Vec3 previous{-3.8, 0, 0}, before{-3.8 - 1.3, 2.7, 0}, current{0, 0, 0};
    points.push_back(current);
    for (int i = 1; i < count; ++i) {
        const double bond = (100 + 25 * next()) * std::numbers::pi / 180;
        const double torsion = (-180 + 360 * next()) * std::numbers::pi / 180;
        const Vec3 bc = current - previous;
        const Vec3 unitBc = (1 / length(bc)) * bc;
        Vec3 normal = cross(previous - before, unitBc);
        normal = (1 / length(normal)) * normal;
        const Vec3 m = cross(normal, unitBc);
        const Vec3 local{-3.8 * std::cos(bond), 3.8 * std::sin(bond) * std::cos(torsion),
                         3.8 * std::sin(bond) * std::sin(torsion)};
        const Vec3 step = local.x * unitBc + local.y * m + local.z * normal;
        before = previous;
        previous = current;
        current = current + step;
        points.push_back(current);
    }
    return points;
}

}  // namespace vorn::test
