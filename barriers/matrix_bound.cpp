// oxfloor and oxceil: gateway (checks, outputs, host inverse) and kernels.
#include "barriers/matrix_bound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/checks.h"
#include "common/layout.h"
#include "common/outputs.h"

// ---------------------------------------------------------------- kernels

void fillSlack(const double* x, int64_t offX, int64_t offY, int n, const double* Bsym, const double* Bskew,
               int64_t ldB, BoundSide side, double* Q)
{
    const int64_t ld = 2 * static_cast<int64_t>(n);
    std::fill(Q, Q + ld * ld, 0.0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) {
            const double xv = x[offX + symEntry(n, j, i)];
            const double bv = Bsym[i + j * ldB];
            const double qs = side == lowerBound ? xv - bv : bv - xv;
            Q[i + j * ld] = qs;
            Q[j + i * ld] = qs;
            Q[(n + i) + (n + j) * ld] = qs;
            Q[(n + j) + (n + i) * ld] = qs;
        }
        for (int i = 0; i < j; ++i) {
            const double yv = x[offY + skewEntry(n, j, i)];
            const double bv = Bskew[i + j * ldB];
            const double qk = side == lowerBound ? yv - bv : bv - yv;  // Qk[i, j]; Qk[j, i] = -qk
            Q[i + (n + j) * ld] = qk;
            Q[j + (n + i) * ld] = -qk;
            Q[(n + i) + j * ld] = -qk;
            Q[(n + j) + i * ld] = qk;
        }
    }
}

void gradientBound(const double* W, int n, int64_t offX, int64_t offY, BoundSide side, double* grad)
{
    const int64_t ld = 2 * static_cast<int64_t>(n);
    const double sign = side == lowerBound ? -1.0 : 1.0;
    for (int c = 0; c < n; ++c) {
        double* g = grad + offX + symEntry(n, c, c);  // x(r, c) at g[r - c]
        g[0] += sign * (2.0 * W[c + c * ld]);
        for (int r = c + 1; r < n; ++r) g[r - c] += sign * (4.0 * W[c + r * ld]);
    }
    for (int c = 0; c < n; ++c) {
        double* g = grad + offY + skewEntry(n, c + 1, c);  // y(r, c) at g[r - c - 1]
        for (int r = c + 1; r < n; ++r) {
            const double a = W[r + (n + c) * ld], b = W[c + (n + r) * ld];
            g[r - c - 1] = 2.0 * (side == lowerBound ? a - b : b - a) + g[r - c - 1];
        }
    }
}

// For one Hessian column P' (entry q at (s, t) of its block) the rows P run
// through the packed positions of p = (r, c) column by column, so the inner
// loops walk down contiguous columns of W and of hess. Ws, Wt, Wns, Wnt are
// columns s, t, n + s, n + t of W.
void hessianBound(const double* W, int n, int64_t offX, int64_t offY, double* hess, int64_t M)
{
    const int64_t ld = 2 * static_cast<int64_t>(n);
    // Columns of X entries q = x(s, t): rows p = x(r, c) with (c < t) or (c = t, r <= s).
    for (int t = 0; t < n; ++t) {
        for (int s = t; s < n; ++s) {
            const double wq = s == t ? 1.0 : 2.0;
            const double *Ws = W + s * ld, *Wt = W + t * ld, *Wns = W + (n + s) * ld, *Wnt = W + (n + t) * ld;
            double* h = hess + (offX + symEntry(n, s, t)) * M;
            for (int c = 0; c <= t; ++c) {
                const double Wcs = Ws[c], Wct = Wt[c], Wcns = Wns[c], Wcnt = Wnt[c];
                double* hc = h + offX + symEntry(n, c, c);  // row of x(r, c) at hc[r - c]
                const int rEnd = c < t ? n - 1 : s;
                for (int r = c; r <= rEnd; ++r) {
                    const double wpq = (r == c ? 1.0 : 2.0) * wq;
                    const double v = wpq * (Wcs * Wt[r] + Ws[r] * Wct + Wcns * Wnt[r] + Wns[r] * Wcnt);
                    hc[r - c] = v + hc[r - c];
                }
            }
        }
    }
    // Columns of Y entries q = y(s, t): every X row, then rows p = y(r, c) with
    // (c < t) or (c = t, r <= s).
    for (int t = 0; t < n; ++t) {
        for (int s = t + 1; s < n; ++s) {
            const double *Ws = W + s * ld, *Wt = W + t * ld, *Wns = W + (n + s) * ld, *Wnt = W + (n + t) * ld;
            double* h = hess + (offY + skewEntry(n, s, t)) * M;
            for (int c = 0; c < n; ++c) {
                const double Wcs = Ws[c], Wct = Wt[c], Wcns = Wns[c], Wcnt = Wnt[c];
                double* hc = h + offX + symEntry(n, c, c);
                for (int r = c; r < n; ++r) {
                    const double wp2 = r == c ? 2.0 : 4.0;  // 2 w_p
                    const double v = wp2 * (Wcns * Wt[r] + Wns[r] * Wct - Ws[r] * Wcnt - Wcs * Wnt[r]);
                    hc[r - c] = v + hc[r - c];
                }
            }
            for (int c = 0; c <= t; ++c) {
                const double Wcs = Ws[c], Wct = Wt[c], Wcns = Wns[c], Wcnt = Wnt[c];
                double* hc = h + offY + skewEntry(n, c + 1, c);  // row of y(r, c) at hc[r - c - 1]
                const int rEnd = c < t ? n - 1 : s;
                for (int r = c + 1; r <= rEnd; ++r) {
                    const double v = 4.0 * (Ws[r] * Wct - Wcs * Wt[r] + Wns[r] * Wcnt - Wcns * Wnt[r]);
                    hc[r - c - 1] = v + hc[r - c - 1];
                }
            }
        }
    }
}

