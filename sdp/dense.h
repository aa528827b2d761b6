// Dense linear algebra of the solver on column-major arrays, through
// LAPACK/BLAS (common/lapack.h). Sizes are int64_t; each call passes them
// to the library's integer type.
#pragma once
#include <cstdint>

#include "common/lapack.h"
#include "sdp/memory.h"

// C = alpha op(A) op(B) + beta C, op 'N' or 'T'.
void gemm(char ta, char tb, int64_t m, int64_t n, int64_t k, double alpha, const double* A, int64_t lda,
          const double* B, int64_t ldb, double beta, double* C, int64_t ldc);
// y = alpha op(A) x + beta y.
void gemv(char ta, int64_t m, int64_t n, double alpha, const double* A, int64_t lda, const double* x, double beta,
          double* y);
// A = L L' in place (lower triangle; the strict upper triangle is zeroed).
bool cholLower(double* A, int64_t n);
// A = R' R in place (upper triangle read and written, the lower left alone).
bool cholUpper(double* A, int64_t n);
// B = op(T)^-1 B for a triangular T ('L' or 'U'), n x nrhs.
void trsmLeft(char uplo, char trans, const double* T, int64_t n, double* B, int64_t nrhs, int64_t ldb);
// LU of a square A in place; piv has n entries.
bool luFactor(double* A, int64_t n, BlasInt* piv);
// B = op(A)^-1 B from luFactor's A and piv.
void luSolve(char trans, const double* A, int64_t n, const BlasInt* piv, double* B, int64_t nrhs);
// Smallest eigenvalue of the symmetric A (lower triangle read; A is kept).
double minEig(const double* A, int64_t n, SdpPool* pool);
// All eigenvalues (ascending) and, when V is not null, the eigenvectors.
bool symEig(const double* A, int64_t n, double* w, double* V, SdpPool* pool);
// A = U diag(s) VT (A is destroyed); U and VT square (m x m, n x n).
bool svdFull(double* A, int64_t m, int64_t n, double* s, double* U, double* VT, SdpPool* pool);
// A = U diag(s) VT for the square A (n x n, destroyed), s and VT alone:
// the steps of svdFull's divide and conquer for a square matrix without the
// product that forms U (W, n x n, is its scratch).
bool svdRight(double* A, int64_t n, double* s, double* VT, double* W, SdpPool* pool);
// G = A' A for the square A (n x n), both triangles.
void gramT(const double* A, int64_t n, double* G);
// out = W X W for symmetric W and X (n x n), exactly symmetric.
void sandwich(const double* W, const double* X, int64_t n, double* out, SdpPool* pool);
// A = (A + A') / 2.
void symmetrize(double* A, int64_t n);
// B = A' (A m x n, B n x m).
void transpose(const double* A, int64_t m, int64_t n, double* B);
double dot(const double* a, const double* b, int64_t n);
double norm2(const double* a, int64_t n);
inline int64_t sq(int64_t n) { return n * n; }
