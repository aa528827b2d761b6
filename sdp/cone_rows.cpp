// The LP rows, with the scalar bounds as rows, as a cone family of the NT
// iterations: s and z of the point, in the rows of G and h, kept in the
// family's state with their scaling v = sqrt(s ./ z).
#include <cmath>
#include <cstring>

#include "sdp/cone.h"
#include "sdp/cone_family.h"
#include "sdp/dense.h"

namespace nt {

namespace {

// Every array has nl entries and lives for the solve.
struct RowState {
    double *s, *z;    // the point's slack and dual
    // After prepare, wl is 1 / v^2, and both s ./ v and z .* v equal lam. With s = 4 and z = 1
    // this gives v = 2, wl = 0.25 and lam = 2. The formulas below rely on these identities, so the
    // three arrays must come from the same s and z.
    double *v, *wl;   // sqrt(s ./ z) and z ./ s (prepare)
    double* lam;      // sqrt(s .* z)
    double* rl;       // the primal residual tau h + G x - s (residuals)
    double* hs;       // h ./ v (linearise)
    double* t;        // the centring targets
    // There is one slot, so a second save overwrites the first.
    double *s0, *z0;  // the point before a step (save)
};

// One search direction. The true steps are v .* ds in the slack and dz ./ v in the dual, so a
// direction has meaning only with the v it was computed from.
struct RowDir {
    double *ds, *dz;  // scaled by v
};

// The callers hold the state as an opaque pointer, and every function that takes st casts it back
// here. The pointer must therefore be the one that create returned.
RowState& state(void* st) { return *static_cast<RowState*>(st); }
const RowState& state(const void* st) { return *static_cast<const RowState*>(st); }

void* create(const Ctx& C) {
    const int64_t nl = C.w->nl;
    RowState* s = poolArray<RowState>(C.pool, 1);
    // A pointer added to RowState has to be listed here too, or it gets no storage.
    double** fields[] = {&s->s, &s->z, &s->v, &s->wl, &s->lam, &s->rl, &s->hs, &s->t, &s->s0, &s->z0};
    for (double** f : fields) *f = poolArray<double>(C.pool, nl);
    return s;
}

// Each row is a one-dimensional cone and counts as one.
int64_t degree(const Work& w) { return w.nl; }

// g += G' z.
void rowsAdjoint(const Work& w, const double* z, double* g) {
    // Column j of G gives entry j of the result, so one pass over the compressed columns is enough
    // and no transpose is stored. The sums are added to g, which the caller must have initialised.
    for (int64_t j = 0; j < w.N; ++j) {
        double s = 0;
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) s += w.G.value[k] * z[w.G.index[k]];
        g[j] += s;
    }
}

// s = h + G x and z = G wv.
void start(const Ctx& C, void* st, const double* x, const double* wv, double* lo, double* loZ) {
    const Work& w = *C.w;
    RowState& r = state(st);
    cscTimes(w.G, x, r.s);
    cscTimes(w.G, wv, r.z);
    for (int64_t i = 0; i < w.nl; ++i) {
        // lo and loZ are running minima that can only go down. They need a starting value on
        // entry, and they can gather the smallest entries over several cones.
        r.s[i] += w.h[i];
        *lo = std::fmin(*lo, r.s[i]);
        *loZ = std::fmin(*loZ, r.z[i]);
    }
}

// Adds one constant to all slacks and another to all duals. A linear row has no factorisation that
// could break down, so the result is true in every case.
bool startShift(const Ctx& C, void* st, double sh, double shZ) {
    RowState& r = state(st);
    for (int64_t i = 0; i < C.w->nl; ++i) r.s[i] += sh, r.z[i] += shZ;
    return true;
}

// With s = z = 1, prepare yields v = wl = lam = 1, so the scaling begins as the identity.
void identityStart(const Ctx& C, void* st) {
    RowState& r = state(st);
    for (int64_t i = 0; i < C.w->nl; ++i) r.s[i] = r.z[i] = 1;
}

void residuals(const Ctx& C, void* st, const Point& pt, double* AZ, ConeSums* sums) {
    const Work& w = *C.w;
    RowState& r = state(st);
    const int64_t nl = w.nl;
    void* mark = poolMark(*C.pool);
    double* Gx = poolArray<double>(C.pool, nl);
    cscTimes(w.G, pt.x, Gx);
    // The homogeneous form of h + G x = s, with h weighted by tau. slackSteps and reducedRhs read
    // rl later, so this has to run again whenever x, tau or s has changed.
    for (int64_t i = 0; i < nl; ++i) r.rl[i] = pt.tau * w.h[i] + Gx[i] - r.s[i];
    sums->hz += dot(w.h, r.z, nl);
    sums->sz += dot(r.s, r.z, nl);
    sums->nrp2 += frob2(r.rl, nl);
    // The same residual without the tau h term, |G x - s|^2, which measures how far x is from
    // being a pure direction with slack s.
    for (int64_t i = 0; i < nl; ++i) sums->nlin2 += (Gx[i] - r.s[i]) * (Gx[i] - r.s[i]);
    poolReleaseTo(C.pool, mark);
    rowsAdjoint(w, r.z, AZ);
}

// Needs s and z strictly positive, since both are divisors here and lam is one in correctorTargets
// and maxStep. It must run after each change of the point and before linearise, which reads v.
void prepare(const Ctx& C, void* st) {
    RowState& r = state(st);
    for (int64_t i = 0; i < C.w->nl; ++i) {
        r.v[i] = std::sqrt(r.s[i] / r.z[i]);
        r.wl[i] = r.z[i] / r.s[i];
        r.lam[i] = std::sqrt(r.s[i] * r.z[i]);
    }
}

// G' diag(wl) G (identity: G'G).
void schur(const Ctx& C, void* st, bool identity, bool* first, int64_t*) {
    const Work& w = *C.w;
    const double* wl = state(st).wl;
    // Unit weights replace wl, so this branch does not read what prepare computes.
    if (identity) {
        double* one = poolArray<double>(C.pool, w.nl);
        for (int64_t i = 0; i < w.nl; ++i) one[i] = 1;
        wl = one;
    }
    lpSchur(w.G, wl, C.ls->M, C.ls->n, C.pos, C.pool);
    // Cleared only when there are rows, so an empty family leaves the caller's flag as it was.
    if (w.G.rows > 0) *first = false;
}

// G' diag(wl) G u.
void schurProduct(const Ctx& C, const void* st, bool identity, const double* u, double* out) {
    lpProductAdd(C.w->G, identity ? nullptr : state(st).wl, u, out, C.pool);
}

// hs = h ./ v.
void linearise(const Ctx& C, void* st) {
    RowState& r = state(st);
    // Holds h in the scaled coordinates. It goes stale as soon as prepare changes v.
    for (int64_t i = 0; i < C.w->nl; ++i) r.hs[i] = C.w->h[i] / r.v[i];
}

// a0 += G'(hs ./ v).
void tauAdjoint(const Ctx& C, const void* st, double* a0) {
    const Work& w = *C.w;
    const RowState& r = state(st);
    void* mark = poolMark(*C.pool);
    double* hv = poolArray<double>(C.pool, w.nl);
    // hs already carries one division by v, so this second one gives h ./ v^2, that is wl .* h.
    for (int64_t i = 0; i < w.nl; ++i) hv[i] = r.hs[i] / r.v[i];
    rowsAdjoint(w, hv, a0);
    poolReleaseTo(C.pool, mark);
}

// Subtracts |(G u1x + h) ./ v|^2 from g1. As a sum of squares it can only lower g1 or leave it
// unchanged.
void tauTerm(const Ctx& C, const void* st, const double* u1x, double* g1) {
    const Work& w = *C.w;
    const RowState& r = state(st);
    void* mark = poolMark(*C.pool);
    double* w1 = poolArray<double>(C.pool, w.nl);
    cscTimes(w.G, u1x, w1);
    for (int64_t i = 0; i < w.nl; ++i) *g1 -= std::pow((w1[i] + w.h[i]) / r.v[i], 2);
    poolReleaseTo(C.pool, mark);
}

// The rows' targets and scaled residual: t_i and ql_i = -eta rl_i (both 0
// for a zero right-hand side).
double rowTarget(const RowState& r, const Rhs& rhs, int64_t i) { return rhs.cones ? r.t[i] : 0.0; }
double rowResidual(const RowState& r, const Rhs& rhs, int64_t i) { return rhs.cones ? -rhs.eta * r.rl[i] : 0.0; }

// r1 += G'(tl ./ v) with tl = t + ql ./ v, r3 -= <hs, tl>.
void reducedRhs(const Ctx& C, const void* st, const Rhs& rhs, double* r1, double* r3) {
    const Work& w = *C.w;
    const RowState& r = state(st);
    void* mark = poolMark(*C.pool);
    double* tl = poolArray<double>(C.pool, w.nl);
    double* tlv = poolArray<double>(C.pool, w.nl);
    for (int64_t i = 0; i < w.nl; ++i) {
        // ql is a slack residual and is divided by v to enter the scaled coordinates, while t is
        // already in them. The second division below belongs to the adjoint of diag(1 ./ v) G.
        tl[i] = rowTarget(r, rhs, i) + rowResidual(r, rhs, i) / r.v[i];
        tlv[i] = tl[i] / r.v[i];
    }
    *r3 -= dot(r.hs, tl, w.nl);
    rowsAdjoint(w, tlv, r1);
    poolReleaseTo(C.pool, mark);
}

// Writes the tl of reducedRhs as a block of the stacked right-hand side and moves at past it. The
// block must sit at the same offset as the rows that stackRows writes, or matrix and right-hand
// side no longer match.
void stackRhs(const Ctx& C, const void* st, const Rhs& rhs, double* wv, int64_t* at) {
    const RowState& r = state(st);
    const int64_t nl = C.w->nl;
    for (int64_t i = 0; i < nl; ++i) wv[*at + i] = rowTarget(r, rhs, i) + rowResidual(r, rhs, i) / r.v[i];
    *at += nl;
}

int64_t qrRows(const Work& w) { return w.nl; }

// The rows of diag(1 ./ v) G and h ./ v.
void stackRows(const Ctx& C, const void* st, int64_t rows, double* B, double* b0, int64_t* at) {
    const Work& w = *C.w;
    const double* v = state(st).v;
    const int64_t off = *at;
    // B is stored by columns with rows as its leading dimension, and a variable with a negative
    // pos has no column in it. Only the stored entries of G are written, so the other places of
    // this block must already be zero. With off = 3, row 2, pos 1 and rows = 10 the entry goes to
    // B[15].
    for (int64_t j = 0; j < w.N; ++j)
        if (C.pos[j] >= 0)
            for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k)
                B[off + w.G.index[k] + C.pos[j] * rows] = w.G.value[k] / v[w.G.index[k]];
    for (int64_t i = 0; i < w.nl; ++i) b0[off + i] = w.h[i] / v[i];
    *at += w.nl;
}

