// Matrix blocks: LMI blocks and Hermitian bounds.
#include <cmath>
#include <cstring>

#include "core/derivatives.h"
#include "core/evaluate.h"
#include "sdp/cone.h"
#include "sdp/dense.h"

double** blockArrays(const Work& w, SdpPool* pool) {
    double** a = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) a[b] = poolArray<double>(pool, sq(w.blk[b].d));
    return a;
}

// Holds each matrix block at a scaled point, S = R Lam R' and Z = Ri' Lam Ri, and does the block's
// linear algebra in those coordinates. The arrays allocated here are filled by scalingFromPair
// from a starting S and Z, then moved by scalingStep along scaled directions. Between the two,
// blockSchur builds the block's part of M from the coefficients scaled by Ri, and blockMaxStep
// bounds the step against lam. The remaining functions apply A, its adjoint and the congruences
// with Ri. The scaling must be formed before anything that reads it.
void allocScaling(int d, SdpPool* pool, Scaling* s) {
    s->R = poolArray<double>(pool, sq(d));
    s->Ri = poolArray<double>(pool, sq(d));
    s->lu = poolArray<double>(pool, sq(d));
    s->piv = poolArray<BlasInt>(pool, d);
    s->lam = poolArray<double>(pool, d);
}

// Rebuilds S and Z from the scaling instead of updating them by steps, so both describe the point
// that R, Ri and lam hold. T is first R Lam, then reused for Lam Ri. Symmetrizing takes out the
// rounding difference between the triangles.
void blockPoint(int d, const Scaling& s, double* S, double* Z, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* T = poolArray<double>(pool, sq(d));
    for (int64_t k = 0; k < d; ++k)
        for (int64_t i = 0; i < d; ++i) T[i + k * d] = s.R[i + k * d] * s.lam[k];
    gemm('N', 'T', d, d, d, 1.0, T, d, s.R, d, 0.0, S, d);
    for (int64_t k = 0; k < d; ++k)
        for (int64_t i = 0; i < d; ++i) T[i + k * d] = s.lam[i] * s.Ri[i + k * d];
    gemm('T', 'N', d, d, d, 1.0, s.Ri, d, T, d, 0.0, Z, d);
    symmetrize(S, d);
    symmetrize(Z, d);
    poolReleaseTo(pool, mark);
}

// Gives the linear part A(u) only; A0 is not added. u is indexed by the problem's variables and
// B.vars maps the block's own numbering to them. Several columns may belong to one variable
// through colVar, each with its own sign.
void blockLinear(const Block& B, const double* u, double* out, SdpPool* pool) {
    void* mark = poolMark(*pool);
    if (B.byColumns) {
        // sum over columns of sign u_v c c' as (V diag) V'.
        const int64_t d = B.d, r = B.r;
        double* T = poolArray<double>(pool, d * r);
        for (int64_t k = 0; k < r; ++k) {
            const double a = B.colSign[k] * u[B.vars[B.colVar[k]]];
            for (int64_t i = 0; i < d; ++i) T[i + k * d] = a * B.cols[i + k * d];
        }
        gemm('N', 'T', d, d, r, 1.0, T, d, B.cols, d, 0.0, out, d);
    } else {
        double* ub = poolArray<double>(pool, B.nv);
        for (int64_t j = 0; j < B.nv; ++j) ub[j] = u[B.vars[j]];
        cscTimes(B.At, ub, out);
    }
    symmetrize(out, B.d);
    poolReleaseTo(pool, mark);
}

// Adds <A_j, X> to out at the problem's variable numbers, so several blocks can accumulate into
// one vector. out must hold valid values on entry.
void blockAdjointAdd(const Block& B, const double* X, double* out, SdpPool* pool) {
    if (B.byColumns) {
        // <c c', X> = c' X c for every column, from X V.
        void* mark = poolMark(*pool);
        const int64_t d = B.d, r = B.r;
        double* Y = poolArray<double>(pool, d * r);
        gemm('N', 'N', d, r, d, 1.0, X, d, B.cols, d, 0.0, Y, d);
        for (int64_t k = 0; k < r; ++k) out[B.vars[B.colVar[k]]] += B.colSign[k] * dot(B.cols + k * d, Y + k * d, d);
        poolReleaseTo(pool, mark);
        return;
    }
    for (int64_t j = 0; j < B.nv; ++j) {
        double s = 0;
        for (int64_t k = B.At.start[j]; k < B.At.start[j + 1]; ++k) s += B.At.value[k] * X[B.At.index[k]];
        out[B.vars[j]] += s;
    }
}

