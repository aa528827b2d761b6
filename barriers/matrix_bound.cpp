// Kernels of oxfloor and oxceil: the slack matrix Q, and the derivatives of
// -log det Q from its inverse.
#include "barriers/matrix_bound.h"

#include <algorithm>
#include <cstring>

#include "common/layout.h"

void fillSlack(const double* x, int64_t offX, int64_t offY, int n, const double* Bsym, const double* Bskew, int64_t ldB,
               BoundSide side, double* Q) {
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

void gradientBound(const double* W, int n, int64_t offX, int64_t offY, BoundSide side, double* grad) {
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
void hessianBound(const double* W, int n, int64_t offX, int64_t offY, double* hess, int64_t M) {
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

void copyUpper(const double* src, int64_t M, double* dst) {
    for (int64_t j = 0; j < M; ++j) std::memcpy(dst + j * M, src + j * M, static_cast<size_t>(j + 1) * sizeof(double));
}
