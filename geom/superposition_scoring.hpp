// The one superposition operation of the system, between two weighted groups of alignment rows
// over a run of positions, and the RMSD score table.
#pragma once

#include "align/alignment.hpp"
#include "geom/transform.hpp"

namespace vorn {

constexpr double MISSING_RESIDUE = -5;
constexpr double SCORE_RMSD_LIMIT = 2.8;
constexpr int RMSD_SCORE_TABLE_SIZE = 3001;

// Per-residue score of an RMSD of i/1000 angstrom; entry 3000 is the end marker -99.
extern const double rmsdScoreTable[RMSD_SCORE_TABLE_SIZE];

// L times the interpolated table score; 0 when rmsd > SCORE_RMSD_LIMIT.
double rmsdTableScore(double rmsd, int L);

// One row of a group: its cells (borrowed, indexed by alignment position) and its weight. Callers
// make these views of AlignmentRows, or of a single row with a weight of its own.
struct GroupRow {
    const AlignedResidue* cells = nullptr;
    double weight = 0;
};

inline GroupRow groupRowOf(const AlignmentRow& row) { return {row.cells.data(), row.weight}; }

// RMSD of the best superposition of group 2 (positions b..b+L-1) onto group 1 (a..a+L-1); writes the
// move of group 2 onto group 1 into T. MISSING_RESIDUE when a cell of the run is not present. With
// threshold > 0 it returns the estimate early, without writing T, when its score is below threshold.
double superposeGroups(int a, int b, int firstCount, int secondCount, const GroupRow* group1Rows,
                       const GroupRow* group2Rows, int L, Transform& T, double threshold);

}  // namespace vorn