void copyUpper(const double* src, int64_t M, double* dst)
{
    for (int64_t j = 0; j < M; ++j)
        std::memcpy(dst + j * M, src + j * M, static_cast<size_t>(j + 1) * sizeof(double));
}

void mirrorUpper(double* H, int64_t M)
{
    const int64_t T = 64;  // tile edge: a tile of the source rows stays in cache
    for (int64_t jb = 0; jb < M; jb += T) {
        const int64_t jEnd = std::min(jb + T, M);
        for (int64_t ib = jb; ib < M; ib += T) {
            const int64_t iEnd = std::min(ib + T, M);
            for (int64_t j = jb; j < jEnd; ++j) {
                double* dst = H + j * M;  // column j below the diagonal
                for (int64_t i = std::max(ib, j + 1); i < iEnd; ++i) dst[i] = H[j + i * M];
            }
        }
    }
}

// ---------------------------------------------------------------- gateway

namespace {

// Start of symmetric block `index` (0-based) in the packed variable vector,
// from a checked layout vector.
int64_t symOffset(const double* layout, int index)
{
    int64_t off = 0;
    for (int i = 0; i < index; ++i) {
        const int64_t s = truncateCount(layout[4 + i]);
        off += s * (s + 1) / 2;
    }
    return off;
}

// Start of skew block `index` (0-based) within the skew kind.
int64_t skewOffset(const double* layout, int nSym, int index)
{
    int64_t off = 0;
    for (int i = 0; i < index; ++i) {
        const int64_t k = truncateCount(layout[4 + nSym + i]);
        off += k * (k - 1) / 2;
    }
    return off;
}

}  // namespace

