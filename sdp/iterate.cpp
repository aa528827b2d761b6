// The iterations: homogeneous self-dual embedding with tau and kappa,
// Nesterov-Todd scaling per block, Mehrotra's predictor-corrector.
//
// With slacks S_b (matrix blocks) and s (rows) and duals Z_b, z, y:
//   rp_b = tau A0_b + A_b(x) - S_b,  rl = tau h + G x - s,  re = E x - tau f,
//   rd   = sum_b A_b'(Z_b) + G' z - E' y - tau c,
//   rg   = kappa + c' x + f' y + sum_b <A0_b, Z_b> + h' z
// are driven to 0 with the complementarity S Z, s z, tau kappa.
#include "sdp/iterate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/linsys.h"
#include "sdp/newton_qr.h"

double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

struct Dir {
    double *dx, *dy, *ds, *dz;
    double dtau, dkappa;
    double **dS, **dZ;  // scaled
};

struct Rhs {
    double** qs;  // scaled primal residual targets
    double *ql, *qe, *qd;
    double qg;
    double** T;
    double* t;
    double rtau;
};

// What one iteration's directions share.
struct Lin {
    double** rps;
    double *rl, *re, *rd;
    double rg;
    double *u1x, *u1y;
    double g1;
    double** A0s;  // R^-1 A0 R^-T
    double* hs;    // h ./ v
    double* v;     // sqrt(s ./ z)
    double* a0;    // A'(V^-1 A0 V^-1) + G'(h ./ v.^2)
    double floor[3];
    const QrNewton* qr;  // not null: the directions from QR factors
};

struct Ctx {
    const Work* w;
    SdpPool* pool;
    const SdpSettings* set;
    Scaling* sc;  // per block
    LinSys* ls;
    int64_t* pos;  // variable -> row of M
};

Dir newDir(const Work& w, SdpPool* pool) {
    Dir d;
    d.dx = poolArray<double>(pool, w.N);
    d.dy = poolArray<double>(pool, w.ne);
    d.ds = poolArray<double>(pool, w.nl);
    d.dz = poolArray<double>(pool, w.nl);
    d.dtau = d.dkappa = 0;
    d.dS = poolArray<double*>(pool, w.nb);
    d.dZ = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        d.dS[b] = poolArray<double>(pool, sq(w.blk[b].d));
        d.dZ[b] = poolArray<double>(pool, sq(w.blk[b].d));
    }
    return d;
}

double** blockArrays(const Work& w, SdpPool* pool) {
    double** a = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) a[b] = poolArray<double>(pool, sq(w.blk[b].d));
    return a;
}

double frob2(const double* X, int64_t n) { return dot(X, X, n); }

// g = sum_b A_b'(Z_b) + G' z.
void adjoint(const Work& w, double* const* Z, const double* z, double* g, SdpPool* pool) {
    for (int64_t j = 0; j < w.N; ++j) g[j] = 0;
    for (int64_t j = 0; j < w.N; ++j) {
        double s = 0;
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) s += w.G.value[k] * z[w.G.index[k]];
        g[j] = s;
    }
    for (int b = 0; b < w.nb; ++b) blockAdjointAdd(w.blk[b], Z[b], g, pool);
}

// The Schur matrix times u from the blocks' data (the refinement's product).
struct ProductData {
    const Work* w;
    const Scaling* sc;  // null: identity
    const double* wl;   // LP weights z ./ s (null: 1)
    SdpPool* pool;
};

void schurApply(const double* u, double* out, const void* context) {
    const ProductData& P = *static_cast<const ProductData*>(context);
    const Work& w = *P.w;
    for (int64_t j = 0; j < w.N; ++j) out[j] = 0;
    lpProductAdd(w.G, P.wl, u, out, P.pool);
    void* mark = poolMark(*P.pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* X = poolArray<double>(P.pool, sq(B.d));
        double* Y = poolArray<double>(P.pool, sq(B.d));
        blockLinear(B, u, X, P.pool);
        if (P.sc != nullptr) {
            blockCongruence(B.d, P.sc[b].Ri, X, true, Y, P.pool);
            blockCongruence(B.d, P.sc[b].Ri, Y, false, X, P.pool);
        }
        blockAdjointAdd(B, X, out, P.pool);
    }
    poolReleaseTo(P.pool, mark);
}

// The Schur matrix of the scaling sc (null: identity) with LP weights wl
// (null: 1), factored into ls. False when it cannot be factored.
// M over the cone variables into the upper triangle of ls->M (not factored).
void assembleSchur(Ctx* C, const Scaling* sc, const double* wl, int64_t* calls) {
    const Work& w = *C->w;
    LinSys* ls = C->ls;
    const int64_t n = ls->n;
    std::memset(ls->M, 0, sizeof(double) * sq(n));
    for (int b = 0; b < w.nb; ++b)
        blockSchur(&w.blk[b], sc == nullptr ? nullptr : &sc[b], ls->M, n, C->pos, b == 0, C->pool, calls);
    if (wl != nullptr) {
        lpSchur(w.G, wl, ls->M, n, C->pos, C->pool);
    } else {
        double* one = poolArray<double>(C->pool, w.nl);
        for (int64_t i = 0; i < w.nl; ++i) one[i] = 1;
        lpSchur(w.G, one, ls->M, n, C->pos, C->pool);
    }
}

bool formSchur(Ctx* C, const Scaling* sc, const double* wl, ProductData* pd, int64_t* calls) {
    const Work& w = *C->w;
    LinSys* ls = C->ls;
    assembleSchur(C, sc, wl, calls);
    pd->w = &w;
    pd->sc = sc;
    pd->wl = wl;
    pd->pool = C->pool;
    // The refinement's product from the blocks' own data, not the formed M:
    // it keeps the digits that M loses on ill-conditioned problems.
    ls->product.apply = schurApply;
    ls->product.context = pd;
    return factorLinSys(ls, C->pool);
}

