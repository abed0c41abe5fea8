// Least-squares superposition: the Kabsch fit by Jacobi eigen decomposition, with proper rotations
// only, and a closed-form RMSD estimate used as a cheap filter.
#pragma once

#include "geom/transform.hpp"

namespace vorn {

constexpr double FIT_FAILED = 100000;
constexpr double ESTIMATE_FAILED = 500000;
constexpr int SWEEP_LIMIT = 80;

// RMSD of the optimal proper superposition for M = R^T R, correlation R, L positions and half-norm e;
// writes the rotation into U's rotation part. FIT_FAILED when the decomposition does not converge.
double kabschFit(const Transform& M, const Transform& R, int L, double e, Transform& U);

// kabschFit of `count` inputs of L positions, the eigen decompositions side by side in SSE2 lanes (up to
// four at once), each lane doing the operations of the single call in its order: rmsd[i] and U[i] equal
// kabschFit(M[i], R[i], L, e[i], U[i]) bit for bit.
void kabschFitBatch(int count, const Transform M[], const Transform R[], int L, const double e[], Transform U[],
                    double rmsd[]);

// Forms M = R^T R and returns kabschFit.
double kabschFitFromCorrelation(const Transform& R, int L, double e, Transform& U);

// The move of group 2 onto group 1: to the origin from c2, the rotation U (whose translation column
// is zero), then to c1.
Transform fittedMove(const Transform& U, const Vec3& c1, const Vec3& c2);

// Forms M = R^T R into `M` and returns the RMSD from closed-form eigenvalues (reflections allowed);
// ESTIMATE_FAILED when the roots are not usable.
double kabschRmsdEstimate(const Transform& R, int L, double e, Transform& M);

// kabschRmsdEstimate of `count` inputs of L positions side by side in SSE2 lanes (up to four at once),
// each lane doing the operations of the single call in its order: rmsd[i] and M[i] equal
// kabschRmsdEstimate(R[i], L, e[i], M[i]) bit for bit.
void kabschRmsdEstimateBatch(int count, const Transform R[], int L, const double e[], Transform M[], double rmsd[]);

}  // namespace vorn