// Computes R^-1 X R^-T from the LU factors of R rather than with the explicit Ri. X is copied
// before out is written and not read again.
void blockRsolve(int d, const Scaling& s, const double* X, double* out, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* Y = poolArray<double>(pool, sq(d));
    std::memcpy(Y, X, sizeof(double) * sq(d));
    luSolve('N', s.lu, d, s.piv, Y, d);  // R^-1 X
    transpose(Y, d, d, out);
    luSolve('N', s.lu, d, s.piv, out, d);  // R^-1 (R^-1 X)' = (R^-1 X R^-T)'
    // The mean of the two triangles is the same for the transpose, so it
    // needs no transposing back.
    symmetrize(out, d);
    poolReleaseTo(pool, mark);
}

// With transposed set this is Ri X Ri', which takes S to Lam; without it, Ri' X Ri, which takes a
// scaled dual back to Z's coordinates. Swapping the flag still gives a symmetric matrix, but in
// the wrong coordinates.
void blockCongruence(int d, const double* Ri, const double* X, bool transposed, double* out, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* T = poolArray<double>(pool, sq(d));
    if (!transposed) {
        gemm('T', 'N', d, d, d, 1.0, Ri, d, X, d, 0.0, T, d);    // Ri' X
        gemm('N', 'N', d, d, d, 1.0, T, d, Ri, d, 0.0, out, d);  // Ri' X Ri
    } else {
        gemm('N', 'N', d, d, d, 1.0, Ri, d, X, d, 0.0, T, d);    // Ri X
        gemm('N', 'T', d, d, d, 1.0, T, d, Ri, d, 0.0, out, d);  // Ri X Ri'
    }
    symmetrize(out, d);
    poolReleaseTo(pool, mark);
}

// Adds vec(Ri A_j Ri') to column j of C, so C must be zero on entry. A stored entry v at (r, q)
// contributes v times column r of Ri times the transpose of column q. With d = 3, e = 7 means r =
// 1 and q = 2. The work is up to d^2 per stored entry.
void blockScaledColumns(const Block& B, const Scaling* s, double* C, int64_t ldC) {
    const int64_t d = B.d;
    for (int64_t j = 0; j < B.nv; ++j) {
        double* c = C + j * ldC;
        for (int64_t k = B.At.start[j]; k < B.At.start[j + 1]; ++k) {
            const int64_t e = B.At.index[k], r = e % d, q = e / d;
            const double v = B.At.value[k];
            if (s == nullptr) {
                c[r + q * d] += v;
                continue;
            }
            for (int64_t b = 0; b < d; ++b) {
                const double w = v * s->Ri[b + q * d];
                if (w == 0) continue;
                for (int64_t a = 0; a < d; ++a) c[a + b * d] += s->Ri[a + r * d] * w;
            }
        }
    }
}