bool finite(const double* a, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

// The start: x minimises |A(x)|^2 over E x = f, Z the least-norm solution of
// A'(Z) + G'z - E'y = c, both shifted into the interior along I.
bool startPoint(Ctx* C, double* x, double* y, double* s, double* z, int64_t* calls) {
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    ProductData pd;
    if (!formSchur(C, nullptr, nullptr, &pd, calls)) return false;
    double** A0 = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) A0[b] = w.blk[b].A0;
    double* r1 = poolArray<double>(pool, w.N);
    adjoint(w, A0, w.h, r1, pool);
    for (int64_t j = 0; j < w.N; ++j) r1[j] = -r1[j];
    solveLinSys(*C->ls, r1, w.f, x, y, pool);
    double* wv = poolArray<double>(pool, w.N);
    double* zero = poolArray<double>(pool, w.ne);
    solveLinSys(*C->ls, w.c, zero, wv, y, pool);
    for (int64_t k = 0; k < w.ne; ++k) y[k] = -y[k];
    if (!finite(x, w.N) || !finite(wv, w.N)) return false;
    double** S = blockArrays(w, pool);
    double** Z = blockArrays(w, pool);
    double lo = INFINITY, loZ = INFINITY;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        blockLinear(B, x, S[b], pool);
        for (int64_t e = 0; e < sq(B.d); ++e) S[b][e] += B.A0[e];
        blockLinear(B, wv, Z[b], pool);
        lo = std::fmin(lo, minEig(S[b], B.d, pool));
        loZ = std::fmin(loZ, minEig(Z[b], B.d, pool));
    }
    cscTimes(w.G, x, s);
    cscTimes(w.G, wv, z);
    for (int64_t i = 0; i < w.nl; ++i) {
        s[i] += w.h[i];
        lo = std::fmin(lo, s[i]);
        loZ = std::fmin(loZ, z[i]);
    }
    const double sh = lo <= 1e-8 ? 1 - lo : 0, shZ = loZ <= 1e-8 ? 1 - loZ : 0;
    if (!std::isfinite(sh) || !std::isfinite(shZ)) return false;
    for (int64_t i = 0; i < w.nl; ++i) s[i] += sh, z[i] += shZ;
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        for (int64_t i = 0; i < d; ++i) S[b][i + i * d] += sh, Z[b][i + i * d] += shZ;
        if (!scalingFromPair(d, S[b], Z[b], &C->sc[b], pool)) return false;
    }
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
    assembleSchur(C, nullptr, nullptr, calls);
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
    double* g = poolArray<double>(pool, w.nl);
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
        for (int b = 0; b < w.nb; ++b) {
            double* X = poolArray<double>(pool, sq(w.blk[b].d));
            blockLinear(w.blk[b], u, X, pool);
            r2 += dot(X, X, sq(w.blk[b].d));
        }
        cscTimes(w.G, u, g);
        r2 += dot(g, g, w.nl);
        if (!(std::sqrt(r2) <= 1e-9 * colMax * nu)) continue;  // not a dependence of the data
        gemv('N', w.ne, N, 1.0, w.E, w.ne, u, 0.0, e);
        if (norm2(e, w.ne) > 1e-12 * nu) continue;  // moves E x: the variable stays
        const double cu = dot(w.c, u, N);
        if (std::fabs(cu) > 1e-9 * std::fmax(1, w.normc) * nu) {
            for (int64_t j = 0; j < N; ++j) out->x[j] = -u[j] / cu;
            if (!unboundedHolds(w, out->x, certificateTol(set), pool)) continue;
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

void identityStart(const Work& w, Scaling* sc, double* x, double* y, double* s, double* z) {
    for (int64_t j = 0; j < w.N; ++j) x[j] = 0;
    for (int64_t k = 0; k < w.ne; ++k) y[k] = 0;
    for (int64_t i = 0; i < w.nl; ++i) s[i] = z[i] = 1;
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        for (int64_t e = 0; e < sq(d); ++e) sc[b].R[e] = sc[b].Ri[e] = sc[b].lu[e] = 0;
        for (int64_t i = 0; i < d; ++i) {
            sc[b].R[i + i * d] = sc[b].Ri[i + i * d] = sc[b].lu[i + i * d] = 1;
            sc[b].piv[i] = static_cast<BlasInt>(i + 1);
            sc[b].lam[i] = 1;
        }
    }
}

// The rest of a direction from dx, dtau: dS_b through At and the scaling,
// dZ_b = T_b - dS_b, ds, dz, and dkappa from the gap row (dk = qg - c'dx - f'dy).
void slackSteps(const Ctx& C, const Lin& lin, const Rhs& rhs, Dir* d, double dk) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t dd = sq(B.d);
        double* X = poolArray<double>(pool, dd);
        blockLinear(B, d->dx, X, pool);
        for (int64_t e = 0; e < dd; ++e) X[e] += d->dtau * B.A0[e];
        blockRsolve(B.d, C.sc[b], X, d->dS[b], pool);
        for (int64_t e = 0; e < dd; ++e) {
            d->dS[b][e] -= rhs.qs[b][e];
            d->dZ[b][e] = rhs.T[b][e] - d->dS[b][e];
        }
        dk -= dot(lin.A0s[b], d->dZ[b], dd);
    }
    cscTimes(w.G, d->dx, d->ds);
    for (int64_t i = 0; i < w.nl; ++i) {
        d->ds[i] = (d->ds[i] + d->dtau * w.h[i] - rhs.ql[i]) / lin.v[i];
        d->dz[i] = rhs.t[i] - d->ds[i];
    }
    d->dkappa = dk - dot(lin.hs, d->dz, w.nl);
    poolReleaseTo(pool, mark);
}

// directionRhs on the QR factors (no equalities): with w = [vec(T_b + qs_b);
// t + ql ./ v], p = R'^-1 (-qd) + Q' w, dx = R^-1 p + dtau u1 and dtau from
// the gap and tau-kappa rows.
void directionQr(const Ctx& C, const Lin& lin, const Rhs& rhs, double tau, double kappa, Dir* d) {
    const Work& w = *C.w;
    const QrNewton& q = *lin.qr;
    const int64_t n = q.N;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    double* wv = poolArray<double>(pool, q.rows);
    int64_t off = 0;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        for (int64_t e = 0; e < dd; ++e) wv[off + e] = rhs.T[b][e] + rhs.qs[b][e];
        off += dd;
    }
    for (int64_t i = 0; i < w.nl; ++i) wv[off + i] = rhs.t[i] + rhs.ql[i] / lin.v[i];
    double* p = poolArray<double>(pool, n);
    for (int64_t j = 0; j < n; ++j) p[j] = -rhs.qd[q.cone[j]];
    trsmLeft('U', 'T', q.R, n, p, 1, n);
    gemv('T', q.rows, n, 1.0, q.Q, q.rows, wv, 1.0, p);
    double* u0 = poolArray<double>(pool, n);
    std::memcpy(u0, p, sizeof(double) * n);
    trsmLeft('U', 'N', q.R, n, u0, 1, n);
    const double r3 = rhs.qg - rhs.rtau / tau - dot(q.b0, wv, q.rows);
    const double den = q.den0 - kappa / tau;
    double cu0 = 0;
    for (int64_t j = 0; j < n; ++j) cu0 += w.c[q.cone[j]] * u0[j];
    d->dtau = (r3 - cu0 + dot(q.qb, p, n)) / den;
    for (int64_t j = 0; j < w.N; ++j) d->dx[j] = 0;
    for (int64_t j = 0; j < n; ++j) d->dx[q.cone[j]] = u0[j] + d->dtau * q.u1[j];
    const double dk = rhs.qg - dot(w.c, d->dx, w.N);
    poolReleaseTo(pool, mark);
    slackSteps(C, lin, rhs, d, dk);
}

