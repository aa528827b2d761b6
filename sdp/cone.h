// The cone families of the method and what the iteration asks of each:
// matrix blocks (LMI blocks and Hermitian bounds, cone_lmi.cpp) and the LP
// rows with the scalar bounds as rows (cone_lp.cpp). A matrix block keeps
// its Nesterov-Todd scaling as R with V = R R' and R^-1 S R^-T = R' Z R =
// diag(lam), its inverse Ri and the LU factors of R; LP rows keep s and z.
#pragma once
#include <cstdint>

#include "common/lapack.h"
#include "sdp/memory.h"
#include "sdp/setup.h"

struct Scaling {
    double* R;
    double* Ri;
    double* lu;  // LU factors of R
    BlasInt* piv;
    double* lam;
};

// One zero d x d array per block.
double** blockArrays(const Work& w, SdpPool* pool);
// Per block: the scaling arrays, allocated once.
void allocScaling(int d, SdpPool* pool, Scaling* s);
// S = R diag(lam) R' and Z = Ri' diag(lam) Ri, exactly symmetric.
void blockPoint(int d, const Scaling& s, double* S, double* Z, SdpPool* pool);
// out = A_b(u) - A0_b (the linear part) at the full vector u; d x d.
void blockLinear(const Block& B, const double* u, double* out, SdpPool* pool);
// out[vars] += <A_i, X> for the block's variables.
void blockAdjointAdd(const Block& B, const double* X, double* out, SdpPool* pool);
// out = R^-1 X R^-T (the primal side's scaling: solves with R); out may be X.
void blockRsolve(int d, const Scaling& s, const double* X, double* out, SdpPool* pool);
// out = Ri' X Ri (transposed = false) or Ri X Ri' (true); out may be X.
void blockCongruence(int d, const double* Ri, const double* X, bool transposed, double* out, SdpPool* pool);
// Adds the block's Schur matrix <Ri A_i Ri', Ri A_j Ri'> into the upper
// triangle of M (ldM x ldM; variable v sits at row pos[v], none when -1).
// s null: the identity scaling; first: nothing has been added to M yet. LMI blocks by evaluateCore on the factors
// carried through the scaling (one call, counted in *calls); Hermitian
// bounds from At.
void blockSchur(Block* B, const Scaling* s, double* M, int64_t ldM, const int64_t* pos, bool first, SdpPool* pool,
                int64_t* calls);
// Column j of C (rows d^2, stride ldC, zero on entry) becomes
// vec(Ri A_j Ri') for the block's variable j (s null: vec(A_j)).
void blockScaledColumns(const Block& B, const Scaling* s, double* C, int64_t ldC);
// The scaling of the pair (S, Z), both positive definite: Cholesky factors
// and one SVD. False when either factorisation fails.
bool scalingFromPair(int d, const double* S, const double* Z, Scaling* s, SdpPool* pool);
// The scaling of the point (lam + step dS, lam + step dZ) in the scaled
// coordinates of s, written into s; false (s unchanged) when the new point
// is not positive definite.
bool scalingStep(int d, Scaling* s, const double* dS, const double* dZ, double step, SdpPool* pool);
// Largest alpha with diag(lam) + alpha dS and diag(lam) + alpha dZ positive
// semidefinite (Inf when both directions are).
double blockMaxStep(int d, const double* lam, const double* dS, const double* dZ, SdpPool* pool);

// LP rows: adds G' diag(w) G into M (upper triangle, positions pos).
void lpSchur(const Csc& G, const double* w, double* M, int64_t ldM, const int64_t* pos, SdpPool* pool);
// out += G' (w .* (G u)); w null: the identity.
void lpProductAdd(const Csc& G, const double* w, const double* u, double* out, SdpPool* pool);