namespace {

// rows x d factor F -> F Ri' (into out, same shape).
void scaleRows(const double* F, int64_t rows, int d, const double* Ri, double* out) {
    // With no rows the leading dimension would be 0, which BLAS rejects.
    if (rows == 0) return;
    gemm('N', 'T', rows, d, d, 1.0, F, rows, Ri, d, 0.0, out, rows);
}

// H (nv x nv, upper triangle) scattered into M.
void scatterUpper(const Block& B, const double* H, double* M, int64_t ldM, const int64_t* pos) {
    const int64_t nv = B.nv;
    for (int64_t j = 0; j < nv; ++j) {
        const int64_t pj = pos[B.vars[j]];
        if (pj < 0) continue;
        for (int64_t i = 0; i <= j; ++i) {
            const int64_t pi = pos[B.vars[i]];
            if (pi < 0) continue;
            const double h = H[i + j * nv];
            // M keeps its upper triangle only, and the block's order need not be M's. With pi = 5
            // and pj = 2 the entry goes to row 2, column 5.
            if (pi <= pj)
                M[pi + pj * ldM] += h;
            else
                M[pj + pi * ldM] += h;
        }
    }
}

// Columns of the scaled rows (Ri U)' formed at a time: the panel is d x this.
constexpr int64_t kRowPanel = 128;

// rows (r x d) = (Ri [U W])' (Ri null: [U W]'), the added columns U and the
// subtracted W of the block's factors, one panel of columns at a time.
void scaledRows(const CoreFactors& F, int nP, int nM, int d, const double* Ri, double* rows, SdpPool* pool) {
    const int64_t r = static_cast<int64_t>(nP) + nM;
    void* mark = poolMark(*pool);
    double* panel = Ri != nullptr ? poolArrayUnzeroed<double>(pool, d * (r < kRowPanel ? r : kRowPanel)) : nullptr;
    for (int part = 0; part < 2; ++part) {
        const double* U = part == 0 ? F.scalarPlusColumns : F.scalarMinusColumns;
        const int64_t n = part == 0 ? nP : nM, ld = part == 0 ? F.scalarPlusLd : F.scalarMinusLd;
        const int64_t row0 = part == 0 ? 0 : nP;
        for (int64_t k0 = 0; k0 < n; k0 += kRowPanel) {
            const int64_t wdt = n - k0 < kRowPanel ? n - k0 : kRowPanel;
            const double* src = U + k0 * ld;
            int64_t lds = ld;
            if (Ri != nullptr) {
                gemm('N', 'N', d, wdt, d, 1.0, Ri, d, src, ld, 0.0, panel, d);
                src = panel, lds = d;
            }
            for (int64_t i = 0; i < d; ++i)
                for (int64_t k = 0; k < wdt; ++k) rows[row0 + k0 + k + i * r] = src[i + k * lds];
        }
    }
    poolReleaseTo(pool, mark);
}

void lmiSchur(Block* B, const Scaling* s, double* H, SdpPool* pool) {
    const int d = B->d;
    const BlockLayout& L = B->core.L;
    if (L.nSym == 0 && L.nSkew == 0 && L.nRect == 0) {
        // Scalar variables alone: at x = 0 the kernel's A is the constant
        // term I exactly, and its derivatives read only the scaled rows, so
        // they are called on I and the rows (solved in place) directly.
        const CoreFactors& F = B->core.F;
        const int nP = B->core.T.scalarPlusTotal, nM = B->core.T.scalarMinusTotal;
        void* mark = poolMark(*pool);
        double* I = poolArray<double>(pool, sq(d));
        for (int64_t i = 0; i < d; ++i) I[i + i * d] = 1.0;
        double* rows = poolArrayUnzeroed<double>(pool, static_cast<int64_t>(d) * (nP + nM));
        scaledRows(F, nP, nM, d, s != nullptr ? s->Ri : nullptr, rows, pool);
        CoreFactors G = F;
        G.scalarColumns = nullptr;
        G.scalarRows = rows;
        double* grad = poolArray<double>(pool, B->nv);
        coreDerivatives(L, B->core.T, G, I, d, B->core.crossBlocks, kernelScratch(pool), grad, H, rows);
        poolReleaseTo(pool, mark);
        return;
    }
    CoreProblem P = B->core;  // a copy whose factor pointers are the scaled ones
    void* mark = poolMark(*pool);
    double* I = poolArray<double>(pool, sq(d));
    for (int64_t i = 0; i < d; ++i) I[i + i * d] = 1.0;
    P.constTerm = I;
    const CoreFactors& F = B->core.F;
    const int r = F.rScalar, nP = B->core.T.scalarPlusTotal, nM = B->core.T.scalarMinusTotal;
    double* cols = poolArray<double>(pool, static_cast<int64_t>(d) * r);
    double* rows = poolArray<double>(pool, static_cast<int64_t>(d) * r);
    if (s == nullptr) {
        for (int k = 0; k < nP; ++k)
            std::memcpy(cols + k * static_cast<int64_t>(d),
                        F.scalarPlusColumns + k * static_cast<int64_t>(F.scalarPlusLd), sizeof(double) * d);
        for (int k = 0; k < nM; ++k)
            std::memcpy(cols + (nP + k) * static_cast<int64_t>(d),
                        F.scalarMinusColumns + k * static_cast<int64_t>(F.scalarMinusLd), sizeof(double) * d);
    } else {
        CoreFactors& G = P.F;
        double* buf[8];
        const double* src[8] = {F.symPlusFactors, F.symMinusFactors, F.symPairLeft,  F.symPairRight,
                                F.skewPairLeft,   F.skewPairRight,   F.rectPairLeft, F.rectPairRight};
        const int64_t rowsOf[8] = {F.symPlusRows,  F.symMinusRows, F.symPairRows,  F.symPairRows,
                                   F.skewPairRows, F.skewPairRows, F.rectLeftRows, F.rectRightRows};
        for (int k = 0; k < 8; ++k) {
            buf[k] = poolArray<double>(pool, rowsOf[k] * d);
            if (src[k] != nullptr) scaleRows(src[k], rowsOf[k], d, s->Ri, buf[k]);
        }
        G.symPlusFactors = buf[0], G.symMinusFactors = buf[1], G.symPairLeft = buf[2], G.symPairRight = buf[3];
        G.skewPairLeft = buf[4], G.skewPairRight = buf[5], G.rectPairLeft = buf[6], G.rectPairRight = buf[7];
        if (nP > 0) gemm('N', 'N', d, nP, d, 1.0, s->Ri, d, F.scalarPlusColumns, F.scalarPlusLd, 0.0, cols, d);
        if (nM > 0)
            gemm('N', 'N', d, nM, d, 1.0, s->Ri, d, F.scalarMinusColumns, F.scalarMinusLd, 0.0,
                 cols + static_cast<int64_t>(nP) * d, d);
    }
    transpose(cols, d, r, rows);
    P.F.scalarPlusColumns = cols;
    P.F.scalarMinusColumns = cols + static_cast<int64_t>(nP) * d;
    P.F.scalarPlusLd = P.F.scalarMinusLd = d;
    P.F.scalarColumns = cols;
    P.F.scalarRows = rows;
    P.scalarRowsInPlace = rows;  // ours: the kernel solves with it instead of a copy
    double* A = poolArray<double>(pool, sq(d));
    double* grad = poolArray<double>(pool, B->nv);
    evaluateCore(P, kernelScratch(pool), A, grad, H);
    poolReleaseTo(pool, mark);
}

// <Ri A_i Ri', Ri A_j Ri'> from At: the columns vec(Ri A_i Ri') and one
// symmetric product.
void atSchur(const Block& B, const Scaling* s, double* H, SdpPool* pool) {
    const int64_t d = B.d, nv = B.nv;
    void* mark = poolMark(*pool);
    // Takes d^2 doubles per variable: d = 50 and nv = 200 need 500,000. dsyrk then forms C'C in
    // the upper triangle of H, overwriting what was there and leaving the lower triangle alone.
    double* C = poolArray<double>(pool, sq(d) * nv);
    blockScaledColumns(B, s, C, sq(d));
    if (nv > 0 && d > 0) {
        const BlasInt n = static_cast<BlasInt>(nv), k = static_cast<BlasInt>(sq(d));
        const double one = 1.0, zero = 0.0;
        dsyrk_("U", "T", &n, &k, &one, C, &k, &zero, H, &n OX_LEN1 OX_LEN1);
    }
    poolReleaseTo(pool, mark);
}

}  // namespace

