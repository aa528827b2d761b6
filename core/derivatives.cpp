// Derivatives of -log det A. All factor rows of all kinds are stacked into one
// matrix S (r x d, column stride r), kinds in packed order:
//   symmetric:   input 2, input 3, input 4, input 5          (rSym rows)
//   skew:        input 9 (right factors), then input 8       (rSkew rows)
//   rectangular: input 12, then input 13                      (rRect rows)
//   scalar:      the rows of V' (input 20)                   (rScalar rows)
// Every Gram or cross matrix is a block of S A^-1 S'. With A = R'R (Cholesky)
// S is overwritten by S R^-1 (A = I exactly: S is kept as it is) and each
// block is a dsyrk/dgemm on row panels of S. When A is not positive definite,
// Z = A^-1 S' comes from an LU solve and each block is S_K Z_L. Each matrix
// is formed just before the derivative operation that reads it and released
// right after.
#include "core/derivatives.h"

#include <cstdint>
#include <cstring>

#include "common/lapack.h"
#include "common/mirror.h"
#include "core/hessian.h"

namespace {

enum { kSym = 0, kSkew = 1, kRect = 2, kScalar = 3, kKinds = 4 };

// Products of one call: the stacked rows and, on the LU path, A^-1 S'.
struct Stack {
    double* S;  // r x d; holds S R^-1 on the Cholesky path
    double* Z;  // d x r, A^-1 S' (LU path only, else null)
    int64_t r;  // total row count
    int d;
    int64_t start[kKinds];  // first row of each kind in S
    int64_t count[kKinds];  // rows of each kind
};

// Rows row0 .. row0+m-1 of S (column stride ldS) := B (m x d, column stride m).
void copyRows(double* S, int64_t ldS, int64_t row0, const double* B, int m, int d) {
    if (m <= 0) return;
    for (int64_t k = 0; k < d; ++k)
        std::memcpy(S + row0 + k * ldS, B + k * static_cast<int64_t>(m), sizeof(double) * static_cast<size_t>(m));
}

// Without the cross blocks no operation writes the rows of the earlier kinds
// in the columns of a later one: hess[0 .. kindStart-1, y] := 0 for every
// column y of a kind that starts at kindStart.
void zeroCrossRows(double* hess, int N, const int* kindStart) {
    for (int k = 1; k < kKinds; ++k) {
        const int64_t end = k + 1 < kKinds ? kindStart[k + 1] : N;
        for (int64_t y = kindStart[k]; y < end; ++y)
            for (int64_t x = 0; x < kindStart[k]; ++x) hess[x + y * N] = 0.0;
    }
}

// A is exactly the identity (every entry read, a d x d pass).
bool isIdentity(const double* A, int64_t d) {
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = 0; i < d; ++i)
            if (A[i + j * d] != (i == j ? 1.0 : 0.0)) return false;
    return true;
}

// Factors A and turns the stack into what the products need: S R^-1 when A is
// positive definite, else Z = A^-1 S' from an LU solve (warning when A is
// exactly singular; the solve then divides by the zero pivot and goes on).
CoreStatus solveStack(const double* A, const Scratch& scratch, Stack* st) {
    const BlasInt d = st->d;
    const BlasInt r = static_cast<BlasInt>(st->r);
    const int64_t dd = static_cast<int64_t>(st->d) * st->d;
    if (st->r == 0 || st->d == 0) return coreOk;
    // A = I (the NT iterations' scaled block): R = I and S R^-1 is S itself.
    if (isIdentity(A, st->d)) return coreOk;

    double* W = scratchDoubles(scratch, dd);
    for (int64_t j = 0; j < st->d; ++j)  // upper triangle is all dpotrf reads
        std::memcpy(W + j * st->d, A + j * st->d, sizeof(double) * static_cast<size_t>(j + 1));
    BlasInt info = 0;
    dpotrf_("U", &d, W, &d, &info OX_LEN1);
    if (info == 0) {
        const double one = 1.0;
        dtrsm_("R", "U", "N", "N", &r, &d, &one, W, &d, st->S, &r OX_LEN1 OX_LEN1 OX_LEN1 OX_LEN1);
        scratchRelease(scratch, W);
        return coreOk;
    }

    // Not positive definite: LU of the whole (symmetric) A.
    std::memcpy(W, A, sizeof(double) * static_cast<size_t>(dd));
    BlasInt* ipiv = static_cast<BlasInt*>(scratch.zeroed(static_cast<size_t>(st->d), sizeof(BlasInt), scratch.context));
    dgetrf_(&d, &d, W, &d, ipiv, &info);
    const CoreStatus status = info > 0 ? coreSingular : coreOk;
    double* Z = scratchDoubles(scratch, static_cast<int64_t>(st->d) * st->r);
    for (int64_t j = 0; j < st->r; ++j)  // Z := S'
        for (int64_t k = 0; k < st->d; ++k) Z[k + j * st->d] = st->S[j + k * st->r];
    dgetrs_("N", &d, &r, W, &d, ipiv, Z, &d, &info OX_LEN1);
    scratchRelease(scratch, ipiv);
    scratchRelease(scratch, W);
    st->Z = Z;
    return status;
}

