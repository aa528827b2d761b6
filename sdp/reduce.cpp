// Facial reduction of LMI blocks at set-up, and its undoing at the exit.
//
// A scalar variable of cost 0 that only one LMI block holds (no LP row,
// bound or equality), with a semidefinite coefficient F = U U' of rank
// r < d, leaves the dual no interior: every dual Z has <F, Z> = 0, so
// Z = Q W Q' with Q a basis of F's null space, and the primal infimum is
// that of Q' A(x) Q >= 0 without the variable (which grows without bound
// towards it). gpp's e e' is such a coefficient: without the reduction
// gpp124-1 ends 1.5e-6 off its optimum.
#include <cmath>
#include <cstring>

#include "sdp/dense.h"
#include "sdp/iterate.h"
#include "sdp/reduce.h"
#include "sdp/setup.h"

namespace {

bool reduceOne(Work* w, Block* B, const int* inBlocks, const char* inRows, SdpPool* pool) {
    CoreProblem& P = B->core;
    BlockLayout& L = P.L;
    if (L.nSym + L.nSkew + L.nRect > 0 || L.nScalar == 0) return false;
    TermCounts& T = P.T;
    CoreFactors& F = P.F;
    const int d = B->d;
    int64_t col = 0;
    for (int j = 0; j < L.nScalar; col += T.scalarPlus[j], ++j) {
        const int64_t v = B->vars[j];
        if (w->c[v] != 0 || inRows[v] || inBlocks[v] > 1 || T.scalarMinus[j] > 0 || T.scalarPlus[j] == 0) continue;
        const int np = T.scalarPlus[j];
        double* U = poolArray<double>(pool, static_cast<int64_t>(d) * np);
        for (int k = 0; k < np; ++k)
            std::memcpy(U + static_cast<int64_t>(k) * d, F.scalarPlusColumns + (col + k) * F.scalarPlusLd,
                        sizeof(double) * d);
        double* Us = poolArray<double>(pool, sq(d));
        double* VT = poolArray<double>(pool, static_cast<int64_t>(np) * np);
        double* sv = poolArray<double>(pool, d < np ? d : np);
        double* Uc = poolArray<double>(pool, static_cast<int64_t>(d) * np);
        std::memcpy(Uc, U, sizeof(double) * d * np);
        if (!svdFull(Uc, d, np, sv, Us, VT, pool)) continue;
        const int k = d < np ? d : np;
        int r = 0;
        for (int i = 0; i < k; ++i) r += sv[i] > 1e-12 * sv[0] ? 1 : 0;
        if (r >= d || r == 0) continue;
        const int d2 = d - r;
        Reduction& red = B->red;
        red.active = true;
        red.var = v;
        red.d0 = d;
        red.r = r;
        red.P = Us;
        red.Q = Us + static_cast<int64_t>(r) * d;
        red.F = poolArray<double>(pool, sq(d));
        gemm('N', 'T', d, d, np, 1.0, U, d, U, d, 0.0, red.F, d);
        red.A0 = B->A0;
        red.At = B->At;
        red.nv0 = B->nv;
        red.vars0 = B->vars;
        // The reduced block: Q' A0 Q, the columns Q' u of the other variables.
        double* T1 = poolArray<double>(pool, static_cast<int64_t>(d) * d2);
        B->A0 = poolArray<double>(pool, sq(d2));
        gemm('N', 'N', d, d2, d, 1.0, red.A0, d, red.Q, d, 0.0, T1, d);
        gemm('T', 'N', d2, d2, d, 1.0, red.Q, d, T1, d, 0.0, B->A0, d2);
        symmetrize(B->A0, d2);
        const int nP = T.scalarPlusTotal - np, nM = T.scalarMinusTotal;
        double* plus = poolArray<double>(pool, static_cast<int64_t>(d2) * nP);
        double* minus = poolArray<double>(pool, static_cast<int64_t>(d2) * nM);
        for (int64_t q = 0, at = 0; q < T.scalarPlusTotal; ++q) {
            if (q >= col && q < col + np) continue;
            gemv('T', d, d2, 1.0, red.Q, d, F.scalarPlusColumns + q * F.scalarPlusLd, 0.0, plus + at * d2);
            ++at;
        }
        for (int64_t q = 0; q < nM; ++q)
            gemv('T', d, d2, 1.0, red.Q, d, F.scalarMinusColumns + q * F.scalarMinusLd, 0.0, minus + q * d2);
        for (int i = j; i + 1 < L.nScalar; ++i) {
            T.scalarPlus[i] = T.scalarPlus[i + 1];
            T.scalarMinus[i] = T.scalarMinus[i + 1];
        }
        // scalarMinus follows scalarPlus in one table: move it down by one.
        int* minusCounts = T.scalarPlus + (L.nScalar - 1);
        for (int i = 0; i < L.nScalar - 1; ++i) minusCounts[i] = T.scalarMinus[i];
        T.scalarMinus = minusCounts;
        L.nScalar -= 1;
        L.N -= 1;
        T.scalarPlusTotal = nP;
        F.scalarPlusColumns = plus;
        F.scalarMinusColumns = minus;
        F.scalarPlusLd = F.scalarMinusLd = d2;
        F.rScalar = nP + nM;
        P.d = d2;
        int64_t* vars = poolArray<int64_t>(pool, B->nv - 1);
        for (int64_t q = 0, at = 0; q < B->nv; ++q)
            if (q != j) vars[at++] = B->vars[q];
        B->vars = vars;
        B->nv -= 1;
        B->d = d2;
        countBlockAt(pool, B);  // filled by setupWork or completeBlockAt where it is read
        w->fixed[v] = 1;
        return true;
    }
    return false;
}

}  // namespace

