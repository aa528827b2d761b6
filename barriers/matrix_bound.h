// Kernels of oxfloor and oxceil: one symmetric block X and one skew block Y
// of order n, a bound B = (Bsym, Bskew) below (oxfloor) or above (oxceil)
// them, the 2n x 2n slack matrix Q = [[Qs, Qk], [-Qk, Qs]] and the derivatives
// of -log det Q with respect to the packed entries of X and Y.
//
// Positions: x(r, c), r >= c, lies at offX + symEntry(n, r, c) of the packed
// variable vector; y(r, c), r > c, at offY + skewEntry(n, r, c). X lies before
// Y (offX + n(n+1)/2 <= offY). Arrays are column-major; hess is M x M with
// column stride M.
#pragma once
#include <cstdint>

// Side of the bound. lowerBound: Qs = X - Bsym, Qk = Y' - Bskew (oxfloor);
// upperBound: Qs = Bsym - X, Qk = Bskew - Y' (oxceil). Entry (i, j), i < j,
// of Qk is thus y(j, i) - Bskew[i, j] (or its negative).
enum BoundSide { lowerBound, upperBound };

// Q    2n x 2n, column stride 2n, every entry written.
// x    the packed variable vector, read at the entries of X and Y.
// Bsym, Bskew  column stride ldB, read: the entries (i, j) with i <= j < n of
//      Bsym and i < j < n of Bskew.
void fillSlack(const double* x, int64_t offX, int64_t offY, int n, const double* Bsym, const double* Bskew, int64_t ldB,
               BoundSide side, double* Q);

// W     the inverse of Q, 2n x 2n, column stride 2n, read in rows 0 to n-1.
// grad  added into at the entries of X and Y: the gradient of -log det Q.
void gradientBound(const double* W, int n, int64_t offX, int64_t offY, BoundSide side, double* grad);

// W     as for gradientBound.
// hess  M x M, column stride M, added into at [P, P'] for every pair of X and
//       Y entries at positions P <= P' (upper triangle only): the Hessian of
//       -log det Q.
void hessianBound(const double* W, int n, int64_t offX, int64_t offY, double* hess, int64_t M);

// Copies the entries (i, j), i <= j, of the M x M matrix src into dst (both with
// column stride M); the lower triangle of dst is left as it is.
void copyUpper(const double* src, int64_t M, double* dst);
