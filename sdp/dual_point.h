// What the dual-scaling method computes at one point x of the working data:
// the slacks S_b = A_b(x) + r I and s = G x + h + r (r > 0 only while a
// strictly feasible x is being found), their Cholesky factors, the Schur
// matrix of -log det S - sum log s, the step to the boundary and the dual
// matrices Z(mu) of a Newton direction.
#pragma once
#include <cstdint>

#include "sdp/memory.h"
#include "sdp/setup.h"

// Per block: S and its lower Cholesky factor L (d x d each); the rows' s.
struct DualSlack {
    double** S;
    double** L;
    double* s;
};

void allocDualSlack(const Work& w, SdpPool* pool, DualSlack* sl);
// Forms the slacks at (x, r) and factors them; false when a block is not
// positive definite or a row not positive (the slacks are then partial).
bool dualSlackAt(const Work& w, const double* x, double r, DualSlack* sl, SdpPool* pool);
// The Schur matrix over the cone variables (upper triangle of M, nCone x
// nCone, row pos[v] for variable v) and g = A'(S^-1) + G'(1/s) over all N
// (zero outside the cone variables), at the factored slack of (x, r). LMI
// blocks over scalar variables of at most 8 d columns from the columns'
// products with L^-1, other LMI blocks by one evaluateCore call each at
// A0 + r I and x (counted in *calls), Hermitian bounds from At with the
// scaling L^-1.
void dualSchur(const Work& w, const double* x, double r, const DualSlack& sl, const int64_t* pos, double* M, double* g,
               int64_t* calls, SdpPool* pool);
// out = sum_b A_b'(S_b^-1 A_b(u) S_b^-1) + G'((G u) ./ s.^2) over N: the
// Schur matrix times u from the blocks' own data, for the refinement.
void dualSchurProduct(const Work& w, const DualSlack& sl, const double* u, double* out, SdpPool* pool);
// The border of the shift r in the Schur matrix: m = A'(S^-2) + G'(1/s^2)
// over N, mrr = sum tr(S^-2) + sum 1/s^2 and gr = sum tr(S^-1) + sum 1/s.
void dualBorder(const Work& w, const DualSlack& sl, double* m, double* mrr, double* gr, SdpPool* pool);
// A(dx1), A(dx2) per block and G dx1, G dx2: the two parts of the
// directions dx1 + c dx2 whose steps and bounds an iteration tests.
struct DualPair {
    double **D1, **D2;
    double *a1, *a2;
};
void dualPairAt(const Work& w, const double* dx1, const double* dx2, DualPair* p, SdpPool* pool);
// Largest alpha with S + alpha (D1 + c2 D2 + dr I) and s + alpha (a1 + c2 a2
// + dr) positive semidefinite (Inf when the direction never leaves the
// cone; blocks above order 40 by Lanczos, which may overestimate it by
// 1 %), or `enough` when alpha = enough keeps every block positive definite
// (one Cholesky per block instead of an eigenvalue problem).
double dualMaxStep(const Work& w, const DualSlack& sl, const DualPair& p, double c2, double dr, double enough,
                   SdpPool* pool);
// Whether P(t) = S - D1 + t D2 (and the rows' s - a1 + t a2) is positive
// definite at t; when it is and tMax is not null, *tMax is an estimate from
// above (Lanczos) of the largest t' >= t for which it stays semidefinite
// (Inf: none), to be checked by a test at the t' chosen.
bool dualBoundTest(const Work& w, const DualSlack& sl, const DualPair& p, double t, double* tMax, SdpPool* pool);
// Z_b = mu S^-1 (S - A(dx)) S^-1 and z = mu (1/s - (G dx) ./ s^2) at the
// factored slack (r = 0).
void dualMatrices(const Work& w, const DualSlack& sl, const double* dx, double mu, double* const* Z, double* z,
                  SdpPool* pool);