// The direction comes from the pool and is not released here, so it lasts until the caller
// releases past it.
void* newDir(const Ctx& C, bool) {
    RowDir* p = poolArray<RowDir>(C.pool, 1);
    p->ds = poolArray<double>(C.pool, C.w->nl);
    p->dz = poolArray<double>(C.pool, C.w->nl);
    return p;
}

// ds = (G dx + dtau h - ql) ./ v, dz = t - ds.
void slackSteps(const Ctx& C, const void* st, const Rhs& rhs, const Dir& d, void* dp, double* dk) {
    const Work& w = *C.w;
    const RowState& r = state(st);
    RowDir& p = *static_cast<RowDir*>(dp);
    cscTimes(w.G, d.dx, p.ds);
    for (int64_t i = 0; i < w.nl; ++i) {
        // Since ql = -eta rl, the unscaled step is G dx + dtau h + eta rl. A step of length a then
        // leaves (1 - a eta) rl of the residual: with eta = 1 and a = 0.5, half of it remains.
        p.ds[i] = (p.ds[i] + d.dtau * w.h[i] - rowResidual(r, rhs, i)) / r.v[i];
        // Enforces the linearised complementarity ds + dz = t exactly, so ds must be final before
        // this line.
        p.dz[i] = rowTarget(r, rhs, i) - p.ds[i];
    }
    *dk -= dot(r.hs, p.dz, w.nl);
}

