// Second phase of oxcore. All factor rows of all kinds are stacked into one
// matrix S (r x d, column stride r), kinds in packed order:
//   symmetric:   input 2, input 3, input 4, input 5          (rSym rows)
//   skew:        input 9 (right factors), then input 8       (rSkew rows)
//   rectangular: input 12, then input 13                      (rRect rows)
//   scalar:      the columns of V (input 19) as rows          (rScalar rows)
// Every Gram or cross matrix is a block of S A^-1 S'. With A = R'R (Cholesky)
// S is overwritten by S R^-1 and each block is a dsyrk/dgemm on row panels of
// S. When A is not positive definite, Z = A^-1 S' comes from an LU solve and
// each block is S_K Z_L. Each matrix is formed just before the derivative
// operation that reads it and released right after.
#include "core/second_phase.h"

#include <cstdint>
#include <cstring>

#include "common/lapack.h"
#include "core/hessian.h"
#include "mex.h"


namespace {

enum { kSym = 0, kSkew = 1, kRect = 2, kScalar = 3, kKinds = 4 };

// Products of one call: the stacked rows and, on the LU path, A^-1 S'.
struct Stack {
    double* S;        // r x d; holds S R^-1 on the Cholesky path
    double* Z;        // d x r, A^-1 S' (LU path only, else null)
    int64_t r;        // total row count
    int d;
    int64_t start[kKinds];  // first row of each kind in S
    int64_t count[kKinds];  // rows of each kind
};

// Zeroed scratch of `count` doubles (at least one, so the pointer is never null).
double* scratchDoubles(int64_t count) {
    return static_cast<double*>(mxCalloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(double)));
}

// Rows row0 .. row0+m-1 of S (column stride ldS) := B (m x d, column stride m).
void copyRows(double* S, int64_t ldS, int64_t row0, const double* B, int m, int d) {
    if (m <= 0) return;
    for (int64_t k = 0; k < d; ++k)
        std::memcpy(S + row0 + k * ldS, B + k * static_cast<int64_t>(m), sizeof(double) * static_cast<size_t>(m));
}

// Rows row0 .. row0+n-1 of S := V' for V d x n with column stride d.
void copyColumnsAsRows(double* S, int64_t ldS, int64_t row0, const double* V, int n, int d) {
    for (int64_t j = 0; j < n; ++j) {
        const double* v = V + j * d;
        double* s = S + row0 + j;
        for (int64_t k = 0; k < d; ++k) s[k * ldS] = v[k];
    }
}

// Copies the upper triangle of the n x n matrix H (hess or a Gram matrix) onto
// its lower triangle, tile by tile: inside a tile each column j of the upper
// part is read contiguously and written along row j, whose cache lines the
// next columns of the tile reuse. 256 x 256 tiles measured fastest on N = 5050
// (about twice as fast as 32 x 32 tiles read along rows).
void mirrorTiled(double* H, int64_t n) {
    const int64_t tile = 256;
    for (int64_t jb = 0; jb < n; jb += tile) {
        const int64_t jEnd = jb + tile < n ? jb + tile : n;
        for (int64_t ib = 0; ib <= jb; ib += tile) {
            const int64_t iEnd = ib + tile < n ? ib + tile : n;
            for (int64_t j = jb; j < jEnd; ++j) {
                const double* col = H + j * n;
                const int64_t ie = iEnd < j ? iEnd : j;
                for (int64_t i = ib; i < ie; ++i) H[j + i * n] = col[i];
            }
        }
    }
}

// hess arrives zero-filled and every derivative operation adds into it, so a
// fresh output would be read before it is written: the OS then maps each page
// to its shared zero page on the read and copies it on the write (a second
// fault that also flushes the TLBs of the threads BLAS keeps running). One
// store of 0.0 per 4 KiB leaves the values as they are and takes one fault per
// page, as writing the array once does.
void touchPages(double* H, int64_t count) {
    const int64_t step = 4096 / sizeof(double);
    for (int64_t k = 0; k < count; k += step) H[k] = 0.0;
}

