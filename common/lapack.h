// The few LAPACK/BLAS routines the modules call. Hosts ship no header that can
// be relied on, so they are declared here. The integer width is set by the
// build for each host: OX_BLAS_INT64 for 64-bit integer libraries (MATLAB's),
// 32-bit otherwise (the system's LAPACK used by Octave and the substitute host).
#pragma once
#include <cstddef>
#include <cstdint>

#ifdef OX_BLAS_INT64
// The width has to match the linked library. Integers go by pointer, so a 64-bit library reading a
// 32-bit variable would pick up neighbouring bytes, and pivot arrays would be strided wrongly. The
// routine names are the same in both branches, so neither compiler nor linker reports a mismatch.
typedef int64_t BlasInt;
#else
// Sizes, strides and workspace lengths must fit 31 bits in this branch: a workspace of n*n doubles
// no longer does from n = 46341.
typedef int32_t BlasInt;
#endif

// gfortran-built libraries take the length of each character argument as a
// hidden trailing argument: OX_STRLEN declares it, OX_LEN1 passes 1 at a call.
#ifndef OX_NO_FORTRAN_STRLEN
#define OX_STRLEN , size_t
// The comma belongs to the macro, so the call stays valid when it expands to nothing. Write one
// per character argument, after all others: "&bd OX_LEN1 OX_LEN1" becomes "&bd, 1, 1".
#define OX_LEN1 , 1
#else
#define OX_STRLEN
#define OX_LEN1
#endif

extern "C" {
// A positive info means that the matrix is not positive definite and the factor is incomplete. The
// triangle not named by uplo keeps its old contents.
void dpotrf_(const char* uplo, const BlasInt* n, double* a, const BlasInt* lda, BlasInt* info OX_STRLEN);
void dgetrf_(const BlasInt* m, const BlasInt* n, double* a, const BlasInt* lda, BlasInt* ipiv, BlasInt* info);
void dgetrs_(const char* trans, const BlasInt* n, const BlasInt* nrhs, const double* a, const BlasInt* lda,
             const BlasInt* ipiv, double* b, const BlasInt* ldb, BlasInt* info OX_STRLEN);
// Overwrites the factors from dgetrf_ with the inverse, so solves through dgetrs_ must come first.
void dgetri_(const BlasInt* n, double* a, const BlasInt* lda, const BlasInt* ipiv, double* work, const BlasInt* lwork,
             BlasInt* info);
// Does not test for singularity: a zero on a non-unit diagonal yields infinities or NaNs in b,
// with no info to tell.
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const BlasInt* m,
            const BlasInt* n, const double* alpha, const double* a, const BlasInt* lda, double* b,
            const BlasInt* ldb OX_STRLEN OX_STRLEN OX_STRLEN OX_STRLEN);
// Writes one triangle of c only; with uplo "U", mirrorUpper can complete the matrix.
void dsyrk_(const char* uplo, const char* trans, const BlasInt* n, const BlasInt* k, const double* alpha,
            const double* a, const BlasInt* lda, const double* beta, double* c, const BlasInt* ldc OX_STRLEN OX_STRLEN);
// scalarTerms calls this once per column panel, with a growing row count: d = 300 gives widths
// 128, 128, 44 and heights 128, 256, 300. Its beta of 1 adds to what A already holds.
void dgemm_(const char* transa, const char* transb, const BlasInt* m, const BlasInt* n, const BlasInt* k,
            const double* alpha, const double* a, const BlasInt* lda, const double* b, const BlasInt* ldb,
            const double* beta, double* c, const BlasInt* ldc OX_STRLEN OX_STRLEN);
void dgemv_(const char* trans, const BlasInt* m, const BlasInt* n, const double* alpha, const double* a,
            const BlasInt* lda, const double* x, const BlasInt* incx, const double* beta, double* y,
            const BlasInt* incy OX_STRLEN);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const BlasInt* n, const double* a,
            const BlasInt* lda, double* x, const BlasInt* incx OX_STRLEN OX_STRLEN OX_STRLEN);
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const BlasInt* m,
            const BlasInt* n, const double* alpha, const double* a, const BlasInt* lda, double* b,
            const BlasInt* ldb OX_STRLEN OX_STRLEN OX_STRLEN OX_STRLEN);