// dz ./ v (with ep: (dz + ez) ./ v), <h, .> and its adjoint.
double dualStep(const Ctx& C, const void* st, const void* dp, const void* ep, double* g) {
    const Work& w = *C.w;
    const RowState& r = state(st);
    const RowDir& p = *static_cast<const RowDir*>(dp);
    const RowDir* e = static_cast<const RowDir*>(ep);
    void* mark = poolMark(*C.pool);
    double* dz = poolArray<double>(C.pool, w.nl);
    // Dividing by v turns the scaled dual step back into a step in z. The optional second
    // direction is added first, which gives the combined step without changing either direction.
    for (int64_t i = 0; i < w.nl; ++i) dz[i] = (e != nullptr ? p.dz[i] + e->dz[i] : p.dz[i]) / r.v[i];
    const double gz = dot(w.h, dz, w.nl);
    rowsAdjoint(w, dz, g);
    poolReleaseTo(C.pool, mark);
    return gz;
}

// Adds the second direction to the first in place. Both must have been computed with the same v.
void addDir(const Ctx& C, void* dp, const void* ep) {
    RowDir& p = *static_cast<RowDir*>(dp);
    const RowDir& e = *static_cast<const RowDir*>(ep);
    for (int64_t i = 0; i < C.w->nl; ++i) p.ds[i] += e.ds[i], p.dz[i] += e.dz[i];
}

