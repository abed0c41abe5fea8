#include "geom/superposition_scoring.hpp"

namespace vorn {

// Placeholders until superposition scoring lands.
const double rmsdScoreTable[RMSD_SCORE_TABLE_SIZE] = {};
double rmsdTableScore(double, int) { return 0; }
double superposeGroups(int, int, int, int, const GroupRow*, const GroupRow*, int, Transform&, double) {
    return MISSING_RESIDUE;
}

}  // namespace vorn
