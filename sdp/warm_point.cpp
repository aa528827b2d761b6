// The warm start of the NT iterations. With the cold start (x_c, y_c and
// each family's slack and dual) formed, the caller's point gives x_w, y_w
// and, in each family, the slacks A0 + A(x_w), h + G x_w and its duals, each
// pulled into its cone (negative eigenvalues and entries set to 0); a part
// the caller did not give is the cold start's. The start is
//   v = lambda v_w + (1 - lambda) v_c   for every part v,
// strictly inside the cones because the cold start is, with tau = kappa = 1
// as in the cold start. The embedding takes any interior point; what a warm
// point saves is the residuals and mu it starts with, so the combination is
// kept only where its merit (the largest of the relative residuals and mu)
// is a quarter of the cold start's or less: an x0 of 0, or one far off, is
// then left out, and the iterations are the cold start's.
#include "sdp/warm_point.h"

#include <cmath>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"

namespace nt {

namespace {

// The warm point's weight in the combination, and the factor by which its
// merit must fall below the cold start's (docs/solver.md, "Warm start").
constexpr double kWarmWeight = 0.99;
constexpr double kWarmGain = 0.25;

// The merit of a point from its families' measures, x and y: the largest of
// the relative primal residual (with E x - f), the relative dual residual
// A'(Z) + G'z - E'y - c and mu.
double merit(const Work& w, const WarmSums& m, const double* x, const double* y, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double pres2 = m.pres2;
    double* ex = poolArray<double>(pool, w.ne);
    gemv('N', w.ne, w.N, 1.0, w.E, w.ne, x, 0.0, ex);
    for (int64_t k = 0; k < w.ne; ++k) pres2 += (ex[k] - w.f[k]) * (ex[k] - w.f[k]);
    double* rd = poolArray<double>(pool, w.N);
    std::memcpy(rd, m.g, sizeof(double) * w.N);
    gemv('T', w.ne, w.N, -1.0, w.E, w.ne, y, 1.0, rd);
    double dres2 = 0;
    for (int64_t j = 0; j < w.N; ++j) dres2 += (rd[j] - w.c[j]) * (rd[j] - w.c[j]);
    poolReleaseTo(pool, mark);
    const double mu = m.sz / static_cast<double>(w.nu > 0 ? w.nu : 1);
    return std::fmax(std::fmax(std::sqrt(pres2) / (1 + w.normA0), std::sqrt(dres2) / (1 + w.normc)), mu);
}

}  // namespace

bool warmStart(Ctx* C, const SdpStart& st, double* x, double* y) {
    if (st.x == nullptr && st.Z == nullptr && st.z == nullptr && st.y == nullptr && st.zlo == nullptr &&
        st.zup == nullptr)
        return false;
    for (const ConeFamily* f : C->fam)
        if (f->warmPoint == nullptr || f->warmKeep == nullptr) return false;
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    void* mark = poolMark(*pool);
    // x and y of the caller (variables fixed at 0 stay there; multipliers
    // in the iterations' sign, A'(Z) + G'z - E'y = c, none for rows that
    // fix a variable at 0) and of the combination.
    double* xw = poolArray<double>(pool, w.N);
    double* xm = poolArray<double>(pool, w.N);
    double* ym = poolArray<double>(pool, w.ne);
    for (int64_t j = 0; j < w.N; ++j) xw[j] = st.x == nullptr ? x[j] : C->ls->fixed[j] ? 0 : st.x[j];
    for (int64_t j = 0; j < w.N; ++j) xm[j] = kWarmWeight * xw[j] + (1 - kWarmWeight) * x[j];
    for (int64_t k = 0; k < w.ne; ++k) {
        const double yw = st.y == nullptr ? y[k] : w.eRow[k] >= 0 ? -st.y[w.eRow[k]] : 0;
        ym[k] = kWarmWeight * yw + (1 - kWarmWeight) * y[k];
    }
    WarmSums cold{0, 0, poolArray<double>(pool, w.N)}, warm{0, 0, poolArray<double>(pool, w.N)};
    const void** pairs = poolArray<const void*>(pool, C->fam.count);
    bool ok = true;
    for (int k = 0; k < C->fam.count && ok; ++k) {
        pairs[k] = C->fam.at[k]->warmPoint(*C, C->st[k], st, xw, x, xm, kWarmWeight, &cold, &warm);
        ok = pairs[k] != nullptr;
    }
    ok = ok && merit(w, warm, xm, ym, pool) < kWarmGain * merit(w, cold, x, y, pool);
    bool kept = ok;
    for (int k = 0; k < C->fam.count && kept; ++k) kept = C->fam.at[k]->warmKeep(*C, C->st[k], pairs[k], true);
    if (ok && !kept)  // the cold start's point and scalings again, from its own pairs
        for (int k = 0; k < C->fam.count; ++k) C->fam.at[k]->warmKeep(*C, C->st[k], pairs[k], false);
    if (kept) {
        std::memcpy(x, xm, sizeof(double) * w.N);
        std::memcpy(y, ym, sizeof(double) * w.ne);
    }
    poolReleaseTo(pool, mark);
    return kept;
}

}  // namespace nt
