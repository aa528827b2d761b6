// The slacks of the dual-scaling method, their Schur matrix, step lengths
// and dual matrices; every matrix of a block is d x d, column-major.
#include "sdp/dual_point.h"

#include <cmath>
#include <cstring>

#include "core/evaluate.h"
#include "sdp/cone.h"
#include "sdp/dense.h"

namespace {

// X = L^-1 X L^-T for a symmetric X, in one reduction (d^3 flops, half
// of two triangular solves): the lower triangle, mirrored when `full`.
void lowerCongruence(const double* L, int64_t d, double* X, bool full) {
    if (d == 0) return;
    const BlasInt one = 1, n = static_cast<BlasInt>(d);
    BlasInt info = 0;
    dsygst_(&one, "L", &n, X, &n, L, &n, &info OX_LEN1);
    if (full)
        for (int64_t j = 0; j < d; ++j)
            for (int64_t i = j + 1; i < d; ++i) X[j + i * d] = X[i + j * d];
}

// Least eigenvalue of L^-1 D L^-T (D symmetric, full; L lower triangular)
// by Lanczos with full reorthogonalisation, on products with L^-T, D and
// L^-1 (4 d^2 flops a step): the Ritz value, never below the eigenvalue, once
// its residual is within 1e-2 of it (at most 40 steps). Orders up to 40 by
// the reduction and one eigenvalue problem.
double leastEig(const double* L, const double* D, int64_t d, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double least = NAN;
    if (d <= 40) {
        double* R = poolArray<double>(pool, sq(d));
        std::memcpy(R, D, sizeof(double) * sq(d));
        lowerCongruence(L, d, R, false);
        // All eigenvalues (dsyevr's QR path, dsterf) cost less at these
        // orders than the bisection for the least one alone: truss's blocks
        // of order 2 to 5 spent a fifth of their time in it.
        double* ev = poolArrayUnzeroed<double>(pool, d);
        if (symEig(R, d, ev, nullptr, pool)) least = ev[0];
        poolReleaseTo(pool, mark);
        return least;
    }
    const int64_t kmax = 40;
    double* V = poolArray<double>(pool, d * (kmax + 1));
    double* a = poolArray<double>(pool, kmax);
    double* b = poolArray<double>(pool, kmax);
    double* ev = poolArray<double>(pool, kmax);
    double* y = poolArray<double>(pool, kmax);
    double* work = poolArray<double>(pool, 5 * kmax);
    BlasInt* iwork = poolArray<BlasInt>(pool, 3 * kmax);
    BlasInt* iblock = poolArray<BlasInt>(pool, kmax);
    BlasInt* isplit = poolArray<BlasInt>(pool, kmax);
    double* u = poolArray<double>(pool, d);
    const BlasInt n = static_cast<BlasInt>(d), one = 1;
    const double po = 1.0, ze = 0.0;
    for (int64_t i = 0; i < d; ++i) V[i] = 1 + 0.3 * std::sin(1.7 * static_cast<double>(i) + 0.5);
    const double n0 = norm2(V, d);
    for (int64_t i = 0; i < d; ++i) V[i] /= n0;
    for (int64_t j = 0; j < kmax; ++j) {
        double* v = V + j * d;
        double* w = V + (j + 1) * d;
        std::memcpy(u, v, sizeof(double) * d);
        dtrsv_("L", "T", "N", &n, L, &n, u, &one OX_LEN1 OX_LEN1 OX_LEN1);
        dsymv_("L", &n, &po, D, &n, u, &one, &ze, w, &one OX_LEN1);
        dtrsv_("L", "N", "N", &n, L, &n, w, &one OX_LEN1 OX_LEN1 OX_LEN1);
        a[j] = dot(v, w, d);
        for (int pass = 0; pass < 2; ++pass)
            for (int64_t i = 0; i <= j; ++i) {
                const double h = dot(V + i * d, w, d);
                for (int64_t e = 0; e < d; ++e) w[e] -= h * V[i * d + e];
            }
        b[j] = norm2(w, d);
        const int64_t k = j + 1;
        if (k % 5 == 0 || k == kmax || !(b[j] > 1e-12 * std::fabs(a[j]))) {
            // The least eigenvalue of the tridiagonal T (bisection) and its
            // vector (inverse iteration), whose last entry gives the residual.
            const BlasInt nk = static_cast<BlasInt>(k), first = 1;
            const double none = 0;
            BlasInt found = 0, nsplit = 0, info = 0;
            dstebz_("I", "B", &nk, &none, &none, &first, &first, &none, a, b, &found, &nsplit, ev, iblock, isplit, work,
                    iwork, &info OX_LEN1 OX_LEN1);
            if (info != 0 || found != 1) break;
            dstein_(&nk, a, b, &found, ev, iblock, isplit, y, &nk, work, iwork, iwork + k, &info);
            if (info != 0) break;
            least = ev[0];
            if (std::fabs(b[j] * y[k - 1]) <= 1e-2 * std::fabs(least) || !(b[j] > 1e-12 * std::fabs(a[j]))) break;
        }
        for (int64_t e = 0; e < d; ++e) w[e] /= b[j];
    }
    poolReleaseTo(pool, mark);
    return least;
}

// X = L^-1 X L^-T (trans 'N') or L^-T X L^-1 (trans 'T') for a symmetric X;
// T is d x d scratch.
void congruenceBy(const double* L, int64_t d, char trans, double* X, double* T) {
    if (trans == 'N') {
        lowerCongruence(L, d, X, true);
        return;
    }
    trsmLeft('L', trans, L, d, X, d, d);
    transpose(X, d, d, T);
    trsmLeft('L', trans, L, d, T, d, d);
    std::memcpy(X, T, sizeof(double) * sq(d));
    symmetrize(X, d);
}

// L^-1 of a lower Cholesky factor, d x d.
void lowerInverse(const double* L, int64_t d, double* Li) {
    std::memset(Li, 0, sizeof(double) * sq(d));
    for (int64_t i = 0; i < d; ++i) Li[i + i * d] = 1;
    trsmLeft('L', 'N', L, d, Li, d, d);
}

// H (nv x nv, upper triangle) added into M at the cone rows of the block's
// variables.
void scatterUpper(const Block& B, const double* H, double* M, int64_t ldM, const int64_t* pos) {
    for (int64_t j = 0; j < B.nv; ++j) {
        const int64_t pj = pos[B.vars[j]];
        if (pj < 0) continue;
        for (int64_t i = 0; i <= j; ++i) {
            const int64_t pi = pos[B.vars[i]];
            if (pi < 0) continue;
            const double h = H[i + j * B.nv];
            if (pi <= pj)
                M[pi + pj * ldM] += h;
            else
                M[pj + pi * ldM] += h;
        }
    }
}

// out += G' v.
void rowsAdjointAdd(const Csc& G, const double* v, double* out) {
    for (int64_t j = 0; j < G.cols; ++j) {
        double a = 0;
        for (int64_t k = G.start[j]; k < G.start[j + 1]; ++k) a += G.value[k] * v[G.index[k]];
        out[j] += a;
    }
}

// Hessian and gradient of -log det of an LMI block at x, shifted by r, from
// one evaluateCore call; H is nv x nv.
void lmiDerivatives(const Block& B, const double* x, double r, double* H, double* grad, SdpPool* pool) {
    const int64_t d = B.d;
    CoreProblem P = B.core;
    double* xb = poolArray<double>(pool, B.nv);
    for (int64_t j = 0; j < B.nv; ++j) xb[j] = x[B.vars[j]];
    const BlockLayout& L = P.L;
    P.symValues = xb;
    P.skewValues = xb + L.NS;
    P.rectValues = xb + L.NS + L.NK;
    P.scalarValues = xb + L.NS + L.NK + L.NR;
    double* C = poolArray<double>(pool, sq(d));
    std::memcpy(C, B.A0, sizeof(double) * sq(d));
    for (int64_t i = 0; i < d; ++i) C[i + i * d] += r;
    P.constTerm = C;
    // The derivatives read the scalar columns as one d x r matrix V and V'.
    CoreFactors& F = P.F;
    const int64_t nP = P.T.scalarPlusTotal, nM = P.T.scalarMinusTotal, rs = nP + nM;
    double* V = poolArray<double>(pool, d * rs);
    double* Vt = poolArray<double>(pool, d * rs);
    for (int64_t k = 0; k < nP; ++k)
        std::memcpy(V + k * d, F.scalarPlusColumns + k * F.scalarPlusLd, sizeof(double) * d);
    for (int64_t k = 0; k < nM; ++k)
        std::memcpy(V + (nP + k) * d, F.scalarMinusColumns + k * F.scalarMinusLd, sizeof(double) * d);
    transpose(V, d, rs, Vt);
    F.scalarColumns = V;
    F.scalarRows = Vt;
    double* A = poolArray<double>(pool, sq(d));
    evaluateCore(P, kernelScratch(pool), A, grad, H);
}

// The Hessian (upper triangle, nv x nv) and gradient of -log det S of a
// block over scalar variables alone, from the factor L of S it already has:
// with A_v = sum_k sigma_k u_k u_k' (sigma_k = 1 for an added column, -1 for a
// subtracted one) and K = (L^-1 U)' (L^-1 U) over all its columns,
//   H_vw = sum_{k in v, l in w} sigma_k sigma_l K_kl^2,  grad_v = -sum_{k in v} sigma_k K_kk.
// The same values as evaluateCore's, without its second Cholesky of S.
void scalarDerivatives(const Block& B, const double* L, double* H, double* grad, SdpPool* pool) {
    const int64_t d = B.d;
    const CoreProblem& P = B.core;
    const CoreFactors& F = P.F;
    const int64_t nP = P.T.scalarPlusTotal, nM = P.T.scalarMinusTotal, r = nP + nM, nv = B.nv;
    void* mark = poolMark(*pool);
    double* W = poolArray<double>(pool, d * r);
    double* K = poolArray<double>(pool, r * r);
    int64_t* var = poolArray<int64_t>(pool, r);
    double* sign = poolArray<double>(pool, r);
    for (int64_t k = 0; k < nP; ++k)
        std::memcpy(W + k * d, F.scalarPlusColumns + k * F.scalarPlusLd, sizeof(double) * d);
    for (int64_t k = 0; k < nM; ++k)
        std::memcpy(W + (nP + k) * d, F.scalarMinusColumns + k * F.scalarMinusLd, sizeof(double) * d);
    // Columns are stored variable by variable: scalarPlus[s] added ones of
    // variable s in order, and the same for the subtracted ones.
    for (int64_t s = 0, kp = 0, km = nP; s < P.L.nScalar; ++s) {
        for (int t = 0; t < P.T.scalarPlus[s]; ++t, ++kp) var[kp] = s, sign[kp] = 1;
        for (int t = 0; t < P.T.scalarMinus[s]; ++t, ++km) var[km] = s, sign[km] = -1;
    }
    trsmLeft('L', 'N', L, d, W, r, d);
    gemm('T', 'N', r, r, d, 1.0, W, d, W, d, 0.0, K, r);
    for (int64_t e = 0; e < sq(nv); ++e) H[e] = 0;
    for (int64_t j = 0; j < nv; ++j) grad[j] = 0;
    for (int64_t l = 0; l < r; ++l) {
        const int64_t vl = var[l];
        for (int64_t k = 0; k < r; ++k) {
            const int64_t vk = var[k];
            if (vk > vl) continue;
            const double kl = K[k + l * r];
            H[vk + vl * nv] += sign[k] * sign[l] * kl * kl;
        }
        grad[vl] -= sign[l] * K[l + l * r];
    }
    poolReleaseTo(pool, mark);
}

// The same Hessian and gradient from the entries of At and S^-1 (formed
// once, 2 d^3 flops): H_vw = <S^-1 A_v S^-1, A_w> = sum over the entries
// (a, b) of A_v and (c, e) of A_w of A_v,ab A_w,ce S^-1_ac S^-1_be, and
// grad_v = -<S^-1, A_v>; nnz_v nnz_w products per entry of H. For sparse
// coefficients (theta: two entries per variable) far less than K's cols^2 d.
void sparseDerivatives(const Block& B, const double* L, double* H, double* grad, SdpPool* pool) {
    const int64_t d = B.d, nv = B.nv;
    const Csc& A = B.At;
    void* mark = poolMark(*pool);
    double* Li = poolArray<double>(pool, sq(d));
    double* Si = poolArray<double>(pool, sq(d));
    lowerInverse(L, d, Li);
    gemm('T', 'N', d, d, d, 1.0, Li, d, Li, d, 0.0, Si, d);
    symmetrize(Si, d);
    const int64_t nnz = A.start[nv];
    int64_t* row = poolArrayUnzeroed<int64_t>(pool, nnz);  // each entry's row a and column b
    int64_t* col = poolArrayUnzeroed<int64_t>(pool, nnz);
    for (int64_t k = 0; k < nnz; ++k) row[k] = A.index[k] % d, col[k] = A.index[k] / d;
    for (int64_t w = 0; w < nv; ++w) {
        const int64_t w0 = A.start[w], w1 = A.start[w + 1];
        for (int64_t v = 0; v <= w; ++v) {
            double h = 0;
            for (int64_t k = A.start[v]; k < A.start[v + 1]; ++k) {
                const double* Sa = Si + row[k] * d;  // S^-1_ac = Sa[c]
                const double* Sb = Si + col[k] * d;
                double t = 0;
                for (int64_t l = w0; l < w1; ++l) t += A.value[l] * Sa[row[l]] * Sb[col[l]];
                h += A.value[k] * t;
            }
            H[v + w * nv] = h;
        }
        double g = 0;
        for (int64_t l = w0; l < w1; ++l) g += A.value[l] * Si[A.index[l]];
        grad[w] = -g;
    }
    poolReleaseTo(pool, mark);
}

// Whether sparseDerivatives costs less than K (cols^2 d + cols d^2 flops)
// for a block of cols factor columns whose At is at hand.
bool sparseCheaper(const Block& B, int64_t cols) {
    if (B.At.index == nullptr) return false;
    double pairs = 0, total = 0;
    for (int64_t v = 0; v < B.nv; ++v) {
        const double n = static_cast<double>(B.At.start[v + 1] - B.At.start[v]);
        pairs += n * n;
        total += n;
    }
    const double d = B.d, c = static_cast<double>(cols);
    const double sparse = 2.0 * (total * total + pairs) / 2 + 2 * d * d * d, dense = c * c * d + c * d * d;
    return sparse < dense;
}

}  // namespace