// The direction for the right-hand side rhs of the linearised system, from
// the reduced system in (dx, dy, dtau) solved by two right-hand sides on the
// one factor: dx = u0 + dtau u1.
void directionRhs(const Ctx& C, const Lin& lin, const Rhs& rhs, double tau, double kappa, Dir* d) {
    if (lin.qr != nullptr) {
        directionQr(C, lin, rhs, tau, kappa, d);
        return;
    }
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    double** Tv = blockArrays(w, pool);
    double r3 = rhs.qg - rhs.rtau / tau;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        double* X = poolArray<double>(pool, dd);
        for (int64_t e = 0; e < dd; ++e) X[e] = rhs.T[b][e] + rhs.qs[b][e];
        blockCongruence(w.blk[b].d, C.sc[b].Ri, X, false, Tv[b], pool);
        r3 -= dot(lin.A0s[b], X, dd);
    }
    double* tl = poolArray<double>(pool, w.nl);
    double* tlv = poolArray<double>(pool, w.nl);
    for (int64_t i = 0; i < w.nl; ++i) {
        tl[i] = rhs.t[i] + rhs.ql[i] / lin.v[i];
        tlv[i] = tl[i] / lin.v[i];
    }
    r3 -= dot(lin.hs, tl, w.nl);
    double* r1 = poolArray<double>(pool, w.N);
    adjoint(w, Tv, tlv, r1, pool);
    for (int64_t j = 0; j < w.N; ++j) r1[j] -= rhs.qd[j];
    double* u0x = poolArray<double>(pool, w.N);
    double* u0y = poolArray<double>(pool, w.ne);
    solveLinSys(*C.ls, r1, rhs.qe, u0x, u0y, pool);
    const double den = lin.g1 - kappa / tau;
    double ca = 0;
    for (int64_t j = 0; j < w.N; ++j) ca += (w.c[j] - lin.a0[j]) * u0x[j];
    d->dtau = (r3 - ca - dot(w.f, u0y, w.ne)) / den;
    for (int64_t j = 0; j < w.N; ++j) d->dx[j] = u0x[j] + d->dtau * lin.u1x[j];
    for (int64_t k = 0; k < w.ne; ++k) d->dy[k] = u0y[k] + d->dtau * lin.u1y[k];
    const double dk = rhs.qg - dot(w.c, d->dx, w.N) - dot(w.f, d->dy, w.ne);
    poolReleaseTo(pool, mark);
    slackSteps(C, lin, rhs, d, dk);
}

// The tau column of the reduced system: a0 = A'(V^-1 A0 V^-1) + G'(h ./ v.^2),
// u1 the solution for the right-hand side -(c + a0), f, and g1.
void formTauColumn(const Ctx& C, const double* v, double** A0v, const double* hv, Lin* lin) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    const int64_t N = w.N, nl = w.nl;
    const int nb = w.nb;
    adjoint(w, A0v, hv, lin->a0, pool);
    double* r1 = poolArray<double>(pool, N);
    for (int64_t j = 0; j < N; ++j) r1[j] = -(w.c[j] + lin->a0[j]);
    solveLinSys(*C.ls, r1, w.f, lin->u1x, lin->u1y, pool);
    double g1 = 0;
    for (int b = 0; b < nb; ++b) {
        const Block& B = w.blk[b];
        double* X = poolArray<double>(pool, sq(B.d));
        double* W1 = poolArray<double>(pool, sq(B.d));
        blockLinear(B, lin->u1x, X, pool);
        for (int64_t q = 0; q < sq(B.d); ++q) X[q] += B.A0[q];
        blockCongruence(B.d, C.sc[b].Ri, X, true, W1, pool);
        g1 -= frob2(W1, sq(B.d));
    }
    double* w1 = poolArray<double>(pool, nl);
    cscTimes(w.G, lin->u1x, w1);
    for (int64_t i = 0; i < nl; ++i) g1 -= std::pow((w1[i] + w.h[i]) / v[i], 2);
    lin->g1 = g1;
}

// Residuals of the dual, equality, gap and tau-kappa rows at d (the primal
// and complementarity rows hold by construction), into res; their size.
double newtonResidual(const Ctx& C, const Lin& lin, const Rhs& rhs, const Dir& d, double tau, double kappa, Rhs* res) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    double** dZ = blockArrays(w, pool);
    double gz = 0;
    for (int b = 0; b < w.nb; ++b) {
        blockCongruence(w.blk[b].d, C.sc[b].Ri, d.dZ[b], false, dZ[b], pool);
        gz += dot(w.blk[b].A0, dZ[b], sq(w.blk[b].d));
    }
    double* dz = poolArray<double>(pool, w.nl);
    for (int64_t i = 0; i < w.nl; ++i) dz[i] = d.dz[i] / lin.v[i];
    adjoint(w, dZ, dz, res->qd, pool);
    gemv('T', w.ne, w.N, -1.0, w.E, w.ne, d.dy, 1.0, res->qd);
    for (int64_t j = 0; j < w.N; ++j) res->qd[j] = rhs.qd[j] - (res->qd[j] - d.dtau * w.c[j]);
    for (int64_t k = 0; k < w.ne; ++k) res->qe[k] = d.dtau * w.f[k];
    gemv('N', w.ne, w.N, -1.0, w.E, w.ne, d.dx, 1.0, res->qe);
    for (int64_t k = 0; k < w.ne; ++k) res->qe[k] += rhs.qe[k];
    res->qg = rhs.qg - (d.dkappa + dot(w.c, d.dx, w.N) + dot(w.f, d.dy, w.ne) + gz + dot(w.h, dz, w.nl));
    res->rtau = rhs.rtau - kappa * d.dtau - tau * d.dkappa;
    poolReleaseTo(pool, mark);
    return norm2(res->qd, w.N) + norm2(res->qe, w.ne) + std::fabs(res->qg) + std::fabs(res->rtau) / tau;
}