// With t = -lam, ds + dz = -lam, which aims at s .* z = 0 to first order. Needs lam from prepare.
void predictorTargets(const Ctx& C, void* st) {
    RowState& r = state(st);
    for (int64_t i = 0; i < C.w->nl; ++i) r.t[i] = -r.lam[i];
}

void correctorTargets(const Ctx& C, void* st, const void* dp, double sigma, double mu) {
    RowState& r = state(st);
    const RowDir& dA = *static_cast<const RowDir*>(dp);
    // Solves lam (ds + dz) = sigma mu - lam^2 - dsA dzA for the sum, where the last product is the
    // second-order error of the predictor. With lam = 2, sigma mu = 1 and dsA dzA = 0.5 the target
    // is -1.75.
    for (int64_t i = 0; i < C.w->nl; ++i) r.t[i] = (sigma * mu - r.lam[i] * r.lam[i] - dA.ds[i] * dA.dz[i]) / r.lam[i];
}

double maxStep(const Ctx& C, const void* st, const void* dp) {
    const RowState& r = state(st);
    const RowDir& p = *static_cast<const RowDir*>(dp);
    double alpha = INFINITY;
    for (int64_t i = 0; i < C.w->nl; ++i) {
        // In scaled coordinates s and z both equal lam, so a slack reaches zero where lam + alpha
        // ds = 0. With lam = 2 and ds = -4 the ratio is -2 and the limit 0.5.
        const double a = p.ds[i] / r.lam[i], b = p.dz[i] / r.lam[i];
        if (a < 0) alpha = std::fmin(alpha, -1 / a);
        if (b < 0) alpha = std::fmin(alpha, -1 / b);
    }
    // Infinite when no row shrinks or there are no rows. At the finite limit itself an entry is
    // zero, so an interior point needs a shorter step.
    return alpha;
}

const void* save(const Ctx& C, const void* st) {
    const RowState& r = state(st);
    if (C.w->nl > 0) {
        std::memcpy(r.s0, r.s, sizeof(double) * C.w->nl);
        std::memcpy(r.z0, r.z, sizeof(double) * C.w->nl);
    }
    // The handle is the state itself, because the copy lives in s0 and z0. restore therefore
    // ignores its last argument.
    return &r;
}

// Brings back s and z only. The scaling, the targets and the residuals keep the values of their
// last computation.
void restore(const Ctx& C, void* st, const void*) {
    RowState& r = state(st);
    if (C.w->nl > 0) {
        std::memcpy(r.s, r.s0, sizeof(double) * C.w->nl);
        std::memcpy(r.z, r.z0, sizeof(double) * C.w->nl);
    }
}

