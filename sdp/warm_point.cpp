// The warm start of the NT iterations. With the cold start (x_c, y_c, S_c,
// Z_c, s_c, z_c) formed, the caller's point gives x_w, y_w, the slacks
// S_w = A0 + A(x_w), s_w = h + G x_w and the duals Z_w, z_w, each pulled
// into its cone (negative eigenvalues and entries set to 0); a part the
// caller did not give is the cold start's. The start is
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

#include "sdp/dense.h"

namespace nt {

namespace {

// The warm point's weight in the combination, and the factor by which its
// merit must fall below the cold start's (docs/solver.md, "Warm start").
constexpr double kWarmWeight = 0.99;
constexpr double kWarmGain = 0.25;

// X (symmetric, n x n) with its negative eigenvalues set to 0.
void clipPsd(double* X, int64_t n, SdpPool* pool) {
    if (n == 0) return;
    void* mark = poolMark(*pool);
    double* ev = poolArray<double>(pool, n);
    double* V = poolArray<double>(pool, sq(n));
    symmetrize(X, n);
    if (symEig(X, n, ev, V, pool) && ev[0] < 0) {
        double* T = poolArray<double>(pool, sq(n));
        for (int64_t k = 0; k < n; ++k)
            for (int64_t i = 0; i < n; ++i) T[i + k * n] = V[i + k * n] * std::fmax(ev[k], 0);
        gemm('N', 'T', n, n, n, 1.0, T, n, V, n, 0.0, X, n);
        symmetrize(X, n);
    }
    poolReleaseTo(pool, mark);
}

// The parts of a start point: per block S and Z, rows s and z, x and y.
struct StartPoint {
    double **S, **Z;
    double *s, *z, *x, *y;
};

StartPoint newStartPoint(const Work& w, SdpPool* pool) {
    StartPoint p;
    p.S = blockArrays(w, pool);
    p.Z = blockArrays(w, pool);
    p.s = poolArray<double>(pool, w.nl);
    p.z = poolArray<double>(pool, w.nl);
    p.x = poolArray<double>(pool, w.N);
    p.y = poolArray<double>(pool, w.ne);
    return p;
}

// The residual norms of the embedding at a point with tau = 1 (primal: the
// blocks' and rows' tau A0 + A(x) - S and E x - f; dual: A'(Z) + G'z - E'y -
// c) and its mean complementarity.
struct Merit {
    double pres, dres, mu;
};

Merit merit(const Work& w, const StartPoint& p, SdpPool* pool) {
    void* mark = poolMark(*pool);
    Merit m{0, 0, 0};
    double sz = 0;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* T = poolArray<double>(pool, sq(B.d));
        blockLinear(B, p.x, T, pool);
        for (int64_t e = 0; e < sq(B.d); ++e) {
            const double r = B.A0[e] + T[e] - p.S[b][e];
            m.pres += r * r;
            sz += p.S[b][e] * p.Z[b][e];
        }
    }
    double* g = poolArray<double>(pool, w.nl);
    cscTimes(w.G, p.x, g);
    for (int64_t i = 0; i < w.nl; ++i) {
        const double r = w.h[i] + g[i] - p.s[i];
        m.pres += r * r;
        sz += p.s[i] * p.z[i];
    }
    double* ex = poolArray<double>(pool, w.ne);
    gemv('N', w.ne, w.N, 1.0, w.E, w.ne, p.x, 0.0, ex);
    for (int64_t k = 0; k < w.ne; ++k) m.pres += (ex[k] - w.f[k]) * (ex[k] - w.f[k]);
    double* rd = poolArray<double>(pool, w.N);
    adjoint(w, p.Z, p.z, rd, pool);
    gemv('T', w.ne, w.N, -1.0, w.E, w.ne, p.y, 1.0, rd);
    for (int64_t j = 0; j < w.N; ++j) m.dres += (rd[j] - w.c[j]) * (rd[j] - w.c[j]);
    m.pres = std::sqrt(m.pres);
    m.dres = std::sqrt(m.dres);
    m.mu = sz / static_cast<double>(w.nu > 0 ? w.nu : 1);  // the cones' mean complementarity
    poolReleaseTo(pool, mark);
    return m;
}

// Fills the caller's point into wp, each part pulled into its cone; the
// parts not given are copied from the cold start cp. False where a slack
// overflows (an x0 of finite entries whose A(x0) is not finite): no start.
bool callerPoint(const Ctx& C, const SdpStart& st, const StartPoint& cp, StartPoint* wp) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    if (st.x != nullptr) {
        for (int64_t j = 0; j < w.N; ++j) wp->x[j] = C.ls->fixed[j] ? 0 : st.x[j];
        for (int b = 0; b < w.nb; ++b) {
            const Block& B = w.blk[b];
            blockLinear(B, wp->x, wp->S[b], pool);
            for (int64_t e = 0; e < sq(B.d); ++e) wp->S[b][e] += B.A0[e];
            if (!finite(wp->S[b], sq(B.d))) return false;  // LAPACK is not given Inf
            clipPsd(wp->S[b], B.d, pool);
        }
        cscTimes(w.G, wp->x, wp->s);
        for (int64_t i = 0; i < w.nl; ++i) wp->s[i] = std::fmax(wp->s[i] + w.h[i], 0);
        if (!finite(wp->s, w.nl)) return false;
    } else {
        std::memcpy(wp->x, cp.x, sizeof(double) * w.N);
        for (int b = 0; b < w.nb; ++b) std::memcpy(wp->S[b], cp.S[b], sizeof(double) * sq(w.blk[b].d));
        std::memcpy(wp->s, cp.s, sizeof(double) * w.nl);
    }
    // Dual matrices: an LMI block's is Z{source}, the Hermitian bounds'
    // follow the LMI entries; a reduced block's is Q' Z Q (Z = Q W Q').
    const int nLmiGiven = st.nZ - (w.nb - w.nLmi);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int k = b < w.nLmi ? B.source : nLmiGiven + (b - w.nLmi);
        if (st.Z == nullptr) {
            std::memcpy(wp->Z[b], cp.Z[b], sizeof(double) * sq(B.d));
            continue;
        }
        if (B.red.active) {
            const int64_t d0 = B.red.d0, d = B.d;
            void* mark = poolMark(*pool);
            double* T = poolArray<double>(pool, d0 * d);
            gemm('N', 'N', d0, d, d0, 1.0, st.Z[k], d0, B.red.Q, d0, 0.0, T, d0);
            gemm('T', 'N', d, d, d0, 1.0, B.red.Q, d0, T, d0, 0.0, wp->Z[b], d);
            poolReleaseTo(pool, mark);
        } else {
            std::memcpy(wp->Z[b], st.Z[k], sizeof(double) * sq(B.d));
        }
        if (!finite(wp->Z[b], sq(B.d))) return false;
        clipPsd(wp->Z[b], B.d, pool);
    }
    // Row duals: the LP rows, then the finite lower and upper bounds.
    std::memcpy(wp->z, cp.z, sizeof(double) * w.nl);
    if (st.z != nullptr)
        for (int64_t i = 0; i < w.nlp; ++i) wp->z[i] = std::fmax(st.z[i], 0);
    if (st.zlo != nullptr)
        for (int64_t i = 0; i < w.nLo; ++i) wp->z[w.nlp + i] = std::fmax(st.zlo[w.iLo[i]], 0);
    if (st.zup != nullptr)
        for (int64_t i = 0; i < w.nUp; ++i) wp->z[w.nlp + w.nLo + i] = std::fmax(st.zup[w.iUp[i]], 0);
    // Multipliers in the iterations' sign (A'(Z) + G'z - E'y = c); rows
    // that fix a variable at 0 have none of the caller's.
    std::memcpy(wp->y, cp.y, sizeof(double) * w.ne);
    if (st.y != nullptr)
        for (int64_t k = 0; k < w.ne; ++k) wp->y[k] = w.eRow[k] >= 0 ? -st.y[w.eRow[k]] : 0;
    return true;
}