void allocDualSlack(const Work& w, SdpPool* pool, DualSlack* sl) {
    sl->S = poolArray<double*>(pool, w.nb);
    sl->L = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        sl->S[b] = poolArray<double>(pool, sq(w.blk[b].d));
        sl->L[b] = poolArray<double>(pool, sq(w.blk[b].d));
    }
    sl->s = poolArray<double>(pool, w.nl);
}

bool dualSlackAt(const Work& w, const double* x, double r, DualSlack* sl, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t d = B.d;
        double* S = sl->S[b];
        blockLinear(B, x, S, pool);
        for (int64_t e = 0; e < sq(d); ++e) S[e] += B.A0[e];
        for (int64_t i = 0; i < d; ++i) S[i + i * d] += r;
        std::memcpy(sl->L[b], S, sizeof(double) * sq(d));
        if (!cholLower(sl->L[b], d)) return false;
    }
    cscTimes(w.G, x, sl->s);
    for (int64_t i = 0; i < w.nl; ++i) {
        sl->s[i] += w.h[i] + r;
        if (!(sl->s[i] > 0)) return false;
    }
    return true;
}

void dualSchur(const Work& w, const double* x, double r, const DualSlack& sl, const int64_t* pos, double* M, double* g,
               int64_t* calls, SdpPool* pool) {
    const int64_t n = w.nCone;
    std::memset(M, 0, sizeof(double) * sq(n));
    for (int64_t j = 0; j < w.N; ++j) g[j] = 0;
    bool empty = true;
    for (int b = 0; b < w.nb; ++b) {
        Block& B = w.blk[b];
        if (B.nv == 0) continue;
        void* mark = poolMark(*pool);
        if (B.kind == blockLmi) {
            // The first block over every row of M, in M's order, writes M.
            bool direct = empty && B.nv == n;
            for (int64_t j = 0; j < B.nv && direct; ++j) direct = pos[B.vars[j]] == j;
            double* H = direct ? M : poolArray<double>(pool, sq(B.nv));
            double* grad = poolArray<double>(pool, B.nv);
            const BlockLayout& BL = B.core.L;
            const int64_t cols = B.core.T.scalarPlusTotal + B.core.T.scalarMinusTotal;
            // K costs cols^2 d: measured faster than evaluateCore up to 5 d
            // columns (theta1), slower at 12 d (theta2).
            const bool scalarOnly =
                BL.nSym + BL.nSkew + BL.nRect == 0 && BL.NS + BL.NK + BL.NR == 0 && B.nv == BL.nScalar;
            if (scalarOnly && sparseCheaper(B, cols))
                sparseDerivatives(B, sl.L[b], H, grad, pool);
            else if (scalarOnly && cols <= 8 * B.d)
                scalarDerivatives(B, sl.L[b], H, grad, pool);
            else
                lmiDerivatives(B, x, r, H, grad, pool), ++*calls;
            for (int64_t j = 0; j < B.nv; ++j) g[B.vars[j]] -= grad[j];
            if (!direct) scatterUpper(B, H, M, n, pos);
        } else {
            // <L^-1 A_i L^-T, L^-1 A_j L^-T> = <S^-1 A_i S^-1, A_j>.
            Scaling sc;
            std::memset(&sc, 0, sizeof sc);
            sc.Ri = poolArray<double>(pool, sq(B.d));
            lowerInverse(sl.L[b], B.d, sc.Ri);
            blockSchur(&B, &sc, M, n, pos, false, pool, calls);
            double* Si = poolArray<double>(pool, sq(B.d));
            gemm('T', 'N', B.d, B.d, B.d, 1.0, sc.Ri, B.d, sc.Ri, B.d, 0.0, Si, B.d);
            blockAdjointAdd(B, Si, g, pool);
        }
        empty = false;
        poolReleaseTo(pool, mark);
    }
    if (w.nl > 0) {
        void* mark = poolMark(*pool);
        double* wl = poolArray<double>(pool, w.nl);
        double* t = poolArray<double>(pool, w.nl);
        for (int64_t i = 0; i < w.nl; ++i) t[i] = 1 / sl.s[i], wl[i] = t[i] * t[i];
        lpSchur(w.G, wl, M, n, pos, pool);
        rowsAdjointAdd(w.G, t, g);
        poolReleaseTo(pool, mark);
    }
    (void)r;
}

