// The Newton directions of the NT iterations: the reduced system by two
// right-hand sides on one factor (or the QR factors), the slack steps, the
// refinement against the whole linearised system, and the step length.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/nt.h"

namespace nt {

// The rest of a direction from dx, dtau: dS_b through At and the scaling,
// dZ_b = T_b - dS_b, ds, dz, and dkappa from the gap row (dk = qg - c'dx - f'dy).
void slackSteps(const Ctx& C, const Lin& lin, const Rhs& rhs, Dir* d, double dk) {
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    for (const ConeFamily* f : kConeFamilies) f->slackSteps(C, lin, rhs, d, &dk);
    d->dkappa = dk;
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
    for (const ConeFamily* f : kConeFamilies) f->stackRhs(C, lin, rhs, wv, &off);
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
    double* tlv = poolArray<double>(pool, w.nl);
    double r3 = rhs.qg - rhs.rtau / tau;
    for (const ConeFamily* f : kConeFamilies) f->reducedRhs(C, lin, rhs, Tv, tlv, &r3);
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
void formTauColumn(const Ctx& C, double** A0v, const double* hv, Lin* lin) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    const int64_t N = w.N;
    adjoint(w, A0v, hv, lin->a0, pool);
    double* r1 = poolArray<double>(pool, N);
    for (int64_t j = 0; j < N; ++j) r1[j] = -(w.c[j] + lin->a0[j]);
    solveLinSys(*C.ls, r1, w.f, lin->u1x, lin->u1y, pool);
    double g1 = 0;
    for (const ConeFamily* f : kConeFamilies) f->tauTerm(C, *lin, lin->u1x, &g1);
    lin->g1 = g1;
}

// Residuals of the dual, equality, gap and tau-kappa rows at d (the primal
// and complementarity rows hold by construction), into res; their size.
double newtonResidual(const Ctx& C, const Lin& lin, const Rhs& rhs, const Dir& d, double tau, double kappa, Rhs* res) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    double** dZ = blockArrays(w, pool);
    double* dz = poolArray<double>(pool, w.nl);
    // The gap row's dual terms, family by family, after dkappa + c'dx + f'dy.
    double gz[sizeof kConeFamilies / sizeof kConeFamilies[0]];
    int nf = 0;
    for (const ConeFamily* f : kConeFamilies) gz[nf++] = f->dualStep(C, lin, d, dZ, dz);
    adjoint(w, dZ, dz, res->qd, pool);
    gemv('T', w.ne, w.N, -1.0, w.E, w.ne, d.dy, 1.0, res->qd);
    for (int64_t j = 0; j < w.N; ++j) res->qd[j] = rhs.qd[j] - (res->qd[j] - d.dtau * w.c[j]);
    for (int64_t k = 0; k < w.ne; ++k) res->qe[k] = d.dtau * w.f[k];
    gemv('N', w.ne, w.N, -1.0, w.E, w.ne, d.dx, 1.0, res->qe);
    for (int64_t k = 0; k < w.ne; ++k) res->qe[k] += rhs.qe[k];
    double g = d.dkappa + dot(w.c, d.dx, w.N) + dot(w.f, d.dy, w.ne);
    for (int f = 0; f < nf; ++f) g += gz[f];
    res->qg = rhs.qg - g;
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
    double alpha = INFINITY;
    for (const ConeFamily* f : kConeFamilies) alpha = std::fmin(alpha, f->maxStep(C, d, lamLP));
    if (d.dtau < 0) alpha = std::fmin(alpha, -tau / d.dtau);
    if (d.dkappa < 0) alpha = std::fmin(alpha, -kappa / d.dkappa);
    return alpha;
}

}  // namespace nt
