// The dual-scaling iterations.
//
// The barrier of the method at x is c'x / mu - log det S(x) - sum log s(x),
// S = A(x), s = G x + h. Its Newton system, with the equalities,
//   M dx + E' w = g - c / mu,  E dx = f - E x,
// M = [<S^-1 A_i S^-1, A_j>] + G' diag(1/s^2) G, g = A'(S^-1) + G'(1/s),
// is solved for the two right-hand sides (g, f - E x) -> (dx1, w1) and
// (c, 0) -> (dx2, w2) on one factor, so that dx(mu) = dx1 - dx2 / mu for
// every mu. Its dual point
//   Z = mu S^-1 (S - A(dx)) S^-1,  z = mu (1/s - G dx ./ s^2),  y = -mu w
// satisfies A'(Z) + G'z + E'y = c; where Z and z are semidefinite it is
// feasible and its objective, linear in mu,
//   c'x - g'dx2 + (f - E x)'w2 - mu (nu - g'dx1 + (f - E x)'w1),
// is a lower bound on the optimum. Each iteration keeps the best bound, sets
// mu = (c'x - bound) / (q nu) and steps along dx(mu) to a fraction of the
// boundary.
//
// Start: x = 0 shifted by r I (and r on every row) until S(x) > 0: the
// shift is one more variable of cost 1 (the objective of this phase),
// bordered onto the same factor; the phase ends when a step takes r below 0.
#include "sdp/dual_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/dense.h"
#include "sdp/dual_point.h"
#include "sdp/linsys.h"