void dualSchurProduct(const Work& w, const DualSlack& sl, const double* u, double* out, SdpPool* pool) {
    for (int64_t j = 0; j < w.N; ++j) out[j] = 0;
    void* mark = poolMark(*pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* X = poolArray<double>(pool, sq(B.d));
        double* T = poolArray<double>(pool, sq(B.d));
        blockLinear(B, u, X, pool);
        congruenceBy(sl.L[b], B.d, 'N', X, T);
        congruenceBy(sl.L[b], B.d, 'T', X, T);
        blockAdjointAdd(B, X, out, pool);
    }
    if (w.nl > 0) {
        double* t = poolArray<double>(pool, w.nl);
        cscTimes(w.G, u, t);
        for (int64_t i = 0; i < w.nl; ++i) t[i] /= sl.s[i] * sl.s[i];
        rowsAdjointAdd(w.G, t, out);
    }
    poolReleaseTo(pool, mark);
}

void dualBorder(const Work& w, const DualSlack& sl, double* m, double* mrr, double* gr, SdpPool* pool) {
    for (int64_t j = 0; j < w.N; ++j) m[j] = 0;
    double rr = 0, r1 = 0;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t d = B.d;
        void* mark = poolMark(*pool);
        double* Li = poolArray<double>(pool, sq(d));
        double* Si = poolArray<double>(pool, sq(d));
        double* S2 = poolArray<double>(pool, sq(d));
        lowerInverse(sl.L[b], d, Li);
        gemm('T', 'N', d, d, d, 1.0, Li, d, Li, d, 0.0, Si, d);
        gemm('N', 'N', d, d, d, 1.0, Si, d, Si, d, 0.0, S2, d);
        symmetrize(S2, d);
        blockAdjointAdd(B, S2, m, pool);
        rr += dot(Si, Si, sq(d));
        for (int64_t i = 0; i < d; ++i) r1 += Si[i + i * d];
        poolReleaseTo(pool, mark);
    }
    if (w.nl > 0) {
        void* mark = poolMark(*pool);
        double* t2 = poolArray<double>(pool, w.nl);
        for (int64_t i = 0; i < w.nl; ++i) {
            const double t = 1 / sl.s[i];
            t2[i] = t * t;
            rr += t * t;
            r1 += t;
        }
        rowsAdjointAdd(w.G, t2, m);
        poolReleaseTo(pool, mark);
    }
    *mrr = rr;
    *gr = r1;
}