void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side)
{
    const bool lower = side == lowerBound;
    const char* mod = lower ? "oxfloor" : "oxceil";
    const char* names[8] = {"layout", "x",    "symIndex", "skewIndex", lower ? "Lsym" : "Usym",
                            lower ? "Lskew" : "Uskew", "grad", "hess"};

    requireInputCount(nrhs, 8, mod, "Expecting 8 input arguments.");
    requireOutputCount(nlhs, 4, mod);
    for (int k = 0; k < 8; ++k) requireRealDouble(prhs[k], mod, k, names[k]);

    LayoutSizes sizes;
    checkLayout(prhs[0], mod, &sizes);
    const double* layout = mxGetPr(prhs[0]);

    if (numel(prhs[2]) < 1)
        failInput(mod, "badSize", "input 2 (symIndex) is empty; entry 0 must number the symmetric block.");
    if (numel(prhs[3]) < 1)
        failInput(mod, "badSize", "input 3 (skewIndex) is empty; entry 0 must number the skew block.");
    const int symIndex = requireCount(mxGetPr(prhs[2])[0], 1, sizes.nSym, mod, 2, names[2], "entry 0");
    const int skewIndex = requireCount(mxGetPr(prhs[3])[0], 1, sizes.nSkew, mod, 3, names[3], "entry 0");

    const int n = truncateCount(layout[3 + symIndex]);
    const int m = truncateCount(layout[3 + sizes.nSym + skewIndex]);
    if (n != m) {
        // Everything after this point presumes blocks of one order.
        if (!lower) mexPrintf("Something is WRONG");
        char id[32];
        std::snprintf(id, sizeof id, "%s:dimensions", mod);
        mexErrMsgIdAndTxt(id, "Dimensions are incorrect\n");
    }

    const int64_t L = rows(prhs[4]);
    if (L < n)
        failInput(mod, "badSize", "input 4 (%s) has %lld rows; the block order needs at least %d.", names[4],
                  static_cast<long long>(L), n);
    if (cols(prhs[4]) < n)
        failInput(mod, "badSize", "input 4 (%s) has %lld columns; the block order needs at least %d.", names[4],
                  static_cast<long long>(cols(prhs[4])), n);
    if (rows(prhs[5]) != L)
        failInput(mod, "badSize", "input 5 (%s) has %lld rows; it is read with the row count of input 4 (%s), %lld.",
                  names[5], static_cast<long long>(rows(prhs[5])), names[4], static_cast<long long>(L));
    if (cols(prhs[5]) < n)
        failInput(mod, "badSize", "input 5 (%s) has %lld columns; the block order needs at least %d.", names[5],
                  static_cast<long long>(cols(prhs[5])), n);

    requireMinNumel(prhs[1], sizes.N, mod, 1, names[1], "the layout's packed variables (N)");

    const int64_t M = rows(prhs[7]);
    if (cols(prhs[7]) != M)
        failInput(mod, "badSize", "input 7 (%s) is %lld x %lld; it must be square.", names[7],
                  static_cast<long long>(M), static_cast<long long>(cols(prhs[7])));
    requireMinNumel(prhs[6], M, mod, 6, names[6], "the M rows of input 7 (hess)");

    const int64_t offX = symOffset(layout, symIndex - 1);
    const int64_t offY = sizes.NS + skewOffset(layout, sizes.nSym, skewIndex - 1);
    const int64_t endX = offX + static_cast<int64_t>(n) * (n + 1) / 2;
    const int64_t endY = offY + static_cast<int64_t>(n) * (n - 1) / 2;
    if (endX > M)
        failInput(mod, "badSize", "input 7 (%s) has %lld rows; symmetric block %d ends at position %lld.", names[7],
                  static_cast<long long>(M), symIndex, static_cast<long long>(endX));
    if (endY > M)
        failInput(mod, "badSize", "input 7 (%s) has %lld rows; skew block %d ends at position %lld.", names[7],
                  static_cast<long long>(M), skewIndex, static_cast<long long>(endY));

    // All checks done: allocate and compute.
    const size_t Ms = static_cast<size_t>(M), n2 = 2 * static_cast<size_t>(n);
    mxArray* out[4] = {nullptr, nullptr, nullptr, nullptr};
    out[1] = mxCreateDoubleMatrix(Ms, Ms, mxREAL);
    out[0] = mxCreateDoubleMatrix(Ms, 1, mxREAL);
    double* hess = mxGetPr(out[1]);
    double* grad = mxGetPr(out[0]);
    if (M > 0) {
        std::memcpy(grad, mxGetPr(prhs[6]), Ms * sizeof(double));
        copyUpper(mxGetPr(prhs[7]), M, hess);
    }

    out[2] = mxCreateDoubleMatrix(n2, n2, mxREAL);
    fillSlack(mxGetPr(prhs[1]), offX, offY, n, mxGetPr(prhs[4]), mxGetPr(prhs[5]), L, side, mxGetPr(out[2]));

    mxArray* invIn[1] = {out[2]};
    mxArray* invOut[1] = {nullptr};
    const int status = mexCallMATLAB(1, invOut, 1, invIn, "inv");
    mxArray* Wa = invOut[0];
    if (status != 0 || Wa == nullptr || !mxIsDouble(Wa) || mxIsComplex(Wa) || mxIsSparse(Wa) ||
        mxGetM(Wa) != n2 || mxGetN(Wa) != n2) {
        const long long wm = Wa ? static_cast<long long>(mxGetM(Wa)) : 0;
        const long long wn = Wa ? static_cast<long long>(mxGetN(Wa)) : 0;
        if (Wa) mxDestroyArray(Wa);
        for (mxArray* a : out)
            if (a) mxDestroyArray(a);
        failInput(mod, "hostInverse",
                  "the host's \"inv\" of Q (status %d, %lld x %lld) is not a real %lld x %lld double matrix.", status,
                  wm, wn, static_cast<long long>(n2), static_cast<long long>(n2));
    }
    out[3] = Wa;
    const double* W = mxGetPr(Wa);

    gradientBound(W, n, offX, offY, side, grad);
    hessianBound(W, n, offX, offY, hess, M);
    mirrorUpper(hess, M);

    handOutputs(nlhs, plhs, out, 4);
}