namespace {

// The product with the matrix that was factored (its lower triangle and
// diagonal), for the refinement of the solves.
void productByM(const double* u, double* out, const void* context) {
    const LinSys& ls = *static_cast<const LinSys*>(context);
    const int64_t n = ls.n;
    for (int64_t j = 0; j < ls.N; ++j) out[j] = 0;
    for (int64_t j = 0; j < n; ++j) {
        const double uj = u[ls.cone[j]];
        double a = ls.diag[j] * uj;
        for (int64_t i = j + 1; i < n; ++i) {
            const double mij = ls.M[i + j * n];
            out[ls.cone[i]] += mij * uj;
            a += mij * u[ls.cone[i]];
        }
        out[ls.cone[j]] += a;
    }
}

// The same product from the blocks' own data (dualSchurProduct).
struct BlockProduct {
    const Work* w;
    const DualSlack* sl;
    SdpPool* pool;
};

void productByBlocks(const double* u, double* out, const void* context) {
    const BlockProduct& P = *static_cast<const BlockProduct*>(context);
    dualSchurProduct(*P.w, *P.sl, u, out, P.pool);
}

void emitLine(const SdpOutput& out, const char* text) {
    if (out.line != nullptr) out.line(text, out.context);
}

// The least eigenvalue over every block and row of the slack at x (no shift).
double leastSlack(const Work& w, const double* x, SdpPool* pool) {
    double lo = INFINITY;
    void* mark = poolMark(*pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* S = poolArray<double>(pool, sq(B.d));
        blockLinear(B, x, S, pool);
        for (int64_t e = 0; e < sq(B.d); ++e) S[e] += B.A0[e];
        lo = std::fmin(lo, minEig(S, B.d, pool));
    }
    double* s = poolArray<double>(pool, w.nl);
    cscTimes(w.G, x, s);
    for (int64_t i = 0; i < w.nl; ++i) lo = std::fmin(lo, s[i] + w.h[i]);
    poolReleaseTo(pool, mark);
    return lo;
}

// The working data with the box -bound <= x_j <= bound on every cone
// variable as two more rows each (after every row of w): it keeps the
// barrier bounded below where the feasible set has a direction of
// recession of cost 0 (truss, gpp: without it x runs off along it), at a
// cost in the dual residual of about mu / bound.
Work boxedWork(const Work& w, double bound, SdpPool* pool) {
    Work b = w;
    const int64_t n = w.nCone, nl = w.nl;
    b.nl = nl + 2 * n;
    b.nu = w.nu + 2 * n;
    b.h = poolArray<double>(pool, b.nl);
    for (int64_t i = 0; i < nl; ++i) b.h[i] = w.h[i];
    for (int64_t i = nl; i < b.nl; ++i) b.h[i] = bound;
    Csc& G = b.G;
    G.rows = b.nl;
    G.start = poolArray<int64_t>(pool, w.N + 1);
    G.index = poolArray<int64_t>(pool, w.G.start[w.N] + 2 * n);
    G.value = poolArray<double>(pool, w.G.start[w.N] + 2 * n);
    int64_t at = 0, k = 0;
    for (int64_t j = 0; j < w.N; ++j) {
        G.start[j] = at;
        for (int64_t e = w.G.start[j]; e < w.G.start[j + 1]; ++e)
            G.index[at] = w.G.index[e], G.value[at] = w.G.value[e], ++at;
        if (k < n && w.coneVar[k] == j) {
            G.index[at] = nl + k, G.value[at] = -1, ++at;     // bound - x_j
            G.index[at] = nl + n + k, G.value[at] = 1, ++at;  // bound + x_j
            ++k;
        }
    }
    G.start[w.N] = at;
    return b;
}

double* zeroPoint(const Work& w, SdpPool* pool) { return poolArray<double>(pool, w.N); }

// x += alpha dx and shift += alpha dr, with alpha cut by 0.8 until the
// slack there is positive definite (the step length may come from Lanczos,
// which can overestimate it); the slack is left factored in sl. Returns the
// alpha taken, 0 when none of 30 was inside.
double stepInside(const Work& wd, double alpha, const double* dx, double dr, double* x, double* shift, double* xt,
                  DualSlack* sl, SdpPool* pool) {
    for (int k = 0; k < 30; ++k, alpha *= 0.8) {
        for (int64_t j = 0; j < wd.N; ++j) xt[j] = x[j] + alpha * dx[j];
        if (dualSlackAt(wd, xt, *shift + alpha * dr, sl, pool)) {
            std::memcpy(x, xt, sizeof(double) * wd.N);
            *shift += alpha * dr;
            return alpha;
        }
    }
    return 0;
}

// The kept bound: the point, direction, mu and multipliers its dual point is
// formed from.
struct Bound {
    bool have = false;
    double value = -INFINITY;
    double mu = 0;
    double* x;
    double* dx;
    double* wv;
    int serial = 0;  // changes with every new bound
};

void copyBound(const Bound& from, int64_t N, int64_t ne, Bound* to) {
    to->have = from.have;
    to->value = from.value;
    to->mu = from.mu;
    to->serial = from.serial;
    std::memcpy(to->x, from.x, sizeof(double) * N);
    std::memcpy(to->dx, from.dx, sizeof(double) * N);
    if (ne > 0) std::memcpy(to->wv, from.wv, sizeof(double) * ne);
}

// The dual point of the bound into out (Z, z, y), its objective and its
// residual |A'(Z) + G'z + E'y - c| / (1 + |c|) on the rows of w (the box
// rows of wd left out: their duals count in the residual). False when the slack at the
// bound's x cannot be factored.
bool boundPoint(const Work& w, const Work& wd, const Bound& bd, DualSlack* sl, SdpPool* pool, Outcome* out,
                double* dual, double* dres) {
    if (!dualSlackAt(wd, bd.x, 0, sl, pool)) return false;
    dualMatrices(wd, *sl, bd.dx, bd.mu, out->Z, out->z, pool);
    for (int64_t k = 0; k < w.ne; ++k) out->y[k] = -bd.mu * bd.wv[k];
    void* mark = poolMark(*pool);
    double* res = poolArray<double>(pool, w.N);
    double obj = 0;
    for (int b = 0; b < w.nb; ++b) {
        blockAdjointAdd(w.blk[b], out->Z[b], res, pool);
        obj += dot(w.blk[b].A0, out->Z[b], sq(w.blk[b].d));
    }
    for (int64_t j = 0; j < w.N; ++j) {
        double a = 0;
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) a += w.G.value[k] * out->z[w.G.index[k]];
        res[j] += a - w.c[j];
    }
    gemv('T', w.ne, w.N, 1.0, w.E, w.ne, out->y, 1.0, res);
    obj += dot(w.h, out->z, w.nl) - dot(w.f, out->y, w.ne);
    *dual = -obj;
    *dres = norm2(res, w.N) / (1 + w.normc);
    poolReleaseTo(pool, mark);
    return true;
}

}  // namespace