void dualPairAt(const Work& w, const double* dx1, const double* dx2, DualPair* p, SdpPool* pool) {
    p->D1 = poolArray<double*>(pool, w.nb);
    p->D2 = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        p->D1[b] = poolArray<double>(pool, sq(w.blk[b].d));
        p->D2[b] = poolArray<double>(pool, sq(w.blk[b].d));
        blockLinear(w.blk[b], dx1, p->D1[b], pool);
        blockLinear(w.blk[b], dx2, p->D2[b], pool);
    }
    p->a1 = poolArray<double>(pool, w.nl);
    p->a2 = poolArray<double>(pool, w.nl);
    cscTimes(w.G, dx1, p->a1);
    cscTimes(w.G, dx2, p->a2);
}

double dualMaxStep(const Work& w, const DualSlack& sl, const DualPair& p, double c2, double dr, double enough,
                   SdpPool* pool) {
    void* mark = poolMark(*pool);
    double** D = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        const int64_t d = w.blk[b].d;
        D[b] = poolArray<double>(pool, sq(d));
        for (int64_t e = 0; e < sq(d); ++e) D[b][e] = p.D1[b][e] + c2 * p.D2[b][e];
        for (int64_t i = 0; i < d; ++i) D[b][i + i * d] += dr;
    }
    double* a = poolArray<double>(pool, w.nl);
    for (int64_t i = 0; i < w.nl; ++i) a[i] = p.a1[i] + c2 * p.a2[i] + dr;
    bool ok = true;
    for (int64_t i = 0; i < w.nl && ok; ++i) ok = sl.s[i] + enough * a[i] > 0;
    for (int b = 0; b < w.nb && ok; ++b) {
        const int64_t d = w.blk[b].d;
        double* T = poolArray<double>(pool, sq(d));
        for (int64_t e = 0; e < sq(d); ++e) T[e] = sl.S[b][e] + enough * D[b][e];
        ok = cholLower(T, d);
    }
    double alpha = ok ? enough : INFINITY;
    for (int b = 0; b < w.nb && !ok; ++b) {
        const double e = leastEig(sl.L[b], D[b], w.blk[b].d, pool);
        if (std::isnan(e)) alpha = 0;
        if (e < 0) alpha = std::fmin(alpha, -1 / e);
    }
    for (int64_t i = 0; i < w.nl && !ok; ++i)
        if (a[i] < 0) alpha = std::fmin(alpha, -sl.s[i] / a[i]);
    poolReleaseTo(pool, mark);
    return alpha;
}

