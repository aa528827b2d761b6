// The LP rows, with the scalar bounds as rows, as a cone family of the NT
// iterations: s and z of the point, in the rows of G and h.
#include <cmath>

#include "sdp/cone_family.h"
#include "sdp/dense.h"

namespace nt {

namespace {

// s = h + G x and z = G wv.
void start(const Ctx& C, const double* x, const double* wv, double* s, double* z, double* lo, double* loZ,
           const void** keep) {
    // A row's eigenvalue is the entry itself, so the least s and z are folded into bounds that
    // another family may already have lowered. The constant h enters s only.
    const Work& w = *C.w;
    cscTimes(w.G, x, s);
    cscTimes(w.G, wv, z);
    for (int64_t i = 0; i < w.nl; ++i) {
        s[i] += w.h[i];
        *lo = std::fmin(*lo, s[i]);
        *loZ = std::fmin(*loZ, z[i]);
    }
    *keep = nullptr;
}

// For rows the identity is the vector of ones. Nothing is factored here, so this cannot fail;
// rowScaling forms v later from the shifted s and z.
bool startShift(Ctx* C, double sh, double shZ, double* s, double* z, const void*) {
    for (int64_t i = 0; i < C->w->nl; ++i) s[i] += sh, z[i] += shZ;
    return true;
}

// With s = z = 1 the weights are 1 too, which agrees with schur treating a null wl as ones.
void identityStart(Ctx* C, double* s, double* z) {
    for (int64_t i = 0; i < C->w->nl; ++i) s[i] = z[i] = 1;
}

// G' diag(wl) G u.
void schurProduct(const ProductData& P, const double* u, double* out) { lpProductAdd(P.w->G, P.wl, u, out, P.pool); }

// Needs s and z positive. Then s / v = v z = lam, and wl = 1 / v^2. For s = 4 and z = 1: v = 2, wl
// = 0.25 and lam = 2.
void rowScaling(const Ctx& C, const Point& pt, double* v, double* wl, double* lam) {
    for (int64_t i = 0; i < C.w->nl; ++i) {
        v[i] = std::sqrt(pt.s[i] / pt.z[i]);
        wl[i] = pt.z[i] / pt.s[i];
        lam[i] = std::sqrt(pt.s[i] * pt.z[i]);
    }
}

// hs = h ./ v, hv = hs ./ v.
void linearise(const Ctx& C, const Measures&, Lin* lin, double**, double* hv) {
    // lin->v must already hold the scaling of the current point.
    const Work& w = *C.w;
    for (int64_t i = 0; i < w.nl; ++i) lin->hs[i] = w.h[i] / lin->v[i], hv[i] = lin->hs[i] / lin->v[i];
}

// Subtracts the squared length of (G u1x + h) ./ v, one row at a time; a row with G u1x = 1, h = 3
// and v = 2 takes off 4.
void tauTerm(const Ctx& C, const Lin& lin, const double* u1x, double* g1) {
    const Work& w = *C.w;
    double* w1 = poolArray<double>(C.pool, w.nl);
    cscTimes(w.G, u1x, w1);
    for (int64_t i = 0; i < w.nl; ++i) *g1 -= std::pow((w1[i] + w.h[i]) / lin.v[i], 2);
}

// Eliminating ds from ds + dz = t leaves tl = t + ql ./ v as the constant part of dz. The second
// division by v lets the caller apply plain G' to tlv, while the gap row pairs tl with the scaled
// hs.
void reducedRhs(const Ctx& C, const Lin& lin, const Rhs& rhs, double**, double* tlv, double* r3) {
    const Work& w = *C.w;
    double* tl = poolArray<double>(C.pool, w.nl);
    for (int64_t i = 0; i < w.nl; ++i) {
        tl[i] = rhs.t[i] + rhs.ql[i] / lin.v[i];
        tlv[i] = tl[i] / lin.v[i];
    }
    *r3 -= dot(lin.hs, tl, w.nl);
}

// The same target as tl in reducedRhs, without the second division, because the rows of B already
// carry 1 / v. The rows must come in the order stackRows uses.
void stackRhs(const Ctx& C, const Lin& lin, const Rhs& rhs, double* wv, int64_t* at) {
    const int64_t nl = C.w->nl;
    for (int64_t i = 0; i < nl; ++i) wv[*at + i] = rhs.t[i] + rhs.ql[i] / lin.v[i];
    *at += nl;
}

// Must equal the amount by which stackRows and stackRhs advance *at.
int64_t qrRows(const Work& w) { return w.nl; }

// The rows of diag(1 ./ v) G and h ./ v.
void stackRows(const Work& w, const Scaling*, const double* v, const int64_t* pos, int64_t rows, double* B, double* b0,
               int64_t* at, SdpPool*) {
    // Only the nonzeros of G are assigned, so the rest of these rows of B must be zero on entry.
    // With off = 9, row 2, position 1 and rows = 20, the entry is B[31].
    const int64_t off = *at;
    for (int64_t j = 0; j < w.N; ++j)
        if (pos[j] >= 0)
            for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k)
                B[off + w.G.index[k] + pos[j] * rows] = w.G.value[k] / v[w.G.index[k]];
    for (int64_t i = 0; i < w.nl; ++i) b0[off + i] = w.h[i] / v[i];
    *at += w.nl;
}

// ds = (G dx + dtau h - ql) ./ v, dz = t - ds.
void slackSteps(const Ctx& C, const Lin& lin, const Rhs& rhs, Dir* d, double* dk) {
    // ds first receives G dx and is then finished in place. Taking dz as t - ds makes the scaled
    // equation ds + dz = t hold by construction.
    const Work& w = *C.w;
    cscTimes(w.G, d->dx, d->ds);
    for (int64_t i = 0; i < w.nl; ++i) {
        d->ds[i] = (d->ds[i] + d->dtau * w.h[i] - rhs.ql[i]) / lin.v[i];
        d->dz[i] = rhs.t[i] - d->ds[i];
    }
    *dk -= dot(lin.hs, d->dz, w.nl);
}

// The scaled dz divided by v is the step of z itself, so its product with the unscaled h is the
// objective term.
double dualStep(const Ctx& C, const Lin& lin, const Dir& d, double**, double* dz) {
    const Work& w = *C.w;
    for (int64_t i = 0; i < w.nl; ++i) dz[i] = d.dz[i] / lin.v[i];
    return dot(w.h, dz, w.nl);
}

// The sums are added to, since other families share them. nlin2 leaves out tau h and so measures G
// x - s, whereas rl includes it.
void residuals(const Ctx& C, const Point& pt, Measures* m, ConeSums* sums) {
    const Work& w = *C.w;
    const int64_t nl = w.nl;
    cscTimes(w.G, pt.x, m->Gx);
    for (int64_t i = 0; i < nl; ++i) m->rl[i] = pt.tau * w.h[i] + m->Gx[i] - pt.s[i];
    sums->hz += dot(w.h, pt.z, nl);
    sums->sz += dot(pt.s, pt.z, nl);
    sums->nrp2 += frob2(m->rl, nl);
    for (int64_t i = 0; i < nl; ++i) sums->nlin2 += (m->Gx[i] - pt.s[i]) * (m->Gx[i] - pt.s[i]);
}

// G' diag(wl) G (wl null: G'G).
void schur(Ctx* C, const Scaling*, const double* wl, bool* first, int64_t*) {
    const Work& w = *C->w;
    if (wl == nullptr) {
        double* one = poolArray<double>(C->pool, w.nl);
        for (int64_t i = 0; i < w.nl; ++i) one[i] = 1;
        wl = one;
    }
    lpSchur(w.G, wl, C->ls->M, C->ls->n, C->pos, C->pool);
    // Once rows are in M, a block visited later must not take the direct path of blockSchur, which
    // overwrites M. With no rows M is untouched and the flag stays.
    if (w.G.rows > 0) *first = false;
}

// Runs over all N variables, including those with no position in M, and adds to g.
void adjointAdd(const Work& w, double* const*, const double* z, double* g, SdpPool*) {
    for (int64_t j = 0; j < w.N; ++j) {
        double s = 0;
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) s += w.G.value[k] * z[w.G.index[k]];
        g[j] += s;
    }
}