// Gram (kind == other) or cross matrix of two kinds: rows of kind, columns of
// other, (S_kind) A^-1 (S_other)', column stride count[kind]. Gram matrices are
// exactly symmetric in storage, or hold their upper triangle alone when
// `upperOnly` (for an operation that reads no other entry).
double* formProduct(const Stack& st, int kind, int other, const Scratch& scratch, bool upperOnly = false) {
    const int64_t m = st.count[kind], n = st.count[other];
    double* G = scratchDoubles(scratch, m * n);
    if (m == 0 || n == 0 || st.d == 0) return G;
    const BlasInt bm = static_cast<BlasInt>(m), bn = static_cast<BlasInt>(n), bd = st.d;
    const BlasInt ldS = static_cast<BlasInt>(st.r);
    const double one = 1.0, zero = 0.0;
    const double* Sk = st.S + st.start[kind];
    if (st.Z == nullptr) {
        if (kind == other) {
            dsyrk_("U", "N", &bm, &bd, &one, Sk, &ldS, &zero, G, &bm OX_LEN1 OX_LEN1);
            if (!upperOnly) mirrorUpper(G, m);
        } else {
            dgemm_("N", "T", &bm, &bn, &bd, &one, Sk, &ldS, st.S + st.start[other], &ldS, &zero, G,
                   &bm OX_LEN1 OX_LEN1);
        }
    } else {
        const double* Zo = st.Z + st.start[other] * st.d;
        dgemm_("N", "N", &bm, &bn, &bd, &one, Sk, &ldS, Zo, &bd, &zero, G, &bm OX_LEN1 OX_LEN1);
        if (kind == other && !upperOnly) mirrorUpper(G, m);
    }
    return G;
}

// The scalar kind's Gram matrix is formed whole up to kScalarWholeRows rows;
// above, in panels of about kScalarPanelColumns columns (hessianScalarPanel), so that its
// scratch is rScalar x panel instead of rScalar x rScalar.
constexpr int64_t kScalarWholeRows = 256, kScalarPanelColumns = 128;

// Rows [i0, i1) of the stack against rows [j0, j1) of it, (S_i) A^-1 (S_j)',
// into G (i1 - i0 rows used, column stride ldG); nothing when a range is empty.
void productBlock(const Stack& st, int64_t i0, int64_t i1, int64_t j0, int64_t j1, double* G, int64_t ldG) {
    if (i1 <= i0 || j1 <= j0 || st.d == 0) return;
    const BlasInt bm = static_cast<BlasInt>(i1 - i0), bn = static_cast<BlasInt>(j1 - j0), bd = st.d;
    const BlasInt ldS = static_cast<BlasInt>(st.r), lg = static_cast<BlasInt>(ldG);
    const double one = 1.0, zero = 0.0;
    if (st.Z == nullptr)
        dgemm_("N", "T", &bm, &bn, &bd, &one, st.S + i0, &ldS, st.S + j0, &ldS, &zero, G, &lg OX_LEN1 OX_LEN1);
    else
        dgemm_("N", "N", &bm, &bn, &bd, &one, st.S + i0, &ldS, st.Z + j0 * st.d, &bd, &zero, G, &lg OX_LEN1 OX_LEN1);
}