bool residualsSmall(const Work& w, const Rhs& res, const Lin& lin, double tau, double kappa) {
    return norm2(res.qd, w.N) <= 1e-2 * std::fmax(norm2(lin.rd, w.N), lin.floor[0]) &&
           norm2(res.qe, w.ne) <= 1e-2 * std::fmax(norm2(lin.re, w.ne), lin.floor[1]) &&
           std::fabs(res.qg) <= 1e-2 * std::fmax(std::fabs(lin.rg), lin.floor[2]) &&
           std::fabs(res.rtau) <= 1e-2 * tau * kappa;
}

bool dirFinite(const Work& w, const Dir& d) {
    return finite(d.dx, w.N) && std::isfinite(d.dtau) && std::isfinite(d.dkappa);
}

void addDir(const Work& w, const Dir& a, const Dir& e, Dir* out) {
    for (int64_t j = 0; j < w.N; ++j) out->dx[j] = a.dx[j] + e.dx[j];
    for (int64_t k = 0; k < w.ne; ++k) out->dy[k] = a.dy[k] + e.dy[k];
    for (int64_t i = 0; i < w.nl; ++i) out->ds[i] = a.ds[i] + e.ds[i], out->dz[i] = a.dz[i] + e.dz[i];
    out->dtau = a.dtau + e.dtau;
    out->dkappa = a.dkappa + e.dkappa;
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q)
            out->dS[b][q] = a.dS[b][q] + e.dS[b][q], out->dZ[b][q] = a.dZ[b][q] + e.dZ[b][q];
}

void copyDir(const Work& w, const Dir& a, Dir* out) {
    std::memcpy(out->dx, a.dx, sizeof(double) * w.N);
    if (w.ne > 0) std::memcpy(out->dy, a.dy, sizeof(double) * w.ne);
    if (w.nl > 0) std::memcpy(out->ds, a.ds, sizeof(double) * w.nl), std::memcpy(out->dz, a.dz, sizeof(double) * w.nl);
    out->dtau = a.dtau;
    out->dkappa = a.dkappa;
    for (int b = 0; b < w.nb; ++b) {
        std::memcpy(out->dS[b], a.dS[b], sizeof(double) * sq(w.blk[b].d));
        std::memcpy(out->dZ[b], a.dZ[b], sizeof(double) * sq(w.blk[b].d));
    }
}

Rhs newRhs(const Work& w, SdpPool* pool) {
    Rhs r;
    r.qs = blockArrays(w, pool);
    r.T = blockArrays(w, pool);
    r.ql = poolArray<double>(pool, w.nl);
    r.t = poolArray<double>(pool, w.nl);
    r.qe = poolArray<double>(pool, w.ne);
    r.qd = poolArray<double>(pool, w.N);
    r.qg = r.rtau = 0;
    return r;
}

// The Newton direction for targets T, t, residual weight eta and tau-kappa
// target rtau, refined against the whole linearised system where it misses
// the dual, equality, gap or tau-kappa rows by more than 1e-2 of what the
// step is to remove. Returns false for a direction that is not finite.
bool direction(const Ctx& C, const Lin& lin, double** T, const double* t, double eta, double rtau, double tau,
               double kappa, Dir* d, bool* fine) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    Rhs rhs = newRhs(w, pool);
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) rhs.qs[b][q] = -eta * lin.rps[b][q], rhs.T[b][q] = T[b][q];
    for (int64_t i = 0; i < w.nl; ++i) rhs.ql[i] = -eta * lin.rl[i], rhs.t[i] = t[i];
    for (int64_t k = 0; k < w.ne; ++k) rhs.qe[k] = -eta * lin.re[k];
    for (int64_t j = 0; j < w.N; ++j) rhs.qd[j] = -eta * lin.rd[j];
    rhs.qg = -eta * lin.rg;
    rhs.rtau = rtau;
    directionRhs(C, lin, rhs, tau, kappa, d);
    bool ok = dirFinite(w, *d);
    if (ok) {
        Rhs res = newRhs(w, pool);
        double n = newtonResidual(C, lin, rhs, *d, tau, kappa, &res);
        *fine = residualsSmall(w, res, lin, tau, kappa);
        if (!*fine) {
            Rhs zero = newRhs(w, pool);
            Rhs resn = newRhs(w, pool);
            Dir e = newDir(w, pool), dn = newDir(w, pool);
            for (int k = 0; k < 2 && n > 0; ++k) {
                std::memcpy(zero.qd, res.qd, sizeof(double) * w.N);
                if (w.ne > 0) std::memcpy(zero.qe, res.qe, sizeof(double) * w.ne);
                zero.qg = res.qg;
                zero.rtau = res.rtau;
                directionRhs(C, lin, zero, tau, kappa, &e);
                addDir(w, *d, e, &dn);
                const double nn = newtonResidual(C, lin, rhs, dn, tau, kappa, &resn);
                if (!(nn < n)) break;
                copyDir(w, dn, d);
                std::swap(res, resn);
                if (nn > 0.5 * n) break;
                n = nn;
            }
            *fine = residualsSmall(w, res, lin, tau, kappa);
        }
        ok = dirFinite(w, *d);
    }
    poolReleaseTo(pool, mark);
    return ok;
}

double maxStep(const Ctx& C, const Dir& d, const double* lamLP, double tau, double kappa) {
    const Work& w = *C.w;
    double alpha = INFINITY;
    for (int b = 0; b < w.nb; ++b)
        alpha = std::fmin(alpha, blockMaxStep(w.blk[b].d, C.sc[b].lam, d.dS[b], d.dZ[b], C.pool));
    for (int64_t i = 0; i < w.nl; ++i) {
        const double a = d.ds[i] / lamLP[i], b = d.dz[i] / lamLP[i];
        if (a < 0) alpha = std::fmin(alpha, -1 / a);
        if (b < 0) alpha = std::fmin(alpha, -1 / b);
    }
    if (d.dtau < 0) alpha = std::fmin(alpha, -tau / d.dtau);
    if (d.dkappa < 0) alpha = std::fmin(alpha, -kappa / d.dkappa);
    return alpha;
}

