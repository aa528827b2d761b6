// The Newton directions of the NT iterations: the reduced system by two
// right-hand sides on one factor (or the QR factors), the slack steps, the
// refinement against the whole linearised system, and the step length.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sdp/cone_family.h"
#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/nt.h"

namespace nt {

namespace {

// The rest of a direction from dx, dtau: each family's slack and dual
// steps, and dkappa from the gap row (dk = qg - c'dx - f'dy).
void slackSteps(const Ctx& C, const Rhs& rhs, Dir* d, double dk) {
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->slackSteps(C, C.st[k], rhs, *d, d->part[k], &dk);
    d->dkappa = dk;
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
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->stackRhs(C, C.st[k], rhs, wv, &off);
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
    slackSteps(C, rhs, d, dk);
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
    double r3 = rhs.qg - rhs.rtau / tau;
    double* r1 = poolArray<double>(pool, w.N);
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->reducedRhs(C, C.st[k], rhs, r1, &r3);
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
    slackSteps(C, rhs, d, dk);
}

// Residuals of the dual, equality, gap and tau-kappa rows at d + e (e null:
// at d; the primal and complementarity rows hold by construction), into
// res (qd, qe, qg, rtau); their size.
double newtonResidual(const Ctx& C, const Rhs& rhs, const Dir& d, const Dir* e, double tau, double kappa, Rhs* res) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    double* dx = d.dx;
    double* dy = d.dy;
    double dtau = d.dtau, dkappa = d.dkappa;
    if (e != nullptr) {
        dx = poolArray<double>(pool, w.N);
        dy = poolArray<double>(pool, w.ne);
        for (int64_t j = 0; j < w.N; ++j) dx[j] = d.dx[j] + e->dx[j];
        for (int64_t k = 0; k < w.ne; ++k) dy[k] = d.dy[k] + e->dy[k];
        dtau = d.dtau + e->dtau;
        dkappa = d.dkappa + e->dkappa;
    }
    // The dual steps' adjoint into qd and their gap-row terms, family by
    // family, added after dkappa + c'dx + f'dy.
    double* gz = poolArray<double>(pool, C.fam.count);
    for (int64_t j = 0; j < w.N; ++j) res->qd[j] = 0;
    for (int k = 0; k < C.fam.count; ++k)
        gz[k] = C.fam.at[k]->dualStep(C, C.st[k], d.part[k], e != nullptr ? e->part[k] : nullptr, res->qd);
    gemv('T', w.ne, w.N, -1.0, w.E, w.ne, dy, 1.0, res->qd);
    for (int64_t j = 0; j < w.N; ++j) res->qd[j] = rhs.qd[j] - (res->qd[j] - dtau * w.c[j]);
    for (int64_t k = 0; k < w.ne; ++k) res->qe[k] = dtau * w.f[k];
    gemv('N', w.ne, w.N, -1.0, w.E, w.ne, dx, 1.0, res->qe);
    for (int64_t k = 0; k < w.ne; ++k) res->qe[k] += rhs.qe[k];
    double g = dkappa + dot(w.c, dx, w.N) + dot(w.f, dy, w.ne);
    for (int k = 0; k < C.fam.count; ++k) g += gz[k];
    res->qg = rhs.qg - g;
    res->rtau = rhs.rtau - kappa * dtau - tau * dkappa;
    poolReleaseTo(pool, mark);
    return norm2(res->qd, w.N) + norm2(res->qe, w.ne) + std::fabs(res->qg) + std::fabs(res->rtau) / tau;
}

// The largest ratio of the dual, equality, gap and tau-kappa rows' residuals
// to what the step is to remove (each at least its floor).
double residualMiss(const Work& w, const Rhs& res, const Lin& lin, double tau, double kappa) {
    const double qd = norm2(res.qd, w.N) / std::fmax(norm2(lin.rd, w.N), lin.floor[0]);
    const double qe = w.ne > 0 ? norm2(res.qe, w.ne) / std::fmax(norm2(lin.re, w.ne), lin.floor[1]) : 0.0;
    const double qg = std::fabs(res.qg) / std::fmax(std::fabs(lin.rg), lin.floor[2]);
    const double qt = std::fabs(res.rtau) / (tau * kappa);
    const double r = std::fmax(std::fmax(qd, qe), std::fmax(qg, qt));
    return std::isnan(r) ? INFINITY : r;
}

bool dirFinite(const Work& w, const Dir& d) {
    return finite(d.dx, w.N) && std::isfinite(d.dtau) && std::isfinite(d.dkappa);
}

// d += e, every part.
void addDir(const Ctx& C, const Dir& e, Dir* d) {
    const Work& w = *C.w;
    for (int64_t j = 0; j < w.N; ++j) d->dx[j] += e.dx[j];
    for (int64_t k = 0; k < w.ne; ++k) d->dy[k] += e.dy[k];
    d->dtau += e.dtau;
    d->dkappa += e.dkappa;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->addDir(C, d->part[k], e.part[k]);
}

// The vectors of a right-hand side (the cones' parts are in the families).
Rhs newRhs(const Work& w, SdpPool* pool) {
    Rhs r;
    r.qe = poolArray<double>(pool, w.ne);
    r.qd = poolArray<double>(pool, w.N);
    r.qg = r.rtau = 0;
    r.eta = 0;
    r.cones = false;
    return r;
}

}  // namespace

