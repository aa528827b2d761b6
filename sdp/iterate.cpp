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
#include <utility>

#include "sdp/cone_family.h"
#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/linsys.h"
#include "sdp/newton_qr.h"
#include "sdp/nt.h"

double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

using namespace nt;

namespace {

void emit(const SdpOutput& out, const char* text) {
    if (out.line != nullptr) out.line(text, out.context);
}

// The stall rule: iterations without a better point (and without a better
// certificate measure) that end a run; where the best point already meets
// reducedTol, also this many steps of at least stallStep without one.
constexpr int stallWindow = 10;
constexpr int stallWindowNear = 5;
constexpr double stallStep = 1e-2;

// Best point so far (divided by tau).
struct Best {
    bool have = false;
    double measure = INFINITY;
    int it = 0;
    double primal = 0, dual = 0, gap = 0, relgap = 0, pres = 0, dres = 0;
};

// The point x, y and the families' duals of the last residuals, times scale.
void savePoint(const Ctx& C, const double* x, const double* y, double scale, Outcome* o) {
    const Work& w = *C.w;
    for (int64_t j = 0; j < w.N; ++j) o->x[j] = x[j] * scale;
    for (int64_t k = 0; k < w.ne; ++k) o->y[k] = -y[k] * scale;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->dual(C, C.st[k], scale, o);
}

// The certificate of the current point scaled by `scale` (an infeasibility
// certificate Z, z, y, or with `direction` the unbounded direction x),
// checked against the data.
bool certificateChecks(const Ctx& C, const double* x, const double* y, double scale, bool direction) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    void* mark = poolMark(*pool);
    Outcome c;
    c.x = poolArray<double>(pool, w.N);
    c.y = poolArray<double>(pool, w.ne);
    for (const ConeFamily* f : C.fam) f->allocDual(w, &c, pool);
    savePoint(C, x, y, scale, &c);
    const double tol = certificateTol(*C.set);
    const bool ok = direction ? unboundedHolds(C.fam, w, c.x, tol, pool) : infeasibilityHolds(C.fam, w, c, tol, pool);
    poolReleaseTo(pool, mark);
    return ok;
}

struct Tols {
    double gap, pres, dres;
};

Measures newMeasures(const Work& w, SdpPool* pool) {
    Measures m;
    m.re = poolArray<double>(pool, w.ne);
    m.AZ = poolArray<double>(pool, w.N);
    m.AZy = poolArray<double>(pool, w.N);
    m.rd = poolArray<double>(pool, w.N);
    m.Ex = poolArray<double>(pool, w.ne);
    return m;
}

// Residuals and measures at the point: the families' slacks, duals and
// primal residuals, the residuals of the embedding, the objectives, relgap,
// pres, dres and the measures of the two certificates.
void measure(const Ctx& C, const Point& pt, int64_t nu, Measures* m) {
    const Work& w = *C.w;
    const int64_t N = w.N, ne = w.ne;
    const double tau = pt.tau, kappa = pt.kappa;
    gemv('N', ne, N, 1.0, w.E, ne, pt.x, 0.0, m->Ex);
    for (int64_t k = 0; k < ne; ++k) m->re[k] = m->Ex[k] - tau * w.f[k];
    ConeSums sums{0, 0, frob2(m->re, ne), frob2(m->Ex, ne)};
    for (int64_t j = 0; j < N; ++j) m->AZ[j] = 0;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->residuals(C, C.st[k], pt, m->AZ, &sums);
    std::memcpy(m->AZy, m->AZ, sizeof(double) * N);
    gemv('T', ne, N, -1.0, w.E, ne, pt.y, 1.0, m->AZy);
    for (int64_t j = 0; j < N; ++j) m->rd[j] = m->AZy[j] - tau * w.c[j];
    const double hz = sums.hz, sz = sums.sz, nrp2 = sums.nrp2, nlin2 = sums.nlin2;
    m->hz = hz;
    m->cx = dot(w.c, pt.x, N);
    m->fy = dot(w.f, pt.y, ne);
    m->rg = kappa + m->cx + m->fy + hz;
    m->mu = (sz + tau * kappa) / static_cast<double>(nu + 1);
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
    bool factored;  // M's Cholesky exists
    bool haveQr;    // qr is formed
    bool useQr;     // the directions so far from qr
    ProductData pd;
};