void blockSchur(Block* B, const Scaling* s, double* M, int64_t ldM, const int64_t* pos, bool first, SdpPool* pool,
                int64_t* calls) {
    if (B->nv == 0) return;
    void* mark = poolMark(*pool);
    // The first block over every row of M, in M's order, writes into M
    // itself: no second matrix of M's size.
    bool direct = first && B->nv == ldM;
    // Positions 0, 1, 2 with ldM = 3 allow the direct write; 1, 0, 2 do not, since H is in the
    // block's order and has to be scattered.
    for (int64_t j = 0; j < B->nv && direct; ++j) direct = pos[B->vars[j]] == j;
    // A direct H is overwritten, not added to, so this is right only while M holds no other
    // contribution. The caller's first flag carries that condition.
    double* H = direct ? M : poolArray<double>(pool, sq(B->nv));
    if (B->kind == blockLmi) {
        lmiSchur(B, s, H, pool);
        ++*calls;
    } else {
        atSchur(*B, s, H, pool);
    }
    if (!direct) scatterUpper(*B, H, M, ldM, pos);
    poolReleaseTo(pool, mark);
}

namespace {

// From lower Cholesky factors L1 (of S) and L2 (of Z): svd(L2' L1) = U Sg Q',
// R = base L1 Q Sg^-1/2 (base null: the identity), Ri = R^-1, lam = Sg.
// L1 and L2 are overwritten (they hold Ri and the LU factors of R before
// these are copied into s); s is written only when every step succeeded,
// so base may be s->R.
bool scalingFromFactors(int d, const double* base, double* L1, double* L2, Scaling* s, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* P = poolArrayUnzeroed<double>(pool, sq(d));
    gemm('T', 'N', d, d, d, 1.0, L2, d, L1, d, 0.0, P, d);
    double* U = poolArrayUnzeroed<double>(pool, sq(d));
    double* VT = poolArrayUnzeroed<double>(pool, sq(d));
    double* sg = poolArray<double>(pool, d);
    bool ok = svdRight(P, d, sg, VT, U, pool);
    for (int i = 0; i < d && ok; ++i) ok = sg[i] > 0 && std::isfinite(sg[i]);
    if (!ok) {
        poolReleaseTo(pool, mark);
        return false;
    }
    // T = L1 Q Sg^-1/2 with Q = VT', into P (the SVD has consumed it).
    double* T = P;
    gemm('N', 'T', d, d, d, 1.0, L1, d, VT, d, 0.0, T, d);
    for (int64_t j = 0; j < d; ++j) {
        const double q = 1 / std::sqrt(sg[j]);
        for (int64_t i = 0; i < d; ++i) T[i + j * d] *= q;
    }
    // R into U (its singular vectors are not needed), its LU factors into L2.
    double* R = T;
    if (base != nullptr) {
        R = U;
        gemm('N', 'N', d, d, d, 1.0, base, d, T, d, 0.0, R, d);
    }
    double* lu = L2;
    std::memcpy(lu, R, sizeof(double) * sq(d));
    BlasInt* piv = poolArray<BlasInt>(pool, d);
    if (!luFactor(lu, d, piv)) {
        poolReleaseTo(pool, mark);
        return false;
    }
    // Ri from R itself (into L1), so that S = R Lam R' and Z = Ri' Lam Ri
    // describe one point.
    double* Ri = L1;
    for (int64_t e = 0; e < sq(d); ++e) Ri[e] = 0;
    for (int64_t i = 0; i < d; ++i) Ri[i + i * d] = 1.0;
    luSolve('N', lu, d, piv, Ri, d);
    std::memcpy(s->R, R, sizeof(double) * sq(d));
    std::memcpy(s->Ri, Ri, sizeof(double) * sq(d));
    std::memcpy(s->lu, lu, sizeof(double) * sq(d));
    std::memcpy(s->piv, piv, sizeof(BlasInt) * d);
    std::memcpy(s->lam, sg, sizeof(double) * d);
    poolReleaseTo(pool, mark);
    return true;
}

}  // namespace