// The scalar kind's derivatives from its Gram matrix in panels of variables
// w0 .. w1-1: the panel's columns are their plus rows a_w0 .. a_w1-1 and minus
// rows E+b_w0 .. E+b_w1-1 of the stack, and only the rows hessianScalarPanel
// reads are formed (plus rows before a_w1, minus rows before E+b_w1).
void scalarInPanels(const Stack& st, const BlockLayout& L, const TermCounts& T, const Scratch& scratch, double* hess,
                    double* grad, int off) {
    const int n = L.nScalar;
    const int64_t r = st.count[kScalar], s0 = st.start[kScalar];
    int64_t E = 0;
    for (int v = 0; v < n; ++v) E += T.scalarPlus[v];
    // Panel ends: variables are added until the panel has kScalarPanelColumns.
    int64_t widest = 0;
    for (int w0 = 0; w0 < n;) {
        int64_t cols = 0;
        int w1 = w0;
        while (w1 < n && cols < kScalarPanelColumns) cols += T.scalarPlus[w1] + T.scalarMinus[w1], ++w1;
        widest = cols > widest ? cols : widest;
        w0 = w1;
    }
    double* G = scratchDoubles(scratch, r * widest);
    int64_t a0 = 0, b0 = E;  // first plus and minus row of w0 (within the kind)
    for (int w0 = 0; w0 < n;) {
        int64_t cols = 0, a1 = a0, b1 = b0;
        int w1 = w0;
        while (w1 < n && cols < kScalarPanelColumns) {
            cols += T.scalarPlus[w1] + T.scalarMinus[w1];
            a1 += T.scalarPlus[w1];
            b1 += T.scalarMinus[w1];
            ++w1;
        }
        double* Gminus = G + (a1 - a0) * r;
        productBlock(st, s0, s0 + a1, s0 + a0, s0 + a1, G, r);
        productBlock(st, s0 + E, s0 + b1, s0 + a0, s0 + a1, G + E, r);
        productBlock(st, s0, s0 + a1, s0 + b0, s0 + b1, Gminus, r);
        productBlock(st, s0 + E, s0 + b1, s0 + b0, s0 + b1, Gminus + E, r);
        hessianScalarPanel(G, static_cast<int>(r), w0, w1, hess, L.N, grad, n, T.scalarPlus, T.scalarMinus, off);
        w0 = w1, a0 = a1, b0 = b1;
    }
    scratchRelease(scratch, G);
}

}  // namespace