// The Schur matrix and its factors, or QR factors where M is singular to
// working precision (its Cholesky needed the ridge, or failed) and they are
// affordable (control2 ends inaccurate at 2e-7 without them): rows N^2 up to
// 1e10, since a ridged factor's direction can miss the dual rows by far more
// than what the step is to remove; the scaled constant terms and the tau
// column. Returns why it failed, or null.
const char* newtonSystem(Ctx* C, const Point& pt, const Measures& m, const Tols& tol, Newton* nw, int64_t* calls) {
    const Work& w = *C->w;
    SdpPool* pool = C->pool;
    const int64_t N = w.N, ne = w.ne;
    for (int k = 0; k < C->fam.count; ++k) C->fam.at[k]->prepare(*C, C->st[k]);
    nw->factored = formSchur(*C, false, &nw->pd, calls);
    nw->useQr = false;
    nw->haveQr = false;
    if ((!nw->factored || C->ls->ridge > 0) && qrAffordable(*C, 1e10))
        nw->useQr = nw->haveQr = formQrNewton(*C, &nw->qr);
    if (!nw->factored && !nw->useQr) return "the Schur matrix is not positive definite";
    Lin& lin = nw->lin;
    lin.a0 = poolArray<double>(pool, N);
    lin.u1x = poolArray<double>(pool, N);
    lin.u1y = poolArray<double>(pool, ne);
    lin.re = m.re, lin.rd = m.rd, lin.rg = m.rg;
    lin.qr = nw->useQr ? &nw->qr : nullptr;
    for (int k = 0; k < C->fam.count; ++k) C->fam.at[k]->linearise(*C, C->st[k]);
    // The tau column wherever M's factor exists: a direction from the QR
    // factors is compared with the one from the factor.
    if (nw->factored) formTauColumn(*C, &lin);
    lin.floor[0] = tol.dres * pt.tau * (1 + w.normc);
    lin.floor[1] = tol.pres * pt.tau * (1 + w.normA0);
    lin.floor[2] = tol.gap * (pt.tau + std::fabs(m.cx) + std::fabs(m.hz + m.fy));
    return nullptr;
}

// The direction for (eta, rtau) into *d by the iteration's factors. Where
// it misses the Newton equations by more than 1e-2 of what the step is to
// remove, the other factors (QR where affordable, or M's Cholesky) give a
// second one into *spare, and the one that misses less is kept in *d and its
// factors for the rest of the iteration. False: no finite direction.
bool bestDirection(const Ctx& C, Newton* nw, double eta, double rtau, double tau, double kappa, Dir* d, Dir* spare) {
    Lin& lin = nw->lin;
    double miss = INFINITY;
    const bool ok = direction(C, lin, eta, rtau, tau, kappa, d, &miss);
    if (ok && miss <= 1e-2) return true;
    const bool other =
        nw->useQr ? nw->factored : nw->haveQr || (qrAffordable(C, 1e8) && (nw->haveQr = formQrNewton(C, &nw->qr)));
    if (!other) return ok;
    lin.qr = nw->useQr ? nullptr : &nw->qr;
    double missB = INFINITY;
    const bool okB = direction(C, lin, eta, rtau, tau, kappa, spare, &missB);
    if (okB && (!ok || missB < miss)) {
        std::swap(*d, *spare);
        nw->useQr = !nw->useQr;
        return true;
    }
    lin.qr = nw->useQr ? &nw->qr : nullptr;
    return ok;
}

