// The textbook formulation of the derivatives of -log det A, the peer of the
// benchmarks: with W = A^-1 and D_t = dA/dx_t dense (d x d, column t of D),
//   M_t = W D_t W,   hess[s,t] = <D_s, M_t>,   grad[t] = -trace(W D_t) = -<W, D_t>,
// written plainly with LAPACK/BLAS.
#pragma once
#include <vector>

namespace bench {

// A: d x d symmetric positive definite. D: d*d x N. M: d*d x N scratch.
// grad: N, hess: N x N.
void textbookDerivatives(const double* A, int d, const double* D, int N, double* M, double* grad, double* hess);

}  // namespace bench