CoreStatus coreDerivatives(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* A, int d,
                           bool cross, const Scratch& scratch, double* grad, double* hess, double* rowsInPlace) {
    const int N = L.N;
    const int offSym = symStart(L), offSkew = skewStart(L), offRect = rectStart(L), offScalar = scalarStart(L);

    Stack st;
    st.d = d;
    st.Z = nullptr;
    st.count[kSym] = L.nSym > 0 ? static_cast<int64_t>(F.symPlusRows) + F.symMinusRows + 2 * F.symPairRows : 0;
    st.count[kSkew] = L.nSkew > 0 ? 2 * static_cast<int64_t>(F.skewPairRows) : 0;
    st.count[kRect] = L.nRect > 0 ? static_cast<int64_t>(F.rectLeftRows) + F.rectRightRows : 0;
    st.count[kScalar] = L.nScalar > 0 ? static_cast<int64_t>(F.rScalar) : 0;
    st.r = 0;
    for (int k = 0; k < kKinds; ++k) {
        st.start[k] = st.r;
        st.r += st.count[k];
    }

    // The caller's copy of V' is the stack itself when nothing else is in it.
    const bool inPlace = rowsInPlace != nullptr && st.r == st.count[kScalar] && st.r > 0;
    st.S = inPlace ? rowsInPlace : scratchDoubles(scratch, st.r * d);
    if (d > 0 && !inPlace) {
        if (L.nSym > 0) {
            int64_t row = st.start[kSym];
            copyRows(st.S, st.r, row, F.symPlusFactors, F.symPlusRows, d);
            row += F.symPlusRows;
            copyRows(st.S, st.r, row, F.symMinusFactors, F.symMinusRows, d);
            row += F.symMinusRows;
            copyRows(st.S, st.r, row, F.symPairLeft, F.symPairRows, d);
            row += F.symPairRows;
            copyRows(st.S, st.r, row, F.symPairRight, F.symPairRows, d);
        }
        if (L.nSkew > 0) {
            copyRows(st.S, st.r, st.start[kSkew], F.skewPairRight, F.skewPairRows, d);
            copyRows(st.S, st.r, st.start[kSkew] + F.skewPairRows, F.skewPairLeft, F.skewPairRows, d);
        }
        if (L.nRect > 0) {
            copyRows(st.S, st.r, st.start[kRect], F.rectPairLeft, F.rectLeftRows, d);
            copyRows(st.S, st.r, st.start[kRect] + F.rectLeftRows, F.rectPairRight, F.rectRightRows, d);
        }
        if (L.nScalar > 0) copyRows(st.S, st.r, st.start[kScalar], F.scalarRows, F.rScalar, d);
    }
    const CoreStatus status = solveStack(A, scratch, &st);

    const int rSym = static_cast<int>(st.count[kSym]), rSkew = static_cast<int>(st.count[kSkew]);
    const int rRect = static_cast<int>(st.count[kRect]), rScalar = static_cast<int>(st.count[kScalar]);
    double* G;

    // hess may arrive with any content (the gateway creates it uninitialised):
    // every operation stores its region, the rows no operation writes are set
    // to 0 and the mirror writes the lower triangle, so each entry is written
    // and none is read before (a fresh page takes one fault, on its first
    // write).
    if (!cross) {
        const int kindStart[kKinds] = {offSym, offSkew, offRect, offScalar};
        zeroCrossRows(hess, N, kindStart);
    }
    if (L.nSym > 0) {
        G = formProduct(st, kSym, kSym, scratch);
        hessianSym(G, rSym, hess, N, grad, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, offSym, true);
        scratchRelease(scratch, G);
    }
    if (L.nSkew > 0) {
        G = formProduct(st, kSkew, kSkew, scratch);
        hessianSkew(G, rSkew, hess, N, grad, L.nSkew, L.skewOrder, T.skewPair, offSkew, true);
        scratchRelease(scratch, G);
    }
    if (L.nRect > 0) {
        G = formProduct(st, kRect, kRect, scratch);
        hessianRect(G, rRect, hess, N, grad, L.nRect, L.rectDims, T.rectPair, offRect, true);
        scratchRelease(scratch, G);
    }
    if (L.nScalar > 0 && rScalar > kScalarWholeRows) {
        scalarInPanels(st, L, T, scratch, hess, grad, offScalar);
    } else if (L.nScalar > 0) {
        G = formProduct(st, kScalar, kScalar, scratch, scalarReadsUpper(L.nScalar, T.scalarPlus, T.scalarMinus));
        hessianScalar(G, rScalar, hess, N, grad, L.nScalar, T.scalarPlus, T.scalarMinus, offScalar);
        scratchRelease(scratch, G);
    }

    if (cross) {
        if (L.nSym > 0 && L.nSkew > 0) {
            G = formProduct(st, kSym, kSkew, scratch);
            hessianSymSkew(G, rSym, hess, N, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, L.nSkew, L.skewOrder,
                           T.skewPair, offSym, offSkew, true);
            scratchRelease(scratch, G);
        }
        if (L.nSym > 0 && L.nRect > 0) {
            G = formProduct(st, kSym, kRect, scratch);
            hessianSymRect(G, rSym, hess, N, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, L.nRect, L.rectDims,
                           T.rectPair, offSym, offRect, true);
            scratchRelease(scratch, G);
        }
        if (L.nSym > 0 && L.nScalar > 0) {
            G = formProduct(st, kSym, kScalar, scratch);
            hessianSymScalar(G, rSym, hess, N, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, L.nScalar,
                             T.scalarPlus, T.scalarMinus, offSym, offScalar, true);
            scratchRelease(scratch, G);
        }
        if (L.nSkew > 0 && L.nRect > 0) {
            G = formProduct(st, kSkew, kRect, scratch);
            hessianSkewRect(G, rSkew, hess, N, L.nSkew, L.skewOrder, T.skewPair, L.nRect, L.rectDims, T.rectPair,
                            offSkew, offRect, true);
            scratchRelease(scratch, G);
        }
        if (L.nSkew > 0 && L.nScalar > 0) {
            G = formProduct(st, kSkew, kScalar, scratch);
            hessianSkewScalar(G, rSkew, hess, N, L.nSkew, L.skewOrder, T.skewPair, L.nScalar, T.scalarPlus,
                              T.scalarMinus, offSkew, offScalar, true);
            scratchRelease(scratch, G);
        }
        if (L.nRect > 0 && L.nScalar > 0) {
            G = formProduct(st, kRect, kScalar, scratch);
            hessianRectScalar(G, rRect, hess, N, L.nRect, L.rectDims, T.rectPair, L.nScalar, T.scalarPlus,
                              T.scalarMinus, offRect, offScalar, true);
            scratchRelease(scratch, G);
        }
    }

    if (st.Z != nullptr) scratchRelease(scratch, st.Z);
    if (!inPlace) scratchRelease(scratch, st.S);
    mirrorUpper(hess, N);
    return status;
}
