/*
 * Inverts A through its Cholesky factor, forms one dense product per variable, then gets the
 * gradient and Hessian from two BLAS calls. Each matrix is flattened into a column, which turns
 * the traces into inner products.
 */
#include "bench/textbook.h"

#include <cstdint>
#include <cstring>

#include "common/lapack.h"

extern "C" void dpotri_(const char* uplo, const BlasInt* n, double* a, const BlasInt* lda, BlasInt* info OX_STRLEN);
// Names the same C function as the declaration in common/lapack.h, so the two signatures have to
// change together.
extern "C" void dgemv_(const char* trans, const BlasInt* m, const BlasInt* n, const double* alpha, const double* a,
                       const BlasInt* lda, const double* x, const BlasInt* incx, const double* beta, double* y,
                       const BlasInt* incy OX_STRLEN);

namespace bench {

void textbookDerivatives(const double* A, int d, const double* D, int N, double* M, double* grad, double* hess) {
    const BlasInt bd = d, bN = N, dd = d * d, one = 1;
    const double p1 = 1.0, m1 = -1.0, zero = 0.0;
    std::vector<double> W(A, A + static_cast<size_t>(dd)), T(static_cast<size_t>(dd));
    BlasInt info = 0;
    dpotrf_("U", &bd, W.data(), &bd, &info OX_LEN1);
    dpotri_("U", &bd, W.data(), &bd, &info OX_LEN1);
    // dpotri fills the upper triangle only, while the products below read all of W.
    for (int j = 0; j < d; ++j)
        for (int i = j + 1; i < d; ++i) W[i + static_cast<size_t>(j) * d] = W[j + static_cast<size_t>(i) * d];

    for (int64_t t = 0; t < N; ++t) {
        const double* Dt = D + t * dd;
        dgemm_("N", "N", &bd, &bd, &bd, &p1, W.data(), &bd, Dt, &bd, &zero, T.data(), &bd OX_LEN1 OX_LEN1);
        dgemm_("N", "N", &bd, &bd, &bd, &p1, T.data(), &bd, W.data(), &bd, &zero, M + t * dd, &bd OX_LEN1 OX_LEN1);
    }
    dgemv_("T", &dd, &bN, &m1, D, &dd, W.data(), &one, &zero, grad, &one OX_LEN1);
    // Needs every column of M from the loop above; both triangles of hess are written.
    dgemm_("T", "N", &bN, &bN, &dd, &p1, D, &dd, M, &dd, &zero, hess, &bN OX_LEN1 OX_LEN1);
}

}  // namespace bench