// Mehrotra's predictor and corrector: the affine direction, the centring
// sigma = (1 - its step)^3, the corrector with the second-order term, the
// predictor's step into *stepA and the step to take into *step. The
// predictor's direction is formed in *d and the corrector then replaces it
// (the corrector's targets are formed from it first); *spare is room for a
// second direction, and the two may be swapped. Returns why it failed, or
// null.
const char* predictorCorrector(const Ctx& C, const Point& pt, const Measures& m, Newton* nw, Dir* d, Dir* spare,
                               double* stepA, double* step) {
    const double tau = pt.tau, kappa = pt.kappa;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->predictorTargets(C, C.st[k]);
    if (!bestDirection(C, nw, 1.0, -tau * kappa, tau, kappa, d, spare))
        return "the Newton system gave no finite direction";
    const Dir& dA = *d;
    *stepA = std::fmin(1.0, maxStep(C, dA, tau, kappa));
    const double sigma = std::pow(1 - *stepA, 3), mu = m.mu;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->correctorTargets(C, C.st[k], dA.part[k], sigma, mu);
    const double rtau = sigma * mu - tau * kappa - dA.dtau * dA.dkappa;
    if (!bestDirection(C, nw, 1 - sigma, rtau, tau, kappa, d, spare))
        return "the Newton system gave no finite direction";
    *step = std::fmin(1.0, C.set->step * maxStep(C, *d, tau, kappa));
    return nullptr;
}

// The step along d: each family's point and scaling moved (the matrix
// blocks' scalings from Cholesky factors of the scaled new point; the step
// halved up to three times where one is not positive definite), then x, y,
// tau, kappa. False, the point as before, when no step of at least 1e-10
// keeps it inside.
bool takeStep(const Ctx& C, Point* pt, const Dir& d, double* step) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    bool ok = false;
    const int nf = C.fam.count;
    for (int tries = 0; tries < 4 && !ok && *step >= 1e-10; ++tries) {
        // The points are moved in place: what to go back to on a failure.
        void* mark = poolMark(*pool);
        const void** keep = poolArray<const void*>(pool, nf);
        for (int k = 0; k < nf; ++k) keep[k] = C.fam.at[k]->save(C, C.st[k]);
        ok = true;
        for (int k = 0; k < nf && ok; ++k) {
            ok = C.fam.at[k]->scale(C, C.st[k], d.part[k], *step, keep[k]);
            for (int g = 0; g < k && !ok; ++g) C.fam.at[g]->restore(C, C.st[g], keep[g]);
        }
        if (!ok) *step /= 2;
        poolReleaseTo(pool, mark);
    }
    if (!ok) return false;
    const double a = *step;
    for (int64_t j = 0; j < w.N; ++j) pt->x[j] += a * d.dx[j];
    for (int64_t k = 0; k < w.ne; ++k) pt->y[k] += a * d.dy[k];
    pt->tau += a * d.dtau;
    pt->kappa += a * d.dkappa;
    return true;
}

}  // namespace

void iterate(const Work& w, const SdpSettings& set, const SdpOutput& output, double t0, SdpPool* pool, SdpResult* r,
             Outcome* out) {
    iterateOver(defaultConeFamilies(), w, set, output, t0, pool, r, out);
}

