// The shared body of oxfloor and oxceil: one symmetric block X and one skew
// block Y of order n, a bound B = (Bsym, Bskew) below (oxfloor) or above
// (oxceil) them, the 2n x 2n slack matrix Q = [[Qs, Qk], [-Qk, Qs]] and the
// derivatives of -log det Q with respect to the packed entries of X and Y.
//
// Positions: x(r, c), r >= c, lies at offX + symEntry(n, r, c) of the packed
// variable vector; y(r, c), r > c, at offY + skewEntry(n, r, c). X lies before
// Y (offX + n(n+1)/2 <= offY). Arrays are column-major; hess is M x M with
// column stride M.
#pragma once
#include <cstdint>
#include "mex.h"

// Side of the bound. lowerBound: Qs = X - Bsym, Qk = Y - Bskew (oxfloor);
// upperBound: Qs = Bsym - X, Qk = Bskew - Y (oxceil).
enum BoundSide { lowerBound, upperBound };

// Fills Q (2n x 2n, column stride 2n, all entries written). Only the entries
// (i, j) with i <= j < n of Bsym and i < j < n of Bskew are read; both have
// column stride ldB.
void fillSlack(const double* x, int64_t offX, int64_t offY, int n, const double* Bsym, const double* Bskew,
               int64_t ldB, BoundSide side, double* Q);

// Adds the gradient of -log det Q to the entries of X and Y in grad. W is the
// inverse of Q (2n x 2n, column stride 2n); only its rows 0 to n-1 are read.
void gradientBound(const double* W, int n, int64_t offX, int64_t offY, BoundSide side, double* grad);

// Adds the Hessian values of -log det Q to hess[P, P'] for every pair of X and
// Y entries at positions P <= P' (the same on both sides). Only rows 0 to n-1
// of W are read; only entries on and above the diagonal of hess are written.
void hessianBound(const double* W, int n, int64_t offX, int64_t offY, double* hess, int64_t M);

// Copies the entries (i, j), i <= j, of the M x M matrix src into dst (both with
// column stride M); the lower triangle of dst is left as it is.
void copyUpper(const double* src, int64_t M, double* dst);

// Makes the M x M matrix H symmetric from its upper triangle: H[j, i] = H[i, j]
// for i < j, copied tile by tile.
void mirrorUpper(double* H, int64_t M);

// The whole module call of oxfloor (lowerBound) or oxceil (upperBound): checks,
// outputs, the host's "inv" of Q, gradient, Hessian and mirror.
void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side);