// Factors A and turns the stack into what the products need: S R^-1 when A is
// positive definite, else Z = A^-1 S' from an LU solve (warning when A is
// exactly singular; the solve then divides by the zero pivot and goes on).
void solveStack(const double* A, Stack* st) {
    const BlasInt d = st->d;
    const BlasInt r = static_cast<BlasInt>(st->r);
    const int64_t dd = static_cast<int64_t>(st->d) * st->d;
    if (st->r == 0 || st->d == 0) return;

    double* W = scratchDoubles(dd);
    for (int64_t j = 0; j < st->d; ++j)  // upper triangle is all dpotrf reads
        std::memcpy(W + j * st->d, A + j * st->d, sizeof(double) * static_cast<size_t>(j + 1));
    BlasInt info = 0;
    dpotrf_("U", &d, W, &d, &info OX_LEN1);
    if (info == 0) {
        const double one = 1.0;
        dtrsm_("R", "U", "N", "N", &r, &d, &one, W, &d, st->S, &r OX_LEN1 OX_LEN1 OX_LEN1 OX_LEN1);
        mxFree(W);
        return;
    }

    // Not positive definite: LU of the whole (symmetric) A.
    std::memcpy(W, A, sizeof(double) * static_cast<size_t>(dd));
    BlasInt* ipiv = static_cast<BlasInt*>(mxCalloc(static_cast<size_t>(st->d), sizeof(BlasInt)));
    dgetrf_(&d, &d, W, &d, ipiv, &info);
    if (info > 0)
        mexWarnMsgIdAndTxt("oxcore:singular",
                           "oxcore: the constraint matrix A is singular (zero pivot in its LU factorisation); "
                           "the gradient and Hessian come from a division by it and are not reliable.");
    double* Z = scratchDoubles(static_cast<int64_t>(st->d) * st->r);
    for (int64_t j = 0; j < st->r; ++j)  // Z := S'
        for (int64_t k = 0; k < st->d; ++k) Z[k + j * st->d] = st->S[j + k * st->r];
    dgetrs_("N", &d, &r, W, &d, ipiv, Z, &d, &info OX_LEN1);
    mxFree(ipiv);
    mxFree(W);
    st->Z = Z;
}

// Gram (kind == other) or cross matrix of two kinds: rows of kind, columns of
// other, (S_kind) A^-1 (S_other)', column stride count[kind]. Gram matrices are
// exactly symmetric in storage.
double* formProduct(const Stack& st, int kind, int other) {
    const int64_t m = st.count[kind], n = st.count[other];
    double* G = scratchDoubles(m * n);
    if (m == 0 || n == 0 || st.d == 0) return G;
    const BlasInt bm = static_cast<BlasInt>(m), bn = static_cast<BlasInt>(n), bd = st.d;
    const BlasInt ldS = static_cast<BlasInt>(st.r);
    const double one = 1.0, zero = 0.0;
    const double* Sk = st.S + st.start[kind];
    if (st.Z == nullptr) {
        if (kind == other) {
            dsyrk_("U", "N", &bm, &bd, &one, Sk, &ldS, &zero, G, &bm OX_LEN1 OX_LEN1);
            mirrorTiled(G, m);
        } else {
            dgemm_("N", "T", &bm, &bn, &bd, &one, Sk, &ldS, st.S + st.start[other], &ldS, &zero, G, &bm OX_LEN1
                   OX_LEN1);
        }
    } else {
        const double* Zo = st.Z + st.start[other] * st.d;
        dgemm_("N", "N", &bm, &bn, &bd, &one, Sk, &ldS, Zo, &bd, &zero, G, &bm OX_LEN1 OX_LEN1);
        if (kind == other) mirrorTiled(G, m);
    }
    return G;
}

}  // namespace