bool scalingFromPair(int d, const double* S, const double* Z, Scaling* s, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* L1 = poolArrayUnzeroed<double>(pool, sq(d));
    double* L2 = poolArrayUnzeroed<double>(pool, sq(d));
    std::memcpy(L1, S, sizeof(double) * sq(d));
    std::memcpy(L2, Z, sizeof(double) * sq(d));
    bool ok = cholLower(L1, d) && cholLower(L2, d) && scalingFromFactors(d, nullptr, L1, L2, s, pool);
    poolReleaseTo(pool, mark);
    return ok;
}

bool scalingStep(int d, Scaling* s, const double* dS, const double* dZ, double step, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* L1 = poolArrayUnzeroed<double>(pool, sq(d));
    double* L2 = poolArrayUnzeroed<double>(pool, sq(d));
    for (int64_t j = 0; j < sq(d); ++j) L1[j] = step * dS[j], L2[j] = step * dZ[j];
    for (int64_t i = 0; i < d; ++i) L1[i + i * d] += s->lam[i], L2[i + i * d] += s->lam[i];
    symmetrize(L1, d);
    symmetrize(L2, d);
    bool ok = cholLower(L1, d) && cholLower(L2, d) && scalingFromFactors(d, s->R, L1, L2, s, pool);
    poolReleaseTo(pool, mark);
    return ok;
}

