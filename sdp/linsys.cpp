// Cholesky with a ridge, the Schur complement of the equalities, and the
// refinement that takes the ridge and the rounding back out.
#include "sdp/linsys.h"

#include <cmath>
#include <cstring>

#include "sdp/dense.h"

bool factorLinSys(LinSys* ls, SdpPool* pool) {
    const int64_t n = ls->n;
    double* M = ls->M;
    ls->diag = poolArrayUnzeroed<double>(pool, n);
    for (int64_t j = 0; j < n; ++j) {
        ls->diag[j] = M[j + j * n];
        if (!(std::isfinite(ls->diag[j]) && ls->diag[j] > 0)) return false;
        for (int64_t i = 0; i < j; ++i) M[j + i * n] = M[i + j * n];  // the lower triangle keeps M
    }
    ls->ridge = 0;
    bool ok = cholUpper(M, n);
    // Rounding can leave M indefinite late in the path: a ridge relative to
    // the diagonal, 1e-14 growing by 100 up to 1e-6, for the factor only.
    for (double r = 1e-14; !ok && r <= 1e-6 * 1.0000001; r *= 100) {
        for (int64_t j = 0; j < n; ++j) {
            for (int64_t i = 0; i < j; ++i) M[i + j * n] = M[j + i * n];
            M[j + j * n] = ls->diag[j] * (1 + r);
        }
        ls->ridge = r;
        ok = cholUpper(M, n);
    }
    if (!ok) return false;
    ls->minPivot = 1;
    for (int64_t j = 0; j < n; ++j) ls->minPivot = std::fmin(ls->minPivot, M[j + j * n] * M[j + j * n] / ls->diag[j]);
    const int64_t ne = ls->ne, nf = ls->nf;
    ls->plain = ne == 0 && nf == 0;
    if (ne == 0) return nf == 0;
    // W = R^-T Ec', K = W'W.
    ls->W = poolArrayUnzeroed<double>(pool, n * ne);
    for (int64_t k = 0; k < ne; ++k)
        for (int64_t i = 0; i < n; ++i) ls->W[i + k * n] = ls->E[k + ls->cone[i] * ne];
    trsmLeft('U', 'T', M, n, ls->W, ne, n);
    if (nf == 0) {
        ls->K = poolArrayUnzeroed<double>(pool, ne * ne);
        gemm('T', 'N', ne, ne, n, 1.0, ls->W, n, ls->W, n, 0.0, ls->K, ne);
        double dmax = 1;
        for (int64_t k = 0; k < ne; ++k) dmax = std::fmax(dmax, ls->K[k + k * ne]);
        double* K0 = poolArrayUnzeroed<double>(pool, ne * ne);
        std::memcpy(K0, ls->K, sizeof(double) * ne * ne);
        bool kok = cholUpper(ls->K, ne);
        for (double r = 1e-14 * dmax; !kok && r < 1e-4 * dmax; r *= 100) {
            std::memcpy(ls->K, K0, sizeof(double) * ne * ne);
            for (int64_t k = 0; k < ne; ++k) ls->K[k + k * ne] += r;
            kok = cholUpper(ls->K, ne);
        }
        return kok;
    }
    // [-K, Ef; Ef', 0] [dy; dx_free] = [W' t - r2 ...]: by LU.
    const int64_t m = ne + nf;
    ls->K = poolArray<double>(pool, m * m);
    gemm('T', 'N', ne, ne, n, -1.0, ls->W, n, ls->W, n, 0.0, ls->K, m);
    for (int64_t j = 0; j < nf; ++j)
        for (int64_t k = 0; k < ne; ++k) {
            const double e = ls->E[k + ls->freeVar[j] * ne];
            ls->K[k + (ne + j) * m] = e;
            ls->K[(ne + j) + k * m] = e;
        }
    // Free variables whose optimum is not unique make this matrix singular
    // (consistently so: every solution is a Newton direction). Its
    // eigendecomposition gives the least-norm one, the eigenvalues below
    // 1e-12 of the largest taken as zero.
    double* V = poolArrayUnzeroed<double>(pool, m * m);
    ls->kEig = poolArrayUnzeroed<double>(pool, m);
    if (!symEig(ls->K, m, ls->kEig, V, pool)) return false;
    ls->K = V;
    double emax = 0;
    for (int64_t k = 0; k < m; ++k) emax = std::fmax(emax, std::fabs(ls->kEig[k]));
    if (!std::isfinite(emax) || emax == 0) return false;
    for (int64_t k = 0; k < m; ++k) ls->kEig[k] = std::fabs(ls->kEig[k]) > 1e-12 * emax ? 1 / ls->kEig[k] : 0.0;
    return true;
}