void secondPhase(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* A, int d,
                 bool cross, double* grad, double* hess) {
    const int N = L.N;
    const int offSym = symStart(L), offSkew = skewStart(L), offRect = rectStart(L), offScalar = scalarStart(L);

    Stack st;
    st.d = d;
    st.Z = nullptr;
    st.count[kSym] = L.nSym > 0 ? static_cast<int64_t>(F.m2) + F.m3 + F.m4 + F.m5 : 0;
    st.count[kSkew] = L.nSkew > 0 ? static_cast<int64_t>(F.m8) + F.m9 : 0;
    st.count[kRect] = L.nRect > 0 ? static_cast<int64_t>(F.m12) + F.m13 : 0;
    st.count[kScalar] = L.nScalar > 0 ? static_cast<int64_t>(F.rScalar) : 0;
    st.r = 0;
    for (int k = 0; k < kKinds; ++k) {
        st.start[k] = st.r;
        st.r += st.count[k];
    }

    st.S = scratchDoubles(st.r * d);
    if (d > 0) {
        if (L.nSym > 0) {
            int64_t row = st.start[kSym];
            copyRows(st.S, st.r, row, F.symPlusFactors, F.m2, d);
            row += F.m2;
            copyRows(st.S, st.r, row, F.symMinusFactors, F.m3, d);
            row += F.m3;
            copyRows(st.S, st.r, row, F.symPairLeft, F.m4, d);
            row += F.m4;
            copyRows(st.S, st.r, row, F.symPairRight, F.m5, d);
        }
        if (L.nSkew > 0) {
            copyRows(st.S, st.r, st.start[kSkew], F.skewPairRight, F.m9, d);
            copyRows(st.S, st.r, st.start[kSkew] + F.m9, F.skewPairLeft, F.m8, d);
        }
        if (L.nRect > 0) {
            copyRows(st.S, st.r, st.start[kRect], F.rectPairLeft, F.m12, d);
            copyRows(st.S, st.r, st.start[kRect] + F.m12, F.rectPairRight, F.m13, d);
        }
        if (L.nScalar > 0) copyColumnsAsRows(st.S, st.r, st.start[kScalar], F.scalarColumns, F.rScalar, d);
    }
    solveStack(A, &st);

    const int rSym = static_cast<int>(st.count[kSym]), rSkew = static_cast<int>(st.count[kSkew]);
    const int rRect = static_cast<int>(st.count[kRect]), rScalar = static_cast<int>(st.count[kScalar]);
    double* G;

    touchPages(hess, static_cast<int64_t>(N) * N);
    if (L.nSym > 0) {
        G = formProduct(st, kSym, kSym);
        hessianSym(G, rSym, hess, N, grad, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, offSym);
        mxFree(G);
    }
    if (L.nSkew > 0) {
        G = formProduct(st, kSkew, kSkew);
        hessianSkew(G, rSkew, hess, N, grad, L.nSkew, L.skewOrder, T.skewPair, offSkew);
        mxFree(G);
    }
    if (L.nRect > 0) {
        G = formProduct(st, kRect, kRect);
        hessianRect(G, rRect, hess, N, grad, L.nRect, L.rectDims, T.rectPair, offRect);
        mxFree(G);
    }
    if (L.nScalar > 0) {
        G = formProduct(st, kScalar, kScalar);
        hessianScalar(G, rScalar, hess, N, grad, L.nScalar, T.scalarPlus, T.scalarMinus, offScalar);
        mxFree(G);
    }

    if (cross) {
        if (L.nSym > 0 && L.nSkew > 0) {
            G = formProduct(st, kSym, kSkew);
            hessianSymSkew(G, rSym, hess, N, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, L.nSkew,
                           L.skewOrder, T.skewPair, offSym, offSkew);
            mxFree(G);
        }
        if (L.nSym > 0 && L.nRect > 0) {
            G = formProduct(st, kSym, kRect);
            hessianSymRect(G, rSym, hess, N, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, L.nRect,
                           L.rectDims, T.rectPair, offSym, offRect);
            mxFree(G);
        }
        if (L.nSym > 0 && L.nScalar > 0) {
            G = formProduct(st, kSym, kScalar);
            hessianSymScalar(G, rSym, hess, N, L.nSym, L.symOrder, T.symPlus, T.symMinus, T.symPair, L.nScalar,
                             T.scalarPlus, T.scalarMinus, offSym, offScalar);
            mxFree(G);
        }
        if (L.nSkew > 0 && L.nRect > 0) {
            G = formProduct(st, kSkew, kRect);
            hessianSkewRect(G, rSkew, hess, N, L.nSkew, L.skewOrder, T.skewPair, L.nRect, L.rectDims, T.rectPair,
                            offSkew, offRect);
            mxFree(G);
        }
        if (L.nSkew > 0 && L.nScalar > 0) {
            G = formProduct(st, kSkew, kScalar);
            hessianSkewScalar(G, rSkew, hess, N, L.nSkew, L.skewOrder, T.skewPair, L.nScalar, T.scalarPlus,
                              T.scalarMinus, offSkew, offScalar);
            mxFree(G);
        }
        if (L.nRect > 0 && L.nScalar > 0) {
            G = formProduct(st, kRect, kScalar);
            hessianRectScalar(G, rRect, hess, N, L.nRect, L.rectDims, T.rectPair, L.nScalar, T.scalarPlus,
                              T.scalarMinus, offRect, offScalar);
            mxFree(G);
        }
    }

    if (st.Z != nullptr) mxFree(st.Z);
    mxFree(st.S);
    mirrorTiled(hess, N);
}