bool pointStep(int d, Scaling* s, double* S, double* Z, const double* dS, const double* dZ, double step,
               SdpPool* pool) {
    void* mark = poolMark(*pool);
    const int64_t dd = sq(d);
    double* L1 = poolArrayUnzeroed<double>(pool, dd);
    double* L2 = poolArrayUnzeroed<double>(pool, dd);
    double* X = poolArrayUnzeroed<double>(pool, dd);
    double* Y = poolArrayUnzeroed<double>(pool, dd);
    blockCongruence(d, s->R, dS, true, X, pool);
    blockCongruence(d, s->Ri, dZ, false, Y, pool);
    for (int64_t j = 0; j < dd; ++j) X[j] = S[j] + step * X[j], Y[j] = Z[j] + step * Y[j];
    symmetrize(X, d);
    symmetrize(Y, d);
    std::memcpy(L1, X, sizeof(double) * dd);
    std::memcpy(L2, Y, sizeof(double) * dd);
    bool ok = cholLower(L1, d) && cholLower(L2, d) && scalingFromFactors(d, nullptr, L1, L2, s, pool);
    if (ok) {
        std::memcpy(S, X, sizeof(double) * dd);
        std::memcpy(Z, Y, sizeof(double) * dd);
    }
    poolReleaseTo(pool, mark);
    return ok;
}

namespace {

// The lower triangle of sym(D^-1/2 X D^-1/2), the triangle minEig reads:
// half the square roots, no pass for the upper one.
void scaledDirection(int d, const double* lam, const double* X, double* Y) {
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = j; i < d; ++i) {
            const double q = std::sqrt(lam[i] * lam[j]);
            Y[i + j * d] = 0.5 * (X[i + j * d] / q + X[j + i * d] / q);
        }
}

// True when I + b Y (Y's lower triangle), b = a (1 + 1e-6), has a Cholesky
// factor and b |Y|_F <= 1e6: then the least eigenvalue of Y, as minEig
// computes it, is above -1 / a by far more than the rounding of either
// routine (about d eps (1 + b |Y|)), so Y's step exceeds a and its
// eigenvalue problem is not needed.
bool stepExceeds(int d, const double* Y, double a, double* M) {
    const double b = a * (1 + 1e-6);
    double f2 = 0;
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = j; i < d; ++i) f2 += (i == j ? 1 : 2) * Y[i + j * d] * Y[i + j * d];
    if (!(b * std::sqrt(f2) <= 1e6)) return false;
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = j; i < d; ++i) M[i + j * d] = (i == j ? 1 : 0) + b * Y[i + j * d];
    return cholLower(M, d);
}

}  // namespace

double blockMaxStep(int d, const double* lam, const double* dS, const double* dZ, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* Y[2] = {poolArray<double>(pool, sq(d)), poolArray<double>(pool, sq(d))};
    scaledDirection(d, lam, dS, Y[0]);
    scaledDirection(d, lam, dZ, Y[1]);
    // The side with the least diagonal entry (an upper bound on its least
    // eigenvalue) first: where its step is the smaller, a Cholesky test of
    // the other side takes the place of that side's eigenvalue problem (the
    // same alpha, to the bit).
    double least[2] = {INFINITY, INFINITY};
    for (int w = 0; w < 2; ++w)
        for (int64_t i = 0; i < d; ++i) least[w] = std::fmin(least[w], Y[w][i + i * d]);
    const int w0 = least[1] < least[0] ? 1 : 0;
    const double e0 = minEig(Y[w0], d, pool);
    double alpha = e0 < 0 ? -1 / e0 : INFINITY;
    if (std::isnan(e0)) alpha = 0;
    const double* Y1 = Y[1 - w0];
    if (alpha > 0 && std::isfinite(alpha) && stepExceeds(d, Y1, alpha, poolArrayUnzeroed<double>(pool, sq(d)))) {
        poolReleaseTo(pool, mark);
        return alpha;
    }
    const double e1 = minEig(Y1, d, pool);
    if (e1 < 0) alpha = std::fmin(alpha, -1 / e1);
    if (std::isnan(e1)) alpha = 0;
    poolReleaseTo(pool, mark);
    return alpha;
}