namespace {

// One solve with the factors, no refinement.
void solveOnce(const LinSys& ls, const double* r1, const double* r2, double* dx, double* dy, SdpPool* pool) {
    const int64_t n = ls.n, ne = ls.ne, nf = ls.nf;
    void* mark = poolMark(*pool);
    double* t = poolArrayUnzeroed<double>(pool, n);
    for (int64_t i = 0; i < n; ++i) t[i] = r1[ls.cone[i]];
    trsmLeft('U', 'T', ls.M, n, t, 1, n);
    for (int64_t j = 0; j < ls.N; ++j) dx[j] = 0;
    if (ne > 0 && nf == 0) {
        gemv('T', n, ne, 1.0, ls.W, n, t, 0.0, dy);
        for (int64_t k = 0; k < ne; ++k) dy[k] -= r2[k];
        trsmLeft('U', 'T', ls.K, ne, dy, 1, ne);
        trsmLeft('U', 'N', ls.K, ne, dy, 1, ne);
        gemv('N', n, ne, -1.0, ls.W, n, dy, 1.0, t);
    } else if (ne > 0) {
        const int64_t m = ne + nf;
        double* rhs = poolArrayUnzeroed<double>(pool, m);
        gemv('T', n, ne, -1.0, ls.W, n, t, 0.0, rhs);
        for (int64_t k = 0; k < ne; ++k) rhs[k] += r2[k];
        for (int64_t j = 0; j < nf; ++j) rhs[ne + j] = r1[ls.freeVar[j]];
        double* u = poolArrayUnzeroed<double>(pool, m);
        gemv('T', m, m, 1.0, ls.K, m, rhs, 0.0, u);
        for (int64_t k = 0; k < m; ++k) u[k] *= ls.kEig[k];
        gemv('N', m, m, 1.0, ls.K, m, u, 0.0, rhs);
        for (int64_t k = 0; k < ne; ++k) dy[k] = rhs[k];
        for (int64_t j = 0; j < nf; ++j) dx[ls.freeVar[j]] = rhs[ne + j];
        gemv('N', n, ne, -1.0, ls.W, n, dy, 1.0, t);
    }
    trsmLeft('U', 'N', ls.M, n, t, 1, n);
    for (int64_t i = 0; i < n; ++i) dx[ls.cone[i]] = t[i];
    poolReleaseTo(pool, mark);
}

// q1 = r1 - M dx - E' dy, q2 = r2 - E dx; returns |q1| + |q2|.
double residual(const LinSys& ls, const double* dx, const double* dy, const double* r1, const double* r2, double* q1,
                double* q2) {
    ls.product.apply(dx, q1, ls.product.context);
    for (int64_t j = 0; j < ls.N; ++j) q1[j] = ls.fixed != nullptr && ls.fixed[j] ? 0.0 : r1[j] - q1[j];
    if (ls.ne > 0) {
        gemv('T', ls.ne, ls.N, -1.0, ls.E, ls.ne, dy, 1.0, q1);
        for (int64_t k = 0; k < ls.ne; ++k) q2[k] = r2[k];
        gemv('N', ls.ne, ls.N, -1.0, ls.E, ls.ne, dx, 1.0, q2);
    }
    return norm2(q1, ls.N) + norm2(q2, ls.ne);
}

}  // namespace

void solveLinSys(const LinSys& ls, const double* r1, const double* r2, double* dx, double* dy, SdpPool* pool) {
    const int64_t N = ls.N, ne = ls.ne;
    void* mark = poolMark(*pool);
    double* q1 = poolArrayUnzeroed<double>(pool, N);
    double* q2 = poolArrayUnzeroed<double>(pool, ne);
    double* ex = poolArrayUnzeroed<double>(pool, N);
    double* ey = poolArrayUnzeroed<double>(pool, ne);
    double* nx = poolArrayUnzeroed<double>(pool, N);
    double* ny = poolArrayUnzeroed<double>(pool, ne);
    solveOnce(ls, r1, r2, dx, dy, pool);
    double res = residual(ls, dx, dy, r1, r2, q1, q2);
    const double small = 1e-15 * (norm2(r1, N) + norm2(r2, ne));
    for (int k = 0; k < 3; ++k) {
        if (res <= small) break;
        solveOnce(ls, q1, q2, ex, ey, pool);
        for (int64_t j = 0; j < N; ++j) nx[j] = dx[j] + ex[j];
        for (int64_t j = 0; j < ne; ++j) ny[j] = dy[j] + ey[j];
        const double nn = residual(ls, nx, ny, r1, r2, q1, q2);
        if (!(nn < res)) break;
        std::memcpy(dx, nx, sizeof(double) * N);
        if (ne > 0) std::memcpy(dy, ny, sizeof(double) * ne);
        if (nn > 0.5 * res) break;
        res = nn;
    }
    poolReleaseTo(pool, mark);
}