bool dualBoundTest(const Work& w, const DualSlack& sl, const DualPair& p, double t, double* tMax, SdpPool* pool) {
    double top = INFINITY;
    bool ok = true;
    for (int64_t i = 0; i < w.nl && ok; ++i) {
        const double v = sl.s[i] - p.a1[i] + t * p.a2[i];
        ok = v > 0;
        if (p.a2[i] < 0 && tMax != nullptr) top = std::fmin(top, t + v / -p.a2[i]);
    }
    for (int b = 0; b < w.nb && ok; ++b) {
        const int64_t d = w.blk[b].d;
        void* mark = poolMark(*pool);
        double* P = poolArray<double>(pool, sq(d));
        for (int64_t e = 0; e < sq(d); ++e) P[e] = sl.S[b][e] - p.D1[b][e] + t * p.D2[b][e];
        ok = cholLower(P, d);
        if (ok && tMax != nullptr) {
            const double e = leastEig(P, p.D2[b], d, pool);
            if (std::isnan(e)) top = t;
            if (e < 0) top = std::fmin(top, t - 1 / e);
        }
        poolReleaseTo(pool, mark);
    }
    if (tMax != nullptr) *tMax = top;
    return ok;
}

void dualMatrices(const Work& w, const DualSlack& sl, const double* dx, double mu, double* const* Z, double* z,
                  SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t d = B.d;
        void* mark = poolMark(*pool);
        double* X = Z[b];
        double* T = poolArray<double>(pool, sq(d));
        blockLinear(B, dx, X, pool);
        // L^-1 (S - A(dx)) L^-T as I - L^-1 A(dx) L^-T: L^-1 S L^-T formed
        // by the solves differs from I by about eps cond(S), which near the
        // boundary is the dual residual's size.
        for (int64_t e = 0; e < sq(d); ++e) X[e] = -X[e];
        congruenceBy(sl.L[b], d, 'N', X, T);
        for (int64_t i = 0; i < d; ++i) X[i + i * d] += 1;
        congruenceBy(sl.L[b], d, 'T', X, T);  // S^-1 (S - A(dx)) S^-1
        for (int64_t e = 0; e < sq(d); ++e) X[e] *= mu;
        poolReleaseTo(pool, mark);
    }
    if (w.nl > 0) {
        void* mark = poolMark(*pool);
        double* a = poolArray<double>(pool, w.nl);
        cscTimes(w.G, dx, a);
        for (int64_t i = 0; i < w.nl; ++i) z[i] = mu * (1 - a[i] / sl.s[i]) / sl.s[i];
        poolReleaseTo(pool, mark);
    }
}