void emit(const SdpOutput& out, const char* text) {
    if (out.line != nullptr) out.line(text, out.context);
}

// Best point so far (divided by tau).
struct Best {
    bool have = false;
    double measure = INFINITY;
    int it = 0;
    double primal = 0, dual = 0, gap = 0, relgap = 0, pres = 0, dres = 0;
};

void savePoint(const Work& w, const double* x, const double* y, double* const* Z, const double* z, double scale,
               Outcome* o) {
    for (int64_t j = 0; j < w.N; ++j) o->x[j] = x[j] * scale;
    for (int64_t k = 0; k < w.ne; ++k) o->y[k] = -y[k] * scale;
    for (int64_t i = 0; i < w.nl; ++i) o->z[i] = z[i] * scale;
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) o->Z[b][q] = Z[b][q] * scale;
}

// The certificate of the current point scaled by `scale` (an infeasibility
// certificate Z, z, y, or with `direction` the unbounded direction x),
// checked against the data.
bool certificateChecks(const Work& w, const SdpSettings& set, const double* x, const double* y, double* const* Z,
                       const double* z, double scale, bool direction, SdpPool* pool) {
    void* mark = poolMark(*pool);
    Outcome c;
    c.x = poolArray<double>(pool, w.N);
    c.y = poolArray<double>(pool, w.ne);
    c.z = poolArray<double>(pool, w.nl);
    c.Z = blockArrays(w, pool);
    savePoint(w, x, y, Z, z, scale, &c);
    const double tol = certificateTol(set);
    const bool ok = direction ? unboundedHolds(w, c.x, tol, pool) : infeasibilityHolds(w, c.Z, c.z, c.y, tol, pool);
    poolReleaseTo(pool, mark);
    return ok;
}

// The point of the embedding.
struct Point {
    double *x, *y, *s, *z;
    double tau, kappa;
};

struct Tols {
    double gap, pres, dres;
};

// The residuals and measures at a point.
struct Measures {
    double **S, **Z, **Ax, **rp;
    double *Gx, *rl, *re, *AZ, *AZy, *rd, *Ex;
    double hz, fy, cx, rg, mu, pcost, dcost, pres, dres, gap, relgap, pinf, dinf;
};

Measures newMeasures(const Work& w, SdpPool* pool) {
    Measures m;
    m.S = blockArrays(w, pool);
    m.Z = blockArrays(w, pool);
    m.Ax = blockArrays(w, pool);
    m.rp = blockArrays(w, pool);
    m.Gx = poolArray<double>(pool, w.nl);
    m.rl = poolArray<double>(pool, w.nl);
    m.re = poolArray<double>(pool, w.ne);
    m.AZ = poolArray<double>(pool, w.N);
    m.AZy = poolArray<double>(pool, w.N);
    m.rd = poolArray<double>(pool, w.N);
    m.Ex = poolArray<double>(pool, w.ne);
    return m;
}

// Residuals and measures at the point: S and Z from the scalings, the
// residuals of the embedding, the objectives, relgap, pres, dres and the
// measures of the two certificates.
void measure(const Ctx& C, const Point& pt, Measures* m) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    const int64_t N = w.N, ne = w.ne, nl = w.nl;
    const double tau = pt.tau, kappa = pt.kappa;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        blockPoint(B.d, C.sc[b], m->S[b], m->Z[b], pool);
        blockLinear(B, pt.x, m->Ax[b], pool);
        for (int64_t q = 0; q < sq(B.d); ++q) m->rp[b][q] = tau * B.A0[q] + m->Ax[b][q] - m->S[b][q];
    }
    cscTimes(w.G, pt.x, m->Gx);
    for (int64_t i = 0; i < nl; ++i) m->rl[i] = tau * w.h[i] + m->Gx[i] - pt.s[i];
    gemv('N', ne, N, 1.0, w.E, ne, pt.x, 0.0, m->Ex);
    for (int64_t k = 0; k < ne; ++k) m->re[k] = m->Ex[k] - tau * w.f[k];
    adjoint(w, m->Z, pt.z, m->AZ, pool);
    std::memcpy(m->AZy, m->AZ, sizeof(double) * N);
    gemv('T', ne, N, -1.0, w.E, ne, pt.y, 1.0, m->AZy);
    for (int64_t j = 0; j < N; ++j) m->rd[j] = m->AZy[j] - tau * w.c[j];
    double hz = dot(w.h, pt.z, nl), sz = dot(pt.s, pt.z, nl);
    double nrp2 = frob2(m->rl, nl) + frob2(m->re, ne), nlin2 = frob2(m->Ex, ne);
    for (int64_t i = 0; i < nl; ++i) nlin2 += (m->Gx[i] - pt.s[i]) * (m->Gx[i] - pt.s[i]);
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        hz += dot(w.blk[b].A0, m->Z[b], dd);
        sz += dot(m->S[b], m->Z[b], dd);
        nrp2 += frob2(m->rp[b], dd);
        for (int64_t q = 0; q < dd; ++q) nlin2 += (m->Ax[b][q] - m->S[b][q]) * (m->Ax[b][q] - m->S[b][q]);
    }
    m->hz = hz;
    m->cx = dot(w.c, pt.x, N);
    m->fy = dot(w.f, pt.y, ne);
    m->rg = kappa + m->cx + m->fy + hz;
    m->mu = (sz + tau * kappa) / static_cast<double>(w.nu + 1);
    m->pcost = m->cx / tau;
    m->dcost = -(hz + m->fy) / tau;
    m->pres = std::sqrt(nrp2) / tau / (1 + w.normA0);
    m->dres = norm2(m->rd, N) / tau / (1 + w.normc);
    m->gap = sz / (tau * tau);
    m->relgap = std::fmax(m->gap, std::fabs(m->pcost - m->dcost)) / (1 + std::fabs(m->pcost) + std::fabs(m->dcost));
    m->pinf = INFINITY, m->dinf = INFINITY;
    if (hz + m->fy < 0) m->pinf = norm2(m->AZy, N) / (-(hz + m->fy)) / std::fmax(1, w.normc);
    if (m->cx < 0) m->dinf = std::sqrt(nlin2) / (-m->cx) / std::fmax(1, w.normA0);
}