void dsyevr_(const char* jobz, const char* range, const char* uplo, const BlasInt* n, double* a, const BlasInt* lda,
             const double* vl, const double* vu, const BlasInt* il, const BlasInt* iu, const double* abstol, BlasInt* m,
             double* w, double* z, const BlasInt* ldz, BlasInt* isuppz, double* work, const BlasInt* lwork,
             BlasInt* iwork, const BlasInt* liwork, BlasInt* info OX_STRLEN OX_STRLEN OX_STRLEN);
// When dstein_ follows, order must be "B", since it expects the eigenvalues grouped by split
// block, along with iblock and isplit from here.
void dstebz_(const char* range, const char* order, const BlasInt* n, const double* vl, const double* vu,
             const BlasInt* il, const BlasInt* iu, const double* abstol, const double* d, const double* e, BlasInt* m,
             BlasInt* nsplit, double* w, BlasInt* iblock, BlasInt* isplit, double* work, BlasInt* iwork,
             BlasInt* info OX_STRLEN OX_STRLEN);
void dstein_(const BlasInt* n, const double* d, const double* e, const BlasInt* m, const double* w,
             const BlasInt* iblock, const BlasInt* isplit, double* z, const BlasInt* ldz, double* work, BlasInt* iwork,
             BlasInt* ifail, BlasInt* info);
void dgesdd_(const char* jobz, const BlasInt* m, const BlasInt* n, double* a, const BlasInt* lda, double* s, double* u,
             const BlasInt* ldu, double* vt, const BlasInt* ldvt, double* work, const BlasInt* lwork, BlasInt* iwork,
             BlasInt* info OX_STRLEN);
// The result is upper bidiagonal for m >= n and lower otherwise, which decides uplo for dbdsdc_.
// The reflectors stay in a, tauq and taup for dormbr_, so keep them until the vectors are
// transformed back.
void dgebrd_(const BlasInt* m, const BlasInt* n, double* a, const BlasInt* lda, double* d, double* e, double* tauq,
             double* taup, double* work, const BlasInt* lwork, BlasInt* info);
void dbdsdc_(const char* uplo, const char* compq, const BlasInt* n, double* d, double* e, double* u, const BlasInt* ldu,
             double* vt, const BlasInt* ldvt, double* q, BlasInt* iq, double* work, BlasInt* iwork,
             BlasInt* info OX_STRLEN OX_STRLEN);
void dormbr_(const char* vect, const char* side, const char* trans, const BlasInt* m, const BlasInt* n,
             const BlasInt* k, const double* a, const BlasInt* lda, const double* tau, double* c, const BlasInt* ldc,
             double* work, const BlasInt* lwork, BlasInt* info OX_STRLEN OX_STRLEN OX_STRLEN);
void dsymv_(const char* uplo, const BlasInt* n, const double* alpha, const double* a, const BlasInt* lda,
            const double* x, const BlasInt* incx, const double* beta, double* y, const BlasInt* incy OX_STRLEN);
void dgeqrf_(const BlasInt* m, const BlasInt* n, double* a, const BlasInt* lda, double* tau, double* work,
             const BlasInt* lwork, BlasInt* info);
// Replaces the output of dgeqrf_ by explicit columns of Q, so R must be copied out beforehand.
void dorgqr_(const BlasInt* m, const BlasInt* n, const BlasInt* k, double* a, const BlasInt* lda, const double* tau,
             double* work, const BlasInt* lwork, BlasInt* info);
// Here b is the Cholesky factor from dpotrf_, made with the same uplo, not the matrix itself.
void dsygst_(const BlasInt* itype, const char* uplo, const BlasInt* n, double* a, const BlasInt* lda, const double* b,
             const BlasInt* ldb, BlasInt* info OX_STRLEN);
// Pivots count from 1. A positive info goes with a rank-deficient or indefinite matrix, where only
// the first rank steps are valid.
void dpstrf_(const char* uplo, const BlasInt* n, double* a, const BlasInt* lda, BlasInt* piv, BlasInt* rank,
             const double* tol, double* work, BlasInt* info OX_STRLEN);
}