// The tau column of the reduced system: a0 = A'(V^-1 A0 V^-1) + G'(h ./ v.^2),
// u1 the solution for the right-hand side -(c + a0), f, and g1.
void formTauColumn(const Ctx& C, Lin* lin) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    const int64_t N = w.N;
    for (int64_t j = 0; j < N; ++j) lin->a0[j] = 0;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->tauAdjoint(C, C.st[k], lin->a0);
    double* r1 = poolArray<double>(pool, N);
    for (int64_t j = 0; j < N; ++j) r1[j] = -(w.c[j] + lin->a0[j]);
    solveLinSys(*C.ls, r1, w.f, lin->u1x, lin->u1y, pool);
    double g1 = 0;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->tauTerm(C, C.st[k], lin->u1x, &g1);
    lin->g1 = g1;
}

// The Newton direction for the families' targets, residual weight eta and
// tau-kappa target rtau, refined against the whole linearised system where
// it misses the dual, equality, gap or tau-kappa rows by more than 1e-2 of
// what the step is to remove; *miss the largest ratio of what it then
// misses to what it is to remove. Returns false for a direction that is not
// finite.
bool direction(const Ctx& C, const Lin& lin, double eta, double rtau, double tau, double kappa, Dir* d, double* miss) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    Rhs rhs = newRhs(w, pool);
    rhs.eta = eta;
    rhs.cones = true;
    for (int64_t k = 0; k < w.ne; ++k) rhs.qe[k] = -eta * lin.re[k];
    for (int64_t j = 0; j < w.N; ++j) rhs.qd[j] = -eta * lin.rd[j];
    rhs.qg = -eta * lin.rg;
    rhs.rtau = rtau;
    *miss = INFINITY;
    directionRhs(C, lin, rhs, tau, kappa, d);
    bool ok = dirFinite(w, *d);
    if (ok) {
        Rhs res = newRhs(w, pool);
        double n = newtonResidual(C, rhs, *d, nullptr, tau, kappa, &res);
        *miss = residualMiss(w, res, lin, tau, kappa);
        if (*miss > 1e-2) {
            // Up to two corrections e for the rows' residuals, each kept
            // when d + e misses them by less.
            Rhs zero = newRhs(w, pool);
            Rhs resn = newRhs(w, pool);
            Dir e = newDir(C, true);
            for (int k = 0; k < 2 && n > 0; ++k) {
                std::memcpy(zero.qd, res.qd, sizeof(double) * w.N);
                if (w.ne > 0) std::memcpy(zero.qe, res.qe, sizeof(double) * w.ne);
                zero.qg = res.qg;
                zero.rtau = res.rtau;
                directionRhs(C, lin, zero, tau, kappa, &e);
                const double nn = newtonResidual(C, rhs, *d, &e, tau, kappa, &resn);
                if (!(nn < n)) break;
                addDir(C, e, d);
                std::swap(res, resn);
                if (nn > 0.5 * n) break;
                n = nn;
            }
            *miss = residualMiss(w, res, lin, tau, kappa);
        }
        ok = dirFinite(w, *d);
    }
    poolReleaseTo(pool, mark);
    return ok;
}

double maxStep(const Ctx& C, const Dir& d, double tau, double kappa) {
    double alpha = INFINITY;
    for (int k = 0; k < C.fam.count; ++k) alpha = std::fmin(alpha, C.fam.at[k]->maxStep(C, C.st[k], d.part[k]));
    if (d.dtau < 0) alpha = std::fmin(alpha, -tau / d.dtau);
    if (d.dkappa < 0) alpha = std::fmin(alpha, -kappa / d.dkappa);
    return alpha;
}

}  // namespace nt