void reduceBlocks(Work* w, SdpPool* pool) {
    const int64_t N = w->N;
    int* inBlocks = poolArray<int>(pool, N);
    char* inRows = poolArray<char>(pool, N);
    for (int b = 0; b < w->nb; ++b)
        for (int64_t j = 0; j < w->blk[b].nv; ++j)
            if (w->blk[b].At.start[j + 1] > w->blk[b].At.start[j]) inBlocks[w->blk[b].vars[j]]++;
    for (int64_t j = 0; j < N; ++j) {
        inRows[j] = w->G.start[j + 1] > w->G.start[j];
        for (int64_t k = 0; k < w->ne && !inRows[j]; ++k) inRows[j] = w->E[k + j * w->ne] != 0;
    }
    for (int b = 0; b < w->nLmi; ++b) reduceOne(w, &w->blk[b], inBlocks, inRows, pool);
}

void undoReductions(const Work& w, Outcome* o, SdpPool* pool) {
    for (int b = 0; b < w.nLmi; ++b) {
        const Block& B = w.blk[b];
        const Reduction& red = B.red;
        if (!red.active) continue;
        const int d = red.d0, d2 = B.d, r = red.r;
        double* T1 = poolArray<double>(pool, static_cast<int64_t>(d) * d2);
        double* Z = poolArray<double>(pool, sq(d));
        gemm('N', 'N', d, d2, d2, 1.0, red.Q, d, o->Z[b], d2, 0.0, T1, d);
        gemm('N', 'T', d, d, d2, 1.0, T1, d, red.Q, d, 0.0, Z, d);
        symmetrize(Z, d);
        o->Z[b] = Z;
        if (o->status == sdpInfeasible) continue;
        // The least t with S + t F >= 0, S the block at x without the
        // variable (for a direction, its linear part): with A = Q'SQ,
        // Bm = Q'SP, C = P'SP and Fp = P'FP, t is the largest eigenvalue of
        // Fp^-1/2 (Bm' A^-1 Bm - C) Fp^-1/2.
        double* xb = poolArray<double>(pool, red.nv0);
        for (int64_t j = 0; j < red.nv0; ++j) xb[j] = o->x[red.vars0[j]];
        double* S = poolArray<double>(pool, sq(d));
        cscTimes(red.At, xb, S);
        if (o->status != sdpUnbounded)
            for (int64_t e = 0; e < sq(d); ++e) S[e] += red.A0[e];
        symmetrize(S, d);
        double* SQ = poolArray<double>(pool, static_cast<int64_t>(d) * d2);
        double* SP = poolArray<double>(pool, static_cast<int64_t>(d) * r);
        gemm('N', 'N', d, d2, d, 1.0, S, d, red.Q, d, 0.0, SQ, d);
        gemm('N', 'N', d, r, d, 1.0, S, d, red.P, d, 0.0, SP, d);
        double* A = poolArray<double>(pool, sq(d2));
        double* Bm = poolArray<double>(pool, static_cast<int64_t>(d2) * r);
        double* C = poolArray<double>(pool, sq(r));
        gemm('T', 'N', d2, d2, d, 1.0, red.Q, d, SQ, d, 0.0, A, d2);
        gemm('T', 'N', d2, r, d, 1.0, red.Q, d, SP, d, 0.0, Bm, d2);
        gemm('T', 'N', r, r, d, 1.0, red.P, d, SP, d, 0.0, C, r);
        symmetrize(A, d2);
        // A is positive definite up to the primal residual; a shift of its
        // least eigenvalue to 1e-10 |S| keeps t finite.
        const double lmin = minEig(A, d2, pool), floorA = 1e-10 * std::fmax(1, norm2(S, sq(d)));
        if (lmin < floorA)
            for (int64_t i = 0; i < d2; ++i) A[i + i * d2] += floorA - lmin;
        double* FP = poolArray<double>(pool, static_cast<int64_t>(d) * r);
        double* Fp = poolArray<double>(pool, sq(r));
        gemm('N', 'N', d, r, d, 1.0, red.F, d, red.P, d, 0.0, FP, d);
        gemm('T', 'N', r, r, d, 1.0, red.P, d, FP, d, 0.0, Fp, r);
        symmetrize(Fp, r);
        if (!cholLower(A, d2) || !cholLower(Fp, r)) continue;
        trsmLeft('L', 'N', A, d2, Bm, r, d2);  // Y = La^-1 Bm
        double* K = poolArray<double>(pool, sq(r));
        gemm('T', 'N', r, r, d2, 1.0, Bm, d2, Bm, d2, 0.0, K, r);
        for (int64_t e = 0; e < sq(r); ++e) K[e] -= C[e];
        trsmLeft('L', 'N', Fp, r, K, r, r);  // Lf^-1 (Y'Y - C)
        double* Kt = poolArray<double>(pool, sq(r));
        transpose(K, r, r, Kt);
        trsmLeft('L', 'N', Fp, r, Kt, r, r);  // Lf^-1 (Lf^-1 (Y'Y - C))' = K'
        symmetrize(Kt, r);
        double* ev = poolArray<double>(pool, r);
        if (!symEig(Kt, r, ev, nullptr, pool)) continue;
        o->x[red.var] = std::fmax(0.0, ev[r - 1]);
    }
}
