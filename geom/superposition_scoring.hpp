// The one superposition operation of the system, between two weighted groups of alignment rows
// over a run of positions, and the RMSD score table.
#pragma once

#include "align/alignment.hpp"
#include "geom/parallel_tasks.hpp"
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

// Longest run a GroupWindow holds: the longest fragment window.
constexpr int GROUP_WINDOW_LIMIT = 9;

// What superposeGroups computes from one group alone over a run of up to GROUP_WINDOW_LIMIT
// positions. The fragment search superposes each window of A against every window of B, so it forms
// these once per window instead of once per pair.
struct GroupWindow {
    Vec3 centroid;                         // mean over positions of the weighted mean position
    double weight[GROUP_WINDOW_LIMIT];     // total weight of the group at each position
    Vec3 mean[GROUP_WINDOW_LIMIT];         // weighted mean offset from the centroid
    double spread[GROUP_WINDOW_LIMIT];     // weighted mean squared distance from the centroid
    int length = 0;
    bool missing = false;                  // a cell of the run is not present (nothing else is set)
    bool weightless = false;               // some position has a total weight of 0
};

// The window of `count` rows over positions start .. start + L - 1 (1 <= L <= GROUP_WINDOW_LIMIT).
void groupWindowOf(const GroupRow* rows, int count, int start, int L, GroupWindow& window);

// superposeGroups of the moving window onto the fixed one, bit for bit, from their GroupWindows of
// equal length: the same RMSD, the same transform, the same early return and MISSING_RESIDUE.
double superposeWindows(const GroupWindow& fixed, const GroupWindow& moving, Transform& T, double threshold);

// superposeWindows of each moving window onto one fixed window, all of its length, with a positive
// threshold: results[i] and T[i] equal superposeWindows(fixed, *moving[i], T[i], threshold) bit for bit
// (T[i] untouched where that leaves it). The pairs are taken two at a time in SSE2 lanes, each lane doing
// the operations of the single call in its order.
void superposeWindowBatch(const GroupWindow& fixed, const GroupWindow* const moving[], int count, Transform T[],
                          double threshold, double results[]);

// Rows of C-alphas stored position by position: the C-alpha of row r at position k is
// ca[k * stride + r]. A group is `count` rows from row `first` on, weights[0] being that of row
// `first`.
struct PackedGroup {
    const Vec3* ca = nullptr;
    int stride = 0;
    int first = 0;
    int count = 0;
    const double* weights = nullptr;
};

// superposeGroups (0, 0, group1.count, group2.count, ..., L, T, -1) of rows whose cells over
// positions 0..L-1 are all present: the same sums in the same order, so the same RMSD and T bit
// for bit. The sums of each position are made on `pool`'s threads when one is given, and then added
// up in position order.
double superposePackedGroups(const PackedGroup& group1, const PackedGroup& group2, int L, Transform& T,
                             TaskPool* pool);

}  // namespace vorn