// The Newton system of one iteration: its factors and what the directions
// share.
struct Newton {
    Lin lin;
    QrNewton qr;
    bool useQr;
    double* lamLP;  // sqrt(s .* z)
};

// The Schur matrix and its factors, or QR factors where M is singular to
// working precision (its Cholesky needed the ridge, or failed) and they are
// affordable (control2 ends inaccurate at 2e-7 without them); the scaled
// constant terms and the tau column. Returns why it failed, or null.
const char* newtonSystem(Ctx* C, const Point& pt, const Measures& m, const Tols& tol, Newton* nw, int64_t* calls) {
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    const int64_t N = w.N, ne = w.ne, nl = w.nl;
    double* v = poolArray<double>(pool, nl);
    double* wl = poolArray<double>(pool, nl);
    nw->lamLP = poolArray<double>(pool, nl);
    for (int64_t i = 0; i < nl; ++i) {
        v[i] = std::sqrt(pt.s[i] / pt.z[i]);
        wl[i] = pt.z[i] / pt.s[i];
        nw->lamLP[i] = std::sqrt(pt.s[i] * pt.z[i]);
    }
    ProductData* pd = poolArray<ProductData>(pool, 1);
    const bool factored = formSchur(C, C->sc, wl, pd, calls);
    nw->useQr = false;
    if ((!factored || C->ls->ridge > 0) && qrAffordable(w, 1e9))
        nw->useQr = formQrNewton(w, C->sc, v, C->ls->n, C->ls->cone, C->pos, pool, &nw->qr);
    if (!factored && !nw->useQr) return "the Schur matrix is not positive definite";
    Lin& lin = nw->lin;
    lin.v = v;
    lin.A0s = blockArrays(w, pool);
    lin.rps = blockArrays(w, pool);
    lin.hs = poolArray<double>(pool, nl);
    lin.a0 = poolArray<double>(pool, N);
    lin.u1x = poolArray<double>(pool, N);
    lin.u1y = poolArray<double>(pool, ne);
    lin.rl = m.rl, lin.re = m.re, lin.rd = m.rd, lin.rg = m.rg;
    lin.qr = nw->useQr ? &nw->qr : nullptr;
    double** A0v = blockArrays(w, pool);
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        blockRsolve(d, C->sc[b], w.blk[b].A0, lin.A0s[b], pool);
        blockCongruence(d, C->sc[b].Ri, lin.A0s[b], false, A0v[b], pool);
        blockRsolve(d, C->sc[b], m.rp[b], lin.rps[b], pool);
    }
    double* hv = poolArray<double>(pool, nl);
    for (int64_t i = 0; i < nl; ++i) lin.hs[i] = w.h[i] / v[i], hv[i] = lin.hs[i] / v[i];
    if (!nw->useQr) formTauColumn(*C, v, A0v, hv, &lin);
    lin.floor[0] = tol.dres * pt.tau * (1 + w.normc);
    lin.floor[1] = tol.pres * pt.tau * (1 + w.normA0);
    lin.floor[2] = tol.gap * (pt.tau + std::fabs(m.cx) + std::fabs(m.hz + m.fy));
    return nullptr;
}

// Mehrotra's predictor and corrector: the affine direction, the centring
// sigma = (1 - its step)^3, the corrector with the second-order term into
// dC, the predictor's step into *stepA and the step to take into *step.
// Returns why it failed, or null.
const char* predictorCorrector(const Ctx& C, const Point& pt, const Measures& m, Newton* nw, Dir* dC, double* stepA,
                               double* step) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    const int64_t nl = w.nl;
    const double tau = pt.tau, kappa = pt.kappa;
    const double* lamLP = nw->lamLP;
    Lin& lin = nw->lin;
    double** T = blockArrays(w, pool);
    double* t = poolArray<double>(pool, nl);
    for (int b = 0; b < w.nb; ++b)
        for (int64_t i = 0; i < w.blk[b].d; ++i) T[b][i + i * w.blk[b].d] = -C.sc[b].lam[i];
    for (int64_t i = 0; i < nl; ++i) t[i] = -lamLP[i];
    Dir dA = newDir(w, pool);
    bool fine = true;
    bool okA = direction(C, lin, T, t, 1.0, -tau * kappa, tau, kappa, &dA, &fine);
    if (okA && !fine && !nw->useQr && qrAffordable(w, 1e8) &&
        formQrNewton(w, C.sc, lin.v, C.ls->n, C.ls->cone, C.pos, pool, &nw->qr)) {
        // M's Cholesky went through without a ridge, but the direction from
        // it, refined, still misses the Newton equations by more than 1e-2 of
        // the residuals it is to remove: the QR factors instead, for this
        // iteration.
        nw->useQr = true;
        lin.qr = &nw->qr;
        okA = direction(C, lin, T, t, 1.0, -tau * kappa, tau, kappa, &dA, &fine);
    }
    if (!okA) return "the Newton system gave no finite direction";
    *stepA = std::fmin(1.0, maxStep(C, dA, lamLP, tau, kappa));
    const double sigma = std::pow(1 - *stepA, 3), mu = m.mu;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t d = w.blk[b].d;
        const double* l = C.sc[b].lam;
        double* rc = poolArray<double>(pool, sq(d));
        gemm('N', 'N', d, d, d, -1.0, dA.dS[b], d, dA.dZ[b], d, 0.0, rc, d);
        symmetrize(rc, d);
        for (int64_t i = 0; i < d; ++i) rc[i + i * d] += sigma * mu - l[i] * l[i];
        for (int64_t q = 0; q < d; ++q)
            for (int64_t i = 0; i < d; ++i) T[b][i + q * d] = 2 * rc[i + q * d] / (l[i] + l[q]);
    }
    for (int64_t i = 0; i < nl; ++i) t[i] = (sigma * mu - lamLP[i] * lamLP[i] - dA.ds[i] * dA.dz[i]) / lamLP[i];
    const double rtau = sigma * mu - tau * kappa - dA.dtau * dA.dkappa;
    if (!direction(C, lin, T, t, 1 - sigma, rtau, tau, kappa, dC, &fine))
        return "the Newton system gave no finite direction";
    *step = std::fmin(1.0, C.set->step * maxStep(C, *dC, lamLP, tau, kappa));
    return nullptr;
}