// This is the corrector's target with sigma and the second-order term set to 0: -lam^2 / lam.
void predictorTargets(const Ctx& C, const double* lamLP, double**, double* t) {
    for (int64_t i = 0; i < C.w->nl; ++i) t[i] = -lamLP[i];
}

// Comes from (lam + ds)(lam + dz) = sigma mu, with the product ds dz taken from the predictor and
// the rest divided by lam. For lam = 2, sigma mu = 1 and ds dz = -1, t = (1 - 4 + 1) / 2 = -1.
void correctorTargets(const Ctx& C, const double* lamLP, const Dir& dA, double sigma, double mu, double**, double* t) {
    for (int64_t i = 0; i < C.w->nl; ++i) t[i] = (sigma * mu - lamLP[i] * lamLP[i] - dA.ds[i] * dA.dz[i]) / lamLP[i];
}

// Both s and z are lam in scaled coordinates, so one vector serves both tests. With lam = 2 and ds
// = -4, a = -2 and alpha = 0.5, where the entry reaches exactly 0.
double maxStep(const Ctx& C, const Dir& d, const double* lamLP) {
    double alpha = INFINITY;
    for (int64_t i = 0; i < C.w->nl; ++i) {
        const double a = d.ds[i] / lamLP[i], b = d.dz[i] / lamLP[i];
        if (a < 0) alpha = std::fmin(alpha, -1 / a);
        if (b < 0) alpha = std::fmin(alpha, -1 / b);
    }
    return alpha;
}