// s and z from the scaled steps: ds and dz are in the coordinates of v. The
// rows' point is inside for every step that maxStep allows.
bool scale(const Ctx& C, void* st, const void* dp, double a, const void*) {
    RowState& r = state(st);
    const RowDir& p = *static_cast<const RowDir*>(dp);
    // v must still be the one the direction was computed with, so this runs before the next
    // prepare. With s = 4, z = 1, v = 2, ds = dz = -1 and a = 0.5 the new values are s = 3 and z =
    // 0.75.
    for (int64_t i = 0; i < C.w->nl; ++i) {
        r.s[i] += a * r.v[i] * p.ds[i];
        r.z[i] += a * p.dz[i] / r.v[i];
    }
    return true;
}

// Writes into o->z, which allocDual must have provided. The factor lets the caller undo the
// homogeneous scaling.
void dual(const Ctx& C, const void* st, double scale, Outcome* o) {
    const double* z = state(st).z;
    for (int64_t i = 0; i < C.w->nl; ++i) o->z[i] = z[i] * scale;
}

void clearDual(const Work& w, Outcome* o) {
    for (int64_t i = 0; i < w.nl; ++i) o->z[i] = 0;
}

void allocDual(const Work& w, Outcome* o, SdpPool* pool) { o->z = poolArray<double>(pool, w.nl); }

void adjointAdd(const Work& w, const Outcome& o, double* g, SdpPool*) { rowsAdjoint(w, o.z, g); }

void constAdjoint(const Work& w, double* g, SdpPool*) { rowsAdjoint(w, w.h, g); }

bool certifyDual(const Work& w, const Outcome& o, double tol, double* obj, double* size, SdpPool*) {
    // The negated comparison also rejects a NaN. A rejected dual returns before obj and size are
    // touched.
    for (int64_t i = 0; i < w.nl; ++i)
        if (!(o.z[i] >= -tol)) return false;
    *obj += dot(w.h, o.z, w.nl);
    *size += norm2(w.h, w.nl) * norm2(o.z, w.nl);
    return true;
}

// Returns |G u|^2, without h.
double linearNorm2(const Work& w, const double* u, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* g = poolArray<double>(pool, w.nl);
    cscTimes(w.G, u, g);
    const double r2 = dot(g, g, w.nl);
    poolReleaseTo(pool, mark);
    return r2;
}

bool certifyDirection(const Work& w, const double* x, double t, SdpPool* pool) {
    if (w.nl == 0) return true;
    void* mark = poolMark(*pool);
    double* g = poolArray<double>(pool, w.nl);
    cscTimes(w.G, x, g);
    bool in = true;
    // h is left out because x is a direction: moving along it changes the slacks by G x, which may
    // fall below zero by at most t. A NaN fails the comparison and so the test.
    for (int64_t i = 0; i < w.nl && in; ++i) in = g[i] >= -t;
    poolReleaseTo(pool, mark);
    return in;
}

// The rows' own pairs (s, z) and the combinations with the caller's.
struct RowPairs {
    // s and z are a copy of the current point; sm and zm are its blend with the caller's start.
    double *s, *z, *sm, *zm;
};

// The rows' measures at (x, s, z): |h + G x - s|^2, <s, z> and G'z.
void rowMeasures(const Work& w, const double* x, const double* s, const double* z, WarmSums* m, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* g = poolArray<double>(pool, w.nl);
    cscTimes(w.G, x, g);
    // The residual at tau = 1. All three measures are added to m, so they can be gathered over
    // several cones.
    for (int64_t i = 0; i < w.nl; ++i) m->pres2 += (w.h[i] + g[i] - s[i]) * (w.h[i] + g[i] - s[i]);
    m->sz += dot(s, z, w.nl);
    rowsAdjoint(w, z, m->g);
    poolReleaseTo(pool, mark);
}