void copyScaling(int d, const Scaling& from, Scaling* to) {
    std::memcpy(to->R, from.R, sizeof(double) * sq(d));
    std::memcpy(to->Ri, from.Ri, sizeof(double) * sq(d));
    std::memcpy(to->lu, from.lu, sizeof(double) * sq(d));
    std::memcpy(to->piv, from.piv, sizeof(BlasInt) * d);
    std::memcpy(to->lam, from.lam, sizeof(double) * d);
}

// The step along d: the new scalings from Cholesky factors of the scaled new
// point (the step halved up to three times where one is not positive
// definite), then s, z, x, y, tau, kappa. False when no step of at least
// 1e-10 keeps the point inside.
bool takeStep(Ctx* C, Point* pt, const Dir& d, const double* v, double* step) {
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    bool ok = false;
    for (int tries = 0; tries < 4 && !ok; ++tries) {
        // Scalings are updated in place: copies to go back to on a failure.
        void* mark = poolMark(*pool);
        Scaling* keep = poolArray<Scaling>(pool, w.nb);
        for (int b = 0; b < w.nb; ++b) {
            allocScaling(w.blk[b].d, pool, &keep[b]);
            copyScaling(w.blk[b].d, C->sc[b], &keep[b]);
        }
        ok = true;
        int failed = -1;
        for (int b = 0; b < w.nb && ok; ++b) {
            ok = scalingStep(w.blk[b].d, &C->sc[b], d.dS[b], d.dZ[b], *step, pool);
            if (!ok) failed = b;
        }
        if (!ok) {
            for (int b = 0; b < failed; ++b) copyScaling(w.blk[b].d, keep[b], &C->sc[b]);
            *step /= 2;
        }
        poolReleaseTo(pool, mark);
    }
    if (!ok || *step < 1e-10) return false;
    const double a = *step;
    for (int64_t i = 0; i < w.nl; ++i) {
        pt->s[i] += a * v[i] * d.ds[i];
        pt->z[i] += a * d.dz[i] / v[i];
    }
    for (int64_t j = 0; j < w.N; ++j) pt->x[j] += a * d.dx[j];
    for (int64_t k = 0; k < w.ne; ++k) pt->y[k] += a * d.dy[k];
    pt->tau += a * d.dtau;
    pt->kappa += a * d.dkappa;
    return true;
}

}  // namespace