void iterateOver(const ConeFamilyList& fam, const Work& w, const SdpSettings& set, const SdpOutput& output, double t0,
                 SdpPool* pool, SdpResult* r, Outcome* out) {
    const int64_t N = w.N, ne = w.ne;
    Tols tol;
    tol.gap = set.gapTol > 0 ? set.gapTol : set.tol;
    tol.pres = set.presTol > 0 ? set.presTol : set.tol;
    tol.dres = set.dresTol > 0 ? set.dresTol : set.tol;
    // The saved best point (scaled by 1/tau) lives in the outcome arrays
    // until the end.

    Ctx C;
    C.w = &w;
    C.pool = pool;
    C.set = &set;
    C.fam = fam;
    C.st = poolArray<void*>(pool, fam.count);
    int64_t nu = 0;
    for (int k = 0; k < fam.count; ++k) {
        C.st[k] = fam.at[k]->create(C);
        nu += fam.at[k]->degree(w);
    }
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
    int64_t calls = 0;
    {
        void* mark = poolMark(*pool);
        bool ok = startPoint(&C, x, y, &calls);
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
                for (int64_t k = 0; k < ne; ++k) out->y[k] = 0;
                for (const ConeFamily* f : fam) f->clearDual(w, out);
                return;
            }
            if (dropped > 0) {
                ok = startPoint(&C, x, y, &calls);
                poolReleaseTo(pool, mark);
            }
        }
        if (!ok) identityStart(&C, x, y);
    }

    Point pt{x, y, 1.0, 1.0};
    Measures m = newMeasures(w, pool);
    Best best;
    double bestCert = INFINITY;
    int certIt = 0;
    int movedSinceBest = 0;  // steps of at least stallStep since the best point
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
        // The direction to take lives until the step; what the measures and
        // the Newton system hold goes back before it, for the step's own
        // temporaries.
        void* iterMark = poolMark(*pool);
        Dir dC = newDir(C, false);
        Dir dSpare = newDir(C, false);
        void* newtonMark = poolMark(*pool);
        measure(C, pt, nu, &m);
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
            savePoint(C, pt.x, pt.y, 1 / pt.tau, out);
            movedSinceBest = 0;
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
        const bool infeasible = m.pinf <= tol.pres && certificateChecks(C, pt.x, pt.y, -1 / (m.hz + m.fy), false);
        const bool unbounded = !infeasible && m.dinf <= tol.dres && certificateChecks(C, pt.x, pt.y, -1 / m.cx, true);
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
        // A best point within the reduced tolerances is the answer unless
        // the iterates still improve on it: a few steps of real length that
        // do not (steps near 0 leave the point where it is, and the next
        // factors may still move it) end the run sooner.
        const bool movedOn = nearOptimal && movedSinceBest >= stallWindowNear;
        const int window = movedOn ? stallWindowNear : stallWindow;
        if (best.have && (it - best.it >= stallWindow || movedOn) && it - certIt >= window) {
            std::snprintf(reason, sizeof reason, "no progress in %d iterations", window);
            why = reason;
            break;
        }
        Newton nw;
        why = newtonSystem(&C, pt, m, tol, &nw, &calls);
        if (why != nullptr) break;
        why = predictorCorrector(C, pt, m, &nw, &dC, &dSpare, &stepA, &step);
        if (why != nullptr) break;
        poolReleaseTo(pool, newtonMark);
        if (!takeStep(C, &pt, dC, &step)) {
            std::snprintf(reason, sizeof reason, "step too short (%.1e)", step);
            why = reason;
            break;
        }
        if (step >= stallStep) ++movedSinceBest;
        poolReleaseTo(pool, iterMark);
    }
    if (why == nullptr) why = "";
    const double tau = pt.tau, hz = m.hz, fy = m.fy, cx = m.cx, pcost = m.pcost, dcost = m.dcost, gap = m.gap,
                 relgap = m.relgap, pres = m.pres, dres = m.dres, pinf = m.pinf, dinf = m.dinf;
    if (why != reason) std::snprintf(reason, sizeof reason, "%s", why);
    out->iterations = it;
    out->kernelCalls = calls;
    out->status = status;
    std::snprintf(out->reason, sizeof out->reason, "%s", reason);
    switch (status) {
        case sdpSolved:
            savePoint(C, x, y, 1 / tau, out);
            out->primal = pcost, out->dual = dcost, out->gap = gap, out->relgap = relgap, out->pres = pres,
            out->dres = dres;
            break;
        case sdpInfeasible: {
            const double scale = -1 / (hz + fy);
            savePoint(C, x, y, scale, out);
            for (int64_t j = 0; j < N; ++j) out->x[j] = 0;
            out->primal = out->dual = INFINITY;
            out->pres = pres;
            out->dres = pinf;
            break;
        }
        case sdpUnbounded:
            for (int64_t j = 0; j < N; ++j) out->x[j] = x[j] / (-cx);
            for (int64_t k = 0; k < ne; ++k) out->y[k] = 0;
            for (const ConeFamily* f : fam) f->clearDual(w, out);
            out->primal = out->dual = -INFINITY;
            out->pres = dinf;
            out->dres = dres;
            break;
        default:
            if (!best.have) {
                savePoint(C, x, y, 1 / tau, out);
                best.primal = pcost, best.dual = dcost, best.gap = gap, best.relgap = relgap, best.pres = pres,
                best.dres = dres, best.it = it;
            }
            out->primal = best.primal, out->dual = best.dual, out->gap = best.gap, out->relgap = best.relgap;
            out->pres = best.pres, out->dres = best.dres;
            out->bestIteration = best.it;
            break;
    }
}