void* warmPoint(const Ctx& C, void* st, const SdpStart& start, const double* xw, const double* xc, const double* xm,
                double lambda, WarmSums* cold, WarmSums* warm) {
    const Work& w = *C.w;
    const RowState& r = state(st);
    const int64_t nl = w.nl;
    // The pairs stay in the pool because warmKeep reads them later. The state itself is only read
    // here.
    RowPairs* p = poolArray<RowPairs>(C.pool, 1);
    p->s = poolArray<double>(C.pool, nl), p->z = poolArray<double>(C.pool, nl);
    if (nl > 0) std::memcpy(p->s, r.s, sizeof(double) * nl), std::memcpy(p->z, r.z, sizeof(double) * nl);
    p->sm = poolArray<double>(C.pool, nl), p->zm = poolArray<double>(C.pool, nl);
    if (start.x != nullptr) {
        cscTimes(w.G, xw, p->sm);
        // The slack that the given x implies, with violated rows clipped to zero. If an entry is
        // infinite, the warm start is refused before cold or warm is changed.
        for (int64_t i = 0; i < nl; ++i) p->sm[i] = std::fmax(p->sm[i] + w.h[i], 0);
        if (!finite(p->sm, nl)) return nullptr;
    } else {
        std::memcpy(p->sm, r.s, sizeof(double) * nl);
    }
    // Duals: the LP rows, then the finite lower and upper bounds.
    std::memcpy(p->zm, r.z, sizeof(double) * nl);
    // zm begins as the current duals, so a group the caller does not supply keeps them. The given
    // bound duals are indexed by variable and are packed here through iLo and iUp: with nlp = 2
    // and nLo = 3, upper bound 1 lands in zm[6].
    if (start.z != nullptr)
        for (int64_t i = 0; i < w.nlp; ++i) p->zm[i] = std::fmax(start.z[i], 0);
    if (start.zlo != nullptr)
        for (int64_t i = 0; i < w.nLo; ++i) p->zm[w.nlp + i] = std::fmax(start.zlo[w.iLo[i]], 0);
    if (start.zup != nullptr)
        for (int64_t i = 0; i < w.nUp; ++i) p->zm[w.nlp + w.nLo + i] = std::fmax(start.zup[w.iUp[i]], 0);
    // Clipping can leave zeros, which prepare could not divide by. With lambda below 1 the blend
    // with a positive current point is positive again: lambda = 0.9, a clipped 0 and a current 2
    // give 0.2.
    for (int64_t i = 0; i < nl; ++i) {
        p->sm[i] = lambda * p->sm[i] + (1 - lambda) * r.s[i];
        p->zm[i] = lambda * p->zm[i] + (1 - lambda) * r.z[i];
    }
    // Each x must belong to its pair: xc goes with the unblended point and xm with the blended
    // one.
    rowMeasures(w, xc, p->s, p->z, cold, C.pool);
    rowMeasures(w, xm, p->sm, p->zm, warm, C.pool);
    return p;
}

// Settles the choice by copying one pair into the state. The scaling still describes the earlier
// point until prepare runs.
bool warmKeep(const Ctx& C, void* st, const void* pairs, bool warm) {
    RowState& r = state(st);
    const RowPairs& p = *static_cast<const RowPairs*>(pairs);
    if (C.w->nl > 0) {
        std::memcpy(r.s, warm ? p.sm : p.s, sizeof(double) * C.w->nl);
        std::memcpy(r.z, warm ? p.zm : p.z, sizeof(double) * C.w->nl);
    }
    return true;
}

}  // namespace

// The entries are matched by position, so their order must follow the declaration of ConeFamily.
// Several functions share a signature, such as prepare, linearise and predictorTargets, and
// swapping two of those would still compile.
const ConeFamily kLpRows{create,
                         degree,
                         start,
                         startShift,
                         identityStart,
                         residuals,
                         prepare,
                         schur,
                         schurProduct,
                         linearise,
                         tauAdjoint,
                         tauTerm,
                         reducedRhs,
                         stackRhs,
                         qrRows,
                         stackRows,
                         newDir,
                         slackSteps,
                         dualStep,
                         addDir,
                         predictorTargets,
                         correctorTargets,
                         maxStep,
                         save,
                         scale,
                         restore,
                         dual,
                         clearDual,
                         allocDual,
                         adjointAdd,
                         constAdjoint,
                         certifyDual,
                         linearNorm2,
                         certifyDirection,
                         warmPoint,
                         warmKeep};

}  // namespace nt