void combine(double* a, const double* b, int64_t n, double lambda) {
    for (int64_t i = 0; i < n; ++i) a[i] = lambda * a[i] + (1 - lambda) * b[i];
}

}  // namespace

bool warmStart(Ctx* C, const SdpStart& st, double* x, double* y, double* s, double* z) {
    if (st.x == nullptr && st.Z == nullptr && st.z == nullptr && st.y == nullptr && st.zlo == nullptr &&
        st.zup == nullptr)
        return false;
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    void* mark = poolMark(*pool);
    StartPoint cp = newStartPoint(w, pool), wp = newStartPoint(w, pool);
    for (int b = 0; b < w.nb; ++b) blockPoint(w.blk[b].d, C->sc[b], cp.S[b], cp.Z[b], pool);
    std::memcpy(cp.s, s, sizeof(double) * w.nl);
    std::memcpy(cp.z, z, sizeof(double) * w.nl);
    std::memcpy(cp.x, x, sizeof(double) * w.N);
    std::memcpy(cp.y, y, sizeof(double) * w.ne);
    if (!callerPoint(*C, st, cp, &wp)) {
        poolReleaseTo(pool, mark);
        return false;
    }
    for (int b = 0; b < w.nb; ++b) {
        combine(wp.S[b], cp.S[b], sq(w.blk[b].d), kWarmWeight);
        combine(wp.Z[b], cp.Z[b], sq(w.blk[b].d), kWarmWeight);
    }
    combine(wp.s, cp.s, w.nl, kWarmWeight);
    combine(wp.z, cp.z, w.nl, kWarmWeight);
    combine(wp.x, cp.x, w.N, kWarmWeight);
    combine(wp.y, cp.y, w.ne, kWarmWeight);
    // The merit of a point: its relative residuals and mu, the largest.
    auto phi = [&w](const Merit& m) {
        return std::fmax(std::fmax(m.pres / (1 + w.normA0), m.dres / (1 + w.normc)), m.mu);
    };
    bool ok = phi(merit(w, wp, pool)) < kWarmGain * phi(merit(w, cp, pool));
    for (int b = 0; b < w.nb && ok; ++b) ok = scalingFromPair(w.blk[b].d, wp.S[b], wp.Z[b], &C->sc[b], pool);
    if (!ok) {
        // The cold start's scalings again, from its own pairs.
        for (int b = 0; b < w.nb; ++b) scalingFromPair(w.blk[b].d, cp.S[b], cp.Z[b], &C->sc[b], pool);
        poolReleaseTo(pool, mark);
        return false;
    }
    std::memcpy(s, wp.s, sizeof(double) * w.nl);
    std::memcpy(z, wp.z, sizeof(double) * w.nl);
    std::memcpy(x, wp.x, sizeof(double) * w.N);
    std::memcpy(y, wp.y, sizeof(double) * w.ne);
    poolReleaseTo(pool, mark);
    return true;
}

}  // namespace nt