// The rows' scaling v = sqrt(s ./ z) is formed from s and z each iteration:
// nothing to keep.
const void* save(const Ctx&) { return nullptr; }
// No test is made here, so keeping s and z positive rests on a step chosen below maxStep.
bool scale(Ctx*, const Dir&, double, const void*) { return true; }
void restore(Ctx*, const void*) {}

// s and z from the scaled steps: ds and dz are in the coordinates of v.
void move(const Ctx& C, Point* pt, const Dir& d, const double* v, double a) {
    // v must be the scaling the direction was computed with, not one of the new point. With s = 4,
    // v = 2, ds = -1 and a = 1, s becomes 2, which is v (lam + ds).
    for (int64_t i = 0; i < C.w->nl; ++i) {
        pt->s[i] += a * v[i] * d.ds[i];
        pt->z[i] += a * d.dz[i] / v[i];
    }
}

void dual(const Work& w, double* const*, const double* z, double scale, Outcome* o) {
    for (int64_t i = 0; i < w.nl; ++i) o->z[i] = z[i] * scale;
}

void clearDual(const Work& w, Outcome* o) {
    for (int64_t i = 0; i < w.nl; ++i) o->z[i] = 0;
}

bool certifyDual(const Work& w, double* const*, const double* z, double tol, double* obj, double* size, SdpPool*) {
    // Written as a negated comparison so that a NaN also fails. All rows are checked before *obj
    // and *size change.
    for (int64_t i = 0; i < w.nl; ++i)
        if (!(z[i] >= -tol)) return false;
    *obj += dot(w.h, z, w.nl);
    *size += norm2(w.h, w.nl) * norm2(z, w.nl);
    return true;
}

double linearNorm2(const Work& w, const double* u, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* g = poolArray<double>(pool, w.nl);
    cscTimes(w.G, u, g);
    const double r2 = dot(g, g, w.nl);
    poolReleaseTo(pool, mark);
    return r2;
}

// h plays no part because along a direction only G x grows with the step. The scan stops at the
// first row below -t, and a NaN counts as below.
bool certifyDirection(const Work& w, const double* x, double t, SdpPool* pool) {
    if (w.nl == 0) return true;
    void* mark = poolMark(*pool);
    double* g = poolArray<double>(pool, w.nl);
    cscTimes(w.G, x, g);
    bool in = true;
    for (int64_t i = 0; i < w.nl && in; ++i) in = g[i] >= -t;
    poolReleaseTo(pool, mark);
    return in;
}

}  // namespace

// The entries are matched to the members of ConeFamily by position, so a new member needs its
// function at the same place here; one missing at the end would be a null pointer.
const ConeFamily kLpRows{start,
                         startShift,
                         identityStart,
                         residuals,
                         schur,
                         schurProduct,
                         rowScaling,
                         linearise,
                         tauTerm,
                         reducedRhs,
                         stackRhs,
                         qrRows,
                         stackRows,
                         slackSteps,
                         dualStep,
                         adjointAdd,
                         predictorTargets,
                         correctorTargets,
                         maxStep,
                         save,
                         scale,
                         restore,
                         move,
                         dual,
                         clearDual,
                         certifyDual,
                         linearNorm2,
                         certifyDirection};

}  // namespace nt
