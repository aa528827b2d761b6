// The start of the NT iterations, and the variables whose coefficients
// depend on the others'.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/nt.h"
#include "sdp/warm_point.h"

namespace nt {

bool finite(const double* a, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

// The start: x minimises |A(x)|^2 over E x = f, Z the least-norm solution of
// A'(Z) + G'z - E'y = c, both shifted into the interior along I.
bool startPoint(Ctx* C, double* x, double* y, int64_t* calls) {
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    ProductData pd;
    if (!formSchur(*C, true, &pd, calls)) return false;
    // r1 = -(A'(A0) + G'h).
    double* r1 = poolArray<double>(pool, w.N);
    for (const ConeFamily* f : C->fam) f->constAdjoint(w, r1, pool);
    for (int64_t j = 0; j < w.N; ++j) r1[j] = -r1[j];
    solveLinSys(*C->ls, r1, w.f, x, y, pool);
    double* wv = poolArray<double>(pool, w.N);
    double* zero = poolArray<double>(pool, w.ne);
    solveLinSys(*C->ls, w.c, zero, wv, y, pool);
    for (int64_t k = 0; k < w.ne; ++k) y[k] = -y[k];
    if (!finite(x, w.N) || !finite(wv, w.N)) return false;
    double lo = INFINITY, loZ = INFINITY;
    for (int k = 0; k < C->fam.count; ++k) C->fam.at[k]->start(*C, C->st[k], x, wv, &lo, &loZ);
    const double sh = lo <= 1e-8 ? 1 - lo : 0, shZ = loZ <= 1e-8 ? 1 - loZ : 0;
    if (!std::isfinite(sh) || !std::isfinite(shZ)) return false;
    for (int k = 0; k < C->fam.count; ++k)
        if (!C->fam.at[k]->startShift(*C, C->st[k], sh, shZ)) return false;
    // A caller's start point moves this one towards it (warm_point.cpp).
    if (C->set->start != nullptr) warmStart(C, *C->set->start, x, y);
    return true;
}

// Variables whose coefficients (in every block, LP row and bound) are a
// combination of the others' make M singular for every scaling. Where the
// identity-scaled M (their Gram matrix) cannot be factored, a pivoted
// Cholesky of it finds them; each null vector n found is checked on the
// data. With E n = 0 and c'n = 0 the variable is left at 0 (every optimum
// shifted along n is one); with c'n != 0, -n / c'n is an unbounded
// direction. Returns the number of variables taken out of the cone list
// (cone, *nCone and C->pos updated, fixed marked), or -1 for an unbounded
// direction written into out->x.
int64_t dropDependent(Ctx* C, int64_t* cone, char* fixed, int64_t* calls, const SdpSettings& set, Outcome* out) {
    const Work& w = *C->w;
    LinSys* ls = C->ls;
    SdpPool* pool = C->pool;
    const int64_t n = ls->n, N = w.N;
    if (n == 0) return 0;
    void* mark = poolMark(*pool);
    assembleSchur(*C, true, calls);
    double* A = poolArray<double>(pool, sq(n));
    std::memcpy(A, ls->M, sizeof(double) * sq(n));
    BlasInt* piv = poolArray<BlasInt>(pool, n);
    double* work = poolArray<double>(pool, 2 * n);
    const BlasInt nn = static_cast<BlasInt>(n);
    BlasInt rank = 0, info = 0;
    // A loose rank cut: every null vector it proposes is checked on the data.
    double dmax = 0;
    for (int64_t i = 0; i < n; ++i) dmax = std::fmax(dmax, ls->M[i + i * n]);
    const double tol = 1e-12 * dmax;
    dpstrf_("U", &nn, A, &nn, piv, &rank, &tol, work, &info OX_LEN1);
    int64_t dropped = 0;
    double colMax = 0;
    for (int64_t i = 0; i < n; ++i) colMax = std::fmax(colMax, std::sqrt(std::fabs(ls->M[i + i * n])));
    double* u = poolArray<double>(pool, N);
    double* e = poolArray<double>(pool, w.ne);
    // R11 (rank x rank) apart, for the triangular solves.
    double* R11 = poolArray<double>(pool, static_cast<int64_t>(rank) * rank);
    for (int64_t j = 0; j < rank; ++j)
        for (int64_t i = 0; i <= j; ++i) R11[i + j * rank] = A[i + j * n];
    for (int64_t k = rank; k < n && info == 1; ++k) {
        // n in pivoted order: [-R11^-1 R12 e_k; e_k].
        double* t = poolArray<double>(pool, rank);
        for (int64_t i = 0; i < rank; ++i) t[i] = A[i + k * n];
        trsmLeft('U', 'N', R11, rank, t, 1, rank);
        for (int64_t j = 0; j < N; ++j) u[j] = 0;
        for (int64_t i = 0; i < rank; ++i) u[cone[piv[i] - 1]] = -t[i];
        u[cone[piv[k] - 1]] = 1;
        const double nu = norm2(u, N);
        double r2 = 0;
        for (const ConeFamily* f : C->fam) r2 += f->linearNorm2(w, u, pool);
        if (!(std::sqrt(r2) <= 1e-9 * colMax * nu)) continue;  // not a dependence of the data
        gemv('N', w.ne, N, 1.0, w.E, w.ne, u, 0.0, e);
        if (norm2(e, w.ne) > 1e-12 * nu) continue;  // moves E x: the variable stays
        const double cu = dot(w.c, u, N);
        if (std::fabs(cu) > 1e-9 * std::fmax(1, w.normc) * nu) {
            for (int64_t j = 0; j < N; ++j) out->x[j] = -u[j] / cu;
            if (!unboundedHolds(C->fam, w, out->x, certificateTol(set), pool)) continue;
            poolReleaseTo(pool, mark);
            return -1;
        }
        fixed[cone[piv[k] - 1]] = 1;
        ++dropped;
    }
    poolReleaseTo(pool, mark);
    if (dropped == 0) return 0;
    int64_t m = 0;
    for (int64_t i = 0; i < n; ++i)
        if (!fixed[cone[i]]) cone[m++] = cone[i];
    ls->n = m;
    for (int64_t j = 0; j < N; ++j) C->pos[j] = -1;
    for (int64_t i = 0; i < m; ++i) C->pos[cone[i]] = i;
    return dropped;
}

void identityStart(Ctx* C, double* x, double* y) {
    for (int64_t j = 0; j < C->w->N; ++j) x[j] = 0;
    for (int64_t k = 0; k < C->w->ne; ++k) y[k] = 0;
    for (int k = 0; k < C->fam.count; ++k) C->fam.at[k]->identityStart(*C, C->st[k]);
}

}  // namespace nt
