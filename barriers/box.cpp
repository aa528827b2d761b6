/*
 * Computes both slacks of each scalar, then builds the gradient and diagonal Hessian terms from
 * their reciprocals.
 */
#include "barriers/box.h"

void boxBarrier(const double* x, const double* lo, const double* up, int nScalar, int64_t u, double* grad, double* hess,
                int64_t M, double* slack, double* recip, double* status) {
    for (int i = 0; i < nScalar; ++i) {
        const double a = x[i] - lo[i];
        const double b = up[i] - x[i];
        *status = 1.0;
        slack[2 * i] = a;
        slack[2 * i + 1] = b;
        const double ra = 1.0 / a, rb = 1.0 / b;
        recip[2 * i] = ra;
        recip[2 * i + 1] = rb;
        const int64_t p = u + i;
        // For x = 1, lo = 0, up = 3 this adds 0.5 - 1 = -0.5.
        grad[p] = (rb - ra) + grad[p];
        hess[p + p * M] = (ra * ra + rb * rb) + hess[p + p * M];
    }
}