DualEnd dualScaling(const Work& w, const SdpSettings& set, const SdpOutput& output, double t0, bool handOver,
                    SdpPool* pool, SdpResult* r, Outcome* out) {
    const int64_t N = w.N, ne = w.ne, n = w.nCone;
    if (n == 0) return dualNotSuitable;
    const double gapTol = set.gapTol > 0 ? set.gapTol : set.tol;
    const double presTol = set.presTol > 0 ? set.presTol : set.tol;
    const double dresTol = set.dresTol > 0 ? set.dresTol : set.tol;
    const double frac = std::fmin(set.step, 0.92);
    const double nu = static_cast<double>(w.nu), nuBox = static_cast<double>(w.nu + 2 * w.nCone);
    // The box: far beyond the scale of the data's first slack.
    const double lo0 = leastSlack(w, zeroPoint(w, pool), pool);
    const Work wd = boxedWork(w, 1e7 * std::fmax(1.0, std::fabs(lo0)), pool);
    out->x = poolArray<double>(pool, N);
    out->y = poolArray<double>(pool, ne);
    out->z = poolArray<double>(pool, wd.nl);
    out->Z = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) out->Z[b] = poolArray<double>(pool, sq(w.blk[b].d));

    LinSys ls;
    ls.N = N;
    ls.n = n;
    ls.cone = w.coneVar;
    ls.fixed = w.fixed;  // a reduced block's variable: no equation, left at 0
    ls.nf = w.nFree;
    ls.freeVar = w.freeVar;
    ls.ne = ne;
    ls.E = w.E;
    ls.M = poolArray<double>(pool, sq(n));
    ls.product.apply = productByM;
    ls.product.context = &ls;
    int64_t* pos = poolArray<int64_t>(pool, N);
    for (int64_t j = 0; j < N; ++j) pos[j] = -1;
    for (int64_t i = 0; i < n; ++i) pos[w.coneVar[i]] = i;

    double* x = poolArray<double>(pool, N);
    double* g = poolArray<double>(pool, N);
    double* zeroE = poolArray<double>(pool, ne);
    double* q = poolArray<double>(pool, ne);
    double* dx1 = poolArray<double>(pool, N);
    double* dx2 = poolArray<double>(pool, N);
    double* dxa = poolArray<double>(pool, N);
    double* dx = poolArray<double>(pool, N);
    double* xt = poolArray<double>(pool, N);
    bool slackReady = false;  // sl holds the slack at (x, shift) from the step
    bool boundSeen = false;   // a bound was found once (a dropped one keeps mu's course)
    double* w1 = poolArray<double>(pool, ne);
    double* w2 = poolArray<double>(pool, ne);
    double* wa = poolArray<double>(pool, ne);
    double* m = poolArray<double>(pool, N);
    DualSlack sl, slb;
    allocDualSlack(wd, pool, &sl);
    allocDualSlack(wd, pool, &slb);
    // Refinement against the blocks' own products where they cost at most
    // 16 products by M (the formed M loses digits as S nears the boundary:
    // truss1's dual residual stays at 4e-4 with the product by M).
    double cube = 0;
    for (int b = 0; b < w.nb; ++b) cube += 4.0 * w.blk[b].d * w.blk[b].d * static_cast<double>(w.blk[b].d);
    BlockProduct bp{&wd, &sl, pool};
    if (cube <= 16.0 * static_cast<double>(n) * static_cast<double>(n)) {
        ls.product.apply = productByBlocks;
        ls.product.context = &bp;
    }
    Bound bd;
    bd.x = poolArray<double>(pool, N);
    bd.dx = poolArray<double>(pool, N);
    bd.wv = poolArray<double>(pool, ne);
    Bound alt, best;
    alt.x = poolArray<double>(pool, N);
    alt.dx = poolArray<double>(pool, N);
    alt.wv = poolArray<double>(pool, ne);
    best.x = poolArray<double>(pool, N);
    best.dx = poolArray<double>(pool, N);
    best.wv = poolArray<double>(pool, ne);
    double* bestX = poolArray<double>(pool, N);
    double bestMeasure = INFINITY, bestPcost = 0, bestPres = 0;
    int bestCheckIt = 0;

    // The shift of the start: the least eigenvalue at x = 0 lifted to at
    // least 1 (and to a tenth of its own size). x = 0 starts without one only
    // where its slack is positive definite beyond rounding: a singular
    // slack's least eigenvalue comes out at +-1e-16 (gpp100's after the
    // facial reduction), and its Cholesky factor may not exist.
    const bool inside0 = lo0 > 1e-12 * (1 + w.normA0);
    double shift = inside0 ? 0 : -lo0 + std::fmax(1.0, 0.1 * std::fabs(lo0));
    if (!std::isfinite(shift)) return dualNoStart;
    const double shift0 = shift;
    int phaseOneEnd = shift > 0 ? -1 : 0;  // the iteration at which S(x) > 0 was reached
    double bestShift = shift;
    int bestShiftIt = 0;

    int64_t calls = 0;
    double mu = NAN, qf = 4;
    double pcost = 0, pres = 0, relgap = INFINITY, dres = NAN, dual = -INFINITY, step = 0;
    double bestRelgap = INFINITY;
    int bestIt = 0, checkedSerial = -1;
    SdpStatus status = sdpStalled;
    DualEnd end = dualDone;
    char reason[200] = {0};
    char line[256];
    if (set.verbose) {
        std::snprintf(line, sizeof line, "%4s %15s %15s %9s %9s %9s %9s %9s %6s %8s", "iter", "primal", "dual", "gap",
                      "relgap", "pres", "dres", "mu", "step", "time");
        emitLine(output, line);
    }
    int it = 0;
    for (it = 0;; ++it) {
        void* iterMark = poolMark(*pool);
        if (!slackReady && !dualSlackAt(wd, x, shift, &sl, pool)) {
            std::snprintf(reason, sizeof reason, "the slack lost positive definiteness");
            end = shift > 0 ? dualNoStart : dualStalled;
            break;
        }
        slackReady = false;
        gemv('N', ne, N, 1.0, w.E, ne, x, 0.0, q);
        for (int64_t k = 0; k < ne; ++k) q[k] = w.f[k] - q[k];
        pcost = dot(w.c, x, N);
        pres = norm2(q, ne) / (1 + w.normA0);
        relgap = bd.have ? std::fabs(pcost - bd.value) / (1 + std::fabs(pcost) + std::fabs(bd.value)) : INFINITY;
        // The dual point is formed and checked where the bound says tol is met.
        if (shift == 0 && bd.have && relgap <= gapTol && pres <= presTol && checkedSerial != bd.serial) {
            checkedSerial = bd.serial;
            // The checked point nearest tol is what a run that stalls ends
            // with (its status then inaccurate where it meets reducedTol).
            auto keepBest = [&](const Bound& b, double dl, double dr) {
                const double rg = std::fabs(pcost - dl) / (1 + std::fabs(pcost) + std::fabs(dl));
                const double meas = std::fmax(rg / gapTol, std::fmax(pres / presTol, dr / dresTol));
                if (!(meas < bestMeasure)) return;
                bestMeasure = meas;
                copyBound(b, N, ne, &best);
                std::memcpy(bestX, x, sizeof(double) * N);
                bestPcost = pcost, bestPres = pres, bestCheckIt = it;
            };
            if (boundPoint(w, wd, bd, &slb, pool, out, &dual, &dres)) {
                relgap = std::fabs(pcost - dual) / (1 + std::fabs(pcost) + std::fabs(dual));
                keepBest(bd, dual, dres);
            }
            // A dual point that misses its equations by more than tol: the
            // one at the larger mu, or else the solves from here on refined
            // against the blocks' own products (mcp100, gpp100 and gpp124-1
            // stall without them), and the bound dropped: it came from the
            // same inexact solves.
            double altDual = 0, altDres = INFINITY;
            if (!(dres <= dresTol) && alt.have && boundPoint(w, wd, alt, &slb, pool, out, &altDual, &altDres)) {
                keepBest(alt, altDual, altDres);
                if (altDres <= dresTol) {
                    copyBound(alt, N, ne, &bd);
                    checkedSerial = bd.serial;
                    dual = altDual, dres = altDres;
                    relgap = std::fabs(pcost - dual) / (1 + std::fabs(pcost) + std::fabs(dual));
                }
            }
            if (!(dres <= dresTol)) {
                ls.product.apply = productByBlocks;
                ls.product.context = &bp;
                bd.have = false;
                bd.value = -INFINITY;
                relgap = INFINITY;
            }
        }
        const double el = clockSeconds() - t0;
        const double shownDual = bd.have ? bd.value : -INFINITY;
        if (r->history != nullptr && it <= set.maxIter) {
            double* row = r->history + static_cast<int64_t>(it) * sdpHistoryColumns;
            const double vals[sdpHistoryColumns] = {static_cast<double>(it),
                                                    pcost,
                                                    shownDual,
                                                    pcost - shownDual,
                                                    relgap,
                                                    pres,
                                                    dres,
                                                    NAN,
                                                    NAN,
                                                    NAN,
                                                    step,
                                                    el};
            for (int c = 0; c < sdpHistoryColumns; ++c) row[c] = vals[c];
            r->historyRows = it + 1;
        }
        if (set.verbose) {
            std::snprintf(line, sizeof line, "%4d %15.8e %15.8e %9.2e %9.2e %9.2e %9.2e %9.2e %6.3f %8.2f", it, pcost,
                          shownDual, pcost - shownDual, relgap, pres, dres, shift > 0 ? shift : mu, step, el);
            emitLine(output, line);
        }
        if (checkedSerial == bd.serial && relgap <= gapTol && pres <= presTol && dres <= dresTol) {
            status = sdpSolved;
            break;
        }
        if (relgap < 0.9 * bestRelgap) bestRelgap = relgap, bestIt = it;
        if (it >= set.maxIter) {
            status = sdpLimit;
            std::snprintf(reason, sizeof reason, "%d iterations", it);
            break;
        }
        // The shift phase ends without a start when the shift stops falling,
        // or falls only geometrically towards 0 (a row 0 >= 0 keeps s = r).
        if (shift > 0 && (it - bestShiftIt >= 8 || it >= 50 || shift <= 1e-10 * shift0)) {
            std::snprintf(reason, sizeof reason, "no strictly feasible point: the shift stays at %.1e", shift);
            end = dualNoStart;
            break;
        }
        if (shift == 0 && it - std::max(bestIt, phaseOneEnd) >= 10) {
            std::snprintf(reason, sizeof reason, "no progress in 10 iterations");
            end = dualStalled;
            break;
        }

        dualSchur(wd, x, shift, sl, pos, ls.M, g, &calls, pool);
        if (!factorLinSys(&ls, pool)) {
            std::snprintf(reason, sizeof reason, "the Schur matrix is not positive definite");
            end = shift > 0 ? dualNoStart : dualStalled;
            break;
        }
        solveLinSys(ls, g, q, dx1, w1, pool);
        double alpha = 0;
        if (shift > 0) {
            // The shift bordered onto M: [M m; m' mrr] [dx; dr] = [rx; rr].
            double mrr = 0, gr = 0;
            dualBorder(wd, sl, m, &mrr, &gr, pool);
            solveLinSys(ls, m, zeroE, dxa, wa, pool);
            const double den = mrr - dot(m, dxa, N);
            if (den <= 1e-9 * mrr) {
                // The shift is in the span of the coefficients (A(u) = I and
                // G u = 1 for u = dxa, as in max-cut): x takes it over.
                for (int64_t j = 0; j < N; ++j) x[j] += shift * dxa[j];
                shift = 0;
                phaseOneEnd = it + 1;
                mu = NAN;
                step = 1;
                poolReleaseTo(pool, iterMark);
                continue;
            }
            const double dr1 = (gr - dot(m, dx1, N)) / den, dr2 = 1 / den;
            for (int64_t j = 0; j < N; ++j) dx1[j] -= dr1 * dxa[j], dx2[j] = -dr2 * dxa[j];
            for (int64_t k = 0; k < ne; ++k) w1[k] -= dr1 * wa[k], w2[k] = -dr2 * wa[k];
            // 1/mu such that a full step takes the shift to -shift.
            const double tinv = std::fmax(0.0, (dr1 + 2 * shift) / dr2);
            for (int64_t j = 0; j < N; ++j) dx[j] = dx1[j] - tinv * dx2[j];
            const double dr = dr1 - tinv * dr2;
            if (!(std::isfinite(dr) && den > 0)) {
                std::snprintf(reason, sizeof reason, "the Newton system of the shift gave no finite direction");
                end = dualNoStart;
                break;
            }
            DualPair pr;
            dualPairAt(wd, dx1, dx2, &pr, pool);
            alpha = std::fmin(1.0, frac * dualMaxStep(wd, sl, pr, -tinv, dr, 1 / frac, pool));
            alpha = stepInside(wd, alpha, dx, dr, x, &shift, xt, &sl, pool);
            slackReady = shift > 0;
            mu = 1 / tinv;
            if (shift < 0.9 * bestShift) bestShift = shift, bestShiftIt = it;
            if (shift <= 0) shift = 0, phaseOneEnd = it + 1, mu = NAN;
        } else {
            solveLinSys(ls, w.c, zeroE, dx2, w2, pool);
            const double gdx1 = dot(g, dx1, N), gdx2 = dot(g, dx2, N);
            const double cdx2 = dot(w.c, dx2, N);
            if (!bd.have && !boundSeen) {
                // No bound yet: the mu whose centre x is nearest to, the
                // least Newton decrement gdx1 - 2 gdx2 / mu + cdx2 / mu^2
                // (a fixed mu walks for tens of iterations on control1).
                mu = cdx2 / gdx2;
                if (!std::isfinite(mu) || !(mu > 0)) mu = std::sqrt(std::fabs(cdx2) / std::fmax(gdx1, 1e-300));
                if (!std::isfinite(mu) || !(mu > 0)) mu = (1 + std::fabs(pcost)) / nu;
            }
            // The bound: Z(mu) at the current mu, and at the least mu that
            // keeps it semidefinite.
            DualPair pr;
            dualPairAt(wd, dx1, dx2, &pr, pool);
            double tMax = 0, t = 1 / mu;
            bool found = false;
            // 1/mu first, then larger and smaller ones (a point away from the
            // centre of its mu may still give a bound at another).
            const double tries[7] = {1, 4, 16, 64, 0.25, 1.0 / 16, 1.0 / 64};
            int at = 0;
            for (; at < 7 && !found; ++at) {
                t = tries[at] / mu;
                found = dualBoundTest(wd, sl, pr, t, &tMax, pool);
            }
            // The reach of mu: longer while the bound comes at mu itself or
            // below, shorter when it needs a larger mu (the point is then
            // far from the centre of its mu) or a step falls short.
            const bool near = found && at <= 4;
            if (found) {
                const double base = pcost - gdx2 + dot(q, w2, ne), slope = nuBox - gdx1 + dot(q, w1, ne);
                // No further than where mu slope is half of what tol allows:
                // a smaller mu gains nothing and its Z is formed from a
                // direction that S near the boundary makes inexact (a tenth:
                // mcp100 in 25 iterations instead of 19, truss3 inaccurate).
                const double tNeed = slope / (0.5 * gapTol * (1 + std::fabs(pcost)));
                double tStar = std::isfinite(tMax) ? t + 0.95 * (tMax - t) : 1e3 * t;
                if (tNeed > t && tStar > tNeed) tStar = tNeed;
                // tMax is an estimate from above: the bound only where the
                // test holds.
                if (tStar > t && !dualBoundTest(wd, sl, pr, tStar, nullptr, pool)) tStar = t;
                // The bound at t is kept beside the one at tStar: its larger
                // mu gives a dual point with more digits where tStar's
                // misses tol.
                const double cand[2] = {t, tStar};
                bool atT = false;
                alt.have = false;
                for (int k = 0; k < 2; ++k) {
                    const double mc = 1 / cand[k], v = base - mc * slope;
                    if (std::isfinite(v) && v > bd.value && v <= pcost) {
                        if (atT) copyBound(bd, N, ne, &alt);
                        atT = k == 0;
                        bd.have = boundSeen = true;
                        bd.value = v;
                        bd.mu = mc;
                        bd.serial++;
                        std::memcpy(bd.x, x, sizeof(double) * N);
                        for (int64_t j = 0; j < N; ++j) bd.dx[j] = dx1[j] - dx2[j] / mc;
                        for (int64_t kk = 0; kk < ne; ++kk) bd.wv[kk] = w1[kk] - w2[kk] / mc;
                    }
                }
            }
            if (bd.have) mu = std::fmax(pcost - bd.value, 1e-300) / (qf * nu);
            for (int64_t j = 0; j < N; ++j) dx[j] = dx1[j] - dx2[j] / mu;
            alpha = std::fmin(1.0, frac * dualMaxStep(wd, sl, pr, -1 / mu, 0, 1 / frac, pool));
            alpha = stepInside(wd, alpha, dx, 0, x, &shift, xt, &sl, pool);
            slackReady = true;
            if (near && alpha >= 0.9)
                qf = std::fmin(qf * 1.5, 20.0);
            else if (!near || alpha < 0.5)
                qf = std::fmax(qf / 1.5, 2.0);
        }
        step = alpha;
        if (!(alpha > 1e-10)) {
            std::snprintf(reason, sizeof reason, "step too short (%.1e)", alpha);
            end = shift > 0 ? dualNoStart : dualStalled;
            break;
        }
        poolReleaseTo(pool, iterMark);
    }
    out->iterations = it;
    out->kernelCalls = calls;
    if (status != sdpSolved && handOver && end != dualDone) return end;
    std::snprintf(out->reason, sizeof out->reason, "%s%.170s", end == dualNoStart ? "dual scaling: " : "", reason);
    out->status = status;
    // The point: x, and the dual point of the best bound; for a run that did
    // not reach tol, the checked pair nearest it where there is one.
    int at = it;
    if (status != sdpSolved && best.have) {
        copyBound(best, N, ne, &bd);
        std::memcpy(x, bestX, sizeof(double) * N);
        pcost = bestPcost, pres = bestPres, at = bestCheckIt;
    }
    std::memcpy(out->x, x, sizeof(double) * N);
    dual = -INFINITY;
    dres = INFINITY;
    if (bd.have && !boundPoint(w, wd, bd, &slb, pool, out, &dual, &dres)) dual = -INFINITY, dres = INFINITY;
    out->primal = pcost;
    out->dual = dual;
    out->gap = pcost - dual;
    out->relgap = std::isfinite(dual) ? std::fabs(pcost - dual) / (1 + std::fabs(pcost) + std::fabs(dual)) : INFINITY;
    out->pres = shift > 0 ? INFINITY : pres;
    out->dres = dres;
    out->bestIteration = at;
    return dualDone;
}

bool dualScalingFirst(const Work& w, const SdpSettings& s, const SdpOutput& output, double t0, SdpPool* pool,
                      SdpResult* r, Outcome* out) {
    if (s.method == sdpMethodNt || (s.method == sdpMethodAuto && !dualScalingChosen(w))) return false;
    const bool handOver = s.method == sdpMethodAuto;
    void* mark = poolMark(*pool);
    Outcome o;
    const DualEnd e = dualScaling(w, s, output, t0, handOver, pool, r, &o);
    if (e == dualDone) {
        *out = o;
        return true;
    }
    poolReleaseTo(pool, mark);
    r->handedOverIterations = o.iterations;
    if (s.verbose) {
        char line[160];
        const char* what = e == dualNoStart   ? "found no strictly feasible start"
                           : e == dualStalled ? "stalled"
                                              : "has no inequality to work on";
        std::snprintf(line, sizeof line, "dual scaling %s after %d iterations; the NT method takes over", what,
                      o.iterations);
        emitLine(output, line);
    }
    return false;
}