void iterate(const Work& w, const SdpSettings& set, const SdpOutput& output, double t0, SdpPool* pool, SdpResult* r,
             Outcome* out) {
    const int64_t N = w.N, ne = w.ne, nl = w.nl;
    const int nb = w.nb;
    Tols tol;
    tol.gap = set.gapTol > 0 ? set.gapTol : set.tol;
    tol.pres = set.presTol > 0 ? set.presTol : set.tol;
    tol.dres = set.dresTol > 0 ? set.dresTol : set.tol;
    // The outcome arrays.
    out->x = poolArray<double>(pool, N);
    out->y = poolArray<double>(pool, ne);
    out->z = poolArray<double>(pool, nl);
    out->Z = blockArrays(w, pool);
    // Saved best point (scaled by 1/tau) lives in the outcome arrays until the end.

    Ctx C;
    C.w = &w;
    C.pool = pool;
    C.set = &set;
    C.sc = poolArray<Scaling>(pool, nb);
    for (int b = 0; b < nb; ++b) allocScaling(w.blk[b].d, pool, &C.sc[b]);
    LinSys ls;
    ls.N = N;
    // The cone variables and the variables left at 0 (a reduced block's, and
    // those whose coefficients depend on the others'), as this solve uses them.
    int64_t* cone = poolArray<int64_t>(pool, w.nCone);
    std::memcpy(cone, w.coneVar, sizeof(int64_t) * w.nCone);
    char* fixed = poolArray<char>(pool, N);
    std::memcpy(fixed, w.fixed, N);
    ls.n = w.nCone;
    ls.cone = cone;
    ls.fixed = fixed;
    ls.nf = w.nFree;
    ls.freeVar = w.freeVar;
    ls.ne = ne;
    ls.E = w.E;
    ls.M = poolArray<double>(pool, sq(w.nCone));
    C.ls = &ls;
    C.pos = poolArray<int64_t>(pool, N);
    for (int64_t j = 0; j < N; ++j) C.pos[j] = -1;
    for (int64_t i = 0; i < w.nCone; ++i) C.pos[cone[i]] = i;

    double* x = poolArray<double>(pool, N);
    double* y = poolArray<double>(pool, ne);
    double* s = poolArray<double>(pool, nl);
    double* z = poolArray<double>(pool, nl);
    int64_t calls = 0;
    {
        void* mark = poolMark(*pool);
        bool ok = startPoint(&C, x, y, s, z, &calls);
        poolReleaseTo(pool, mark);
        // A start whose M needed the ridge, or whose factor has a pivot that
        // is near rounding (1e-8 of its diagonal): dependent coefficients?
        if (!ok || ls.ridge > 0 || ls.minPivot < 1e-8) {
            const int64_t dropped = dropDependent(&C, cone, fixed, &calls, set, out);
            if (dropped < 0) {
                out->status = sdpUnbounded;
                std::snprintf(out->reason, sizeof out->reason,
                              "the coefficients of some variables depend on the others' and their costs do not");
                out->primal = out->dual = -INFINITY;
                out->kernelCalls = calls;
                return;
            }
            if (dropped > 0) {
                ok = startPoint(&C, x, y, s, z, &calls);
                poolReleaseTo(pool, mark);
            }
        }
        if (!ok) identityStart(w, C.sc, x, y, s, z);
    }

    Point pt{x, y, s, z, 1.0, 1.0};
    Measures m = newMeasures(w, pool);
    Best best;
    double bestCert = INFINITY;
    int certIt = 0;
    double stepA = 0, step = 0;
    SdpStatus status = sdpStalled;
    const char* why = "";
    char reason[200] = {0};
    int it = 0;
    char line[256];
    if (set.verbose) {
        std::snprintf(line, sizeof line, "%4s %15s %15s %9s %9s %9s %9s %6s %6s %8s", "iter", "primal", "dual", "gap",
                      "relgap", "pres", "dres", "predct", "step", "time");
        emit(output, line);
    }
    for (it = 0;; ++it) {
        void* iterMark = poolMark(*pool);
        measure(C, pt, &m);
        const double el = clockSeconds() - t0;
        if (r->history != nullptr && it <= set.maxIter) {
            double* row = r->history + static_cast<int64_t>(it) * sdpHistoryColumns;
            const double vals[sdpHistoryColumns] = {static_cast<double>(it),
                                                    m.pcost,
                                                    m.dcost,
                                                    m.gap,
                                                    m.relgap,
                                                    m.pres,
                                                    m.dres,
                                                    pt.tau,
                                                    pt.kappa,
                                                    stepA,
                                                    step,
                                                    el};
            for (int q = 0; q < sdpHistoryColumns; ++q) row[q] = vals[q];
            r->historyRows = it + 1;
        }
        if (set.verbose) {
            std::snprintf(line, sizeof line, "%4d %15.8e %15.8e %9.2e %9.2e %9.2e %9.2e %6.3f %6.3f %8.2f", it, m.pcost,
                          m.dcost, m.gap, m.relgap, m.pres, m.dres, stepA, step, el);
            emit(output, line);
        }
        const double measureBest = std::fmax(m.relgap / tol.gap, std::fmax(m.pres / tol.pres, m.dres / tol.dres));
        if (std::isfinite(measureBest) && measureBest < best.measure) {
            best.have = true;
            best.measure = measureBest;
            best.it = it;
            best.primal = m.pcost, best.dual = m.dcost, best.gap = m.gap, best.relgap = m.relgap, best.pres = m.pres,
            best.dres = m.dres;
            savePoint(w, pt.x, pt.y, m.Z, pt.z, 1 / pt.tau, out);
        }
        if (m.pres <= tol.pres && m.dres <= tol.dres && m.relgap <= tol.gap) {
            status = sdpSolved;
            break;
        }
        // A certificate is claimed only when it holds on the data, and not
        // after a point within the reduced tolerances: such a point is
        // feasible and optimal to them, and iterates that then follow a
        // certificate say that the problem lies on the boundary of
        // feasibility (a single feasible point where A(x) is singular, seen
        // in random problems), where the best point is the answer.
        const bool nearOptimal =
            best.have && best.relgap <= set.reducedTol && best.pres <= set.reducedTol && best.dres <= set.reducedTol;
        const bool infeasible =
            m.pinf <= tol.pres && certificateChecks(w, set, pt.x, pt.y, m.Z, pt.z, -1 / (m.hz + m.fy), false, pool);
        const bool unbounded = !infeasible && m.dinf <= tol.dres &&
                               certificateChecks(w, set, pt.x, pt.y, m.Z, pt.z, -1 / m.cx, true, pool);
        if ((infeasible || unbounded) && nearOptimal) {
            why = infeasible ? "an infeasibility certificate after a point within reducedTol: the problem is on the "
                               "boundary of feasibility"
                             : "an unbounded direction after a point within reducedTol: the problem is on the "
                               "boundary of dual feasibility";
            break;
        }
        if (infeasible || unbounded) {
            status = infeasible ? sdpInfeasible : sdpUnbounded;
            break;
        }
        if (it >= set.maxIter) {
            status = sdpLimit;
            std::snprintf(reason, sizeof reason, "%d iterations", it);
            break;
        }
        if (std::fmin(m.pinf, m.dinf) < 0.9 * bestCert) bestCert = std::fmin(m.pinf, m.dinf), certIt = it;
        if (best.have && it - best.it >= 10 && it - certIt >= 10) {
            why = "no progress in 10 iterations";
            break;
        }
        Newton nw;
        why = newtonSystem(&C, pt, m, tol, &nw, &calls);
        if (why != nullptr) break;
        Dir dC = newDir(w, pool);
        why = predictorCorrector(C, pt, m, &nw, &dC, &stepA, &step);
        if (why != nullptr) break;
        if (!takeStep(&C, &pt, dC, nw.lin.v, &step)) {
            std::snprintf(reason, sizeof reason, "step too short (%.1e)", step);
            why = reason;
            break;
        }
        poolReleaseTo(pool, iterMark);
    }
    if (why == nullptr) why = "";
    double** Z = m.Z;
    const double tau = pt.tau, hz = m.hz, fy = m.fy, cx = m.cx, pcost = m.pcost, dcost = m.dcost, gap = m.gap,
                 relgap = m.relgap, pres = m.pres, dres = m.dres, pinf = m.pinf, dinf = m.dinf;
    if (why != reason) std::snprintf(reason, sizeof reason, "%s", why);
    out->iterations = it;
    out->kernelCalls = calls;
    out->status = status;
    std::snprintf(out->reason, sizeof out->reason, "%s", reason);
    switch (status) {
        case sdpSolved:
            savePoint(w, x, y, Z, z, 1 / tau, out);
            out->primal = pcost, out->dual = dcost, out->gap = gap, out->relgap = relgap, out->pres = pres,
            out->dres = dres;
            break;
        case sdpInfeasible: {
            const double scale = -1 / (hz + fy);
            savePoint(w, x, y, Z, z, scale, out);
            for (int64_t j = 0; j < N; ++j) out->x[j] = 0;
            out->primal = out->dual = INFINITY;
            out->pres = pres;
            out->dres = pinf;
            break;
        }
        case sdpUnbounded:
            for (int64_t j = 0; j < N; ++j) out->x[j] = x[j] / (-cx);
            for (int64_t k = 0; k < ne; ++k) out->y[k] = 0;
            for (int64_t i = 0; i < nl; ++i) out->z[i] = 0;
            for (int b = 0; b < nb; ++b)
                for (int64_t q = 0; q < sq(w.blk[b].d); ++q) out->Z[b][q] = 0;
            out->primal = out->dual = -INFINITY;
            out->pres = dinf;
            out->dres = dres;
            break;
        default:
            if (!best.have) {
                savePoint(w, x, y, Z, z, 1 / tau, out);
                best.primal = pcost, best.dual = dcost, best.gap = gap, best.relgap = relgap, best.pres = pres,
                best.dres = dres, best.it = it;
            }
            out->primal = best.primal, out->dual = best.dual, out->gap = best.gap, out->relgap = best.relgap;
            out->pres = best.pres, out->dres = best.dres;
            out->bestIteration = best.it;
            break;
    }
}
