// The NT iteration over a list of cone families: a family written here, the
// LP rows h + G x >= 0 on a dense copy of G with plain loops (no code of
// cone_rows.cpp or cone_lp.cpp), solves problems of one matrix block and LP
// rows as the built-in rows do, alone or beside them (each entry of the
// list keeps a state of its own); the iteration and the families' files
// are not touched to run it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sdp/cone_family.h"
#include "sdp/memory.h"
#include "sdp/setup.h"
#include "sdp/solver.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

using nt::ConeFamily;
using nt::Ctx;

// ---- The test family: rows s = h + G x >= 0, dual z >= 0. ----

struct Rows {
    int64_t n = 0, N = 0;
    const double* h = nullptr;
    double* G = nullptr;  // n x N, dense
    double *s, *z, *v, *wl, *lam, *rl, *hs, *t, *s0, *z0;
};
struct RowsDir {
    double *ds, *dz;
};

double* vec(const Ctx& C, int64_t n) { return poolArray<double>(C.pool, n); }
Rows& R(void* st) { return *static_cast<Rows*>(st); }
const Rows& R(const void* st) { return *static_cast<const Rows*>(st); }
// y = G x, g += G' y.
void times(const Rows& r, const double* x, double* y) {
    for (int64_t i = 0; i < r.n; ++i) {
        y[i] = 0;
        for (int64_t j = 0; j < r.N; ++j) y[i] += r.G[i + j * r.n] * x[j];
    }
}
void adjointTo(const Rows& r, const double* y, double* g) {
    for (int64_t j = 0; j < r.N; ++j)
        for (int64_t i = 0; i < r.n; ++i) g[j] += r.G[i + j * r.n] * y[i];
}
double sum(const double* a, const double* b, int64_t n) {
    double s = 0;
    for (int64_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

void* create(const Ctx& C) {
    const Work& w = *C.w;
    Rows* r = poolArray<Rows>(C.pool, 1);
    r->n = w.nl, r->N = w.N, r->h = w.h;
    r->G = vec(C, w.nl * w.N);
    for (int64_t j = 0; j < w.N; ++j)
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) r->G[w.G.index[k] + j * w.nl] = w.G.value[k];
    for (double** f : {&r->s, &r->z, &r->v, &r->wl, &r->lam, &r->rl, &r->hs, &r->t, &r->s0, &r->z0}) *f = vec(C, w.nl);
    return r;
}
int64_t degree(const Work& w) { return w.nl; }
void start(const Ctx&, void* st, const double* x, const double* wv, double* lo, double* loZ) {
    Rows& r = R(st);
    times(r, x, r.s);
    times(r, wv, r.z);
    for (int64_t i = 0; i < r.n; ++i) {
        r.s[i] += r.h[i];
        *lo = std::fmin(*lo, r.s[i]);
        *loZ = std::fmin(*loZ, r.z[i]);
    }
}
bool startShift(const Ctx&, void* st, double sh, double shZ) {
    for (int64_t i = 0; i < R(st).n; ++i) R(st).s[i] += sh, R(st).z[i] += shZ;
    return true;
}
void identityStart(const Ctx&, void* st) {
    for (int64_t i = 0; i < R(st).n; ++i) R(st).s[i] = R(st).z[i] = 1;
}
void residuals(const Ctx& C, void* st, const nt::Point& pt, double* AZ, nt::ConeSums* sums) {
    Rows& r = R(st);
    std::vector<double> Gx(r.n);
    times(r, pt.x, Gx.data());
    for (int64_t i = 0; i < r.n; ++i) {
        r.rl[i] = pt.tau * r.h[i] + Gx[i] - r.s[i];
        sums->nlin2 += (Gx[i] - r.s[i]) * (Gx[i] - r.s[i]);
    }
    sums->hz += sum(r.h, r.z, r.n);
    sums->sz += sum(r.s, r.z, r.n);
    sums->nrp2 += sum(r.rl, r.rl, r.n);
    adjointTo(r, r.z, AZ);
    (void)C;
}
void prepare(const Ctx&, void* st) {
    Rows& r = R(st);
    for (int64_t i = 0; i < r.n; ++i) {
        r.v[i] = std::sqrt(r.s[i] / r.z[i]);
        r.wl[i] = r.z[i] / r.s[i];
        r.lam[i] = std::sqrt(r.s[i] * r.z[i]);
    }
}
void schur(const Ctx& C, void* st, bool identity, bool* first, int64_t*) {
    const Rows& r = R(st);
    const int64_t n = C.ls->n;
    for (int64_t a = 0; a < r.N; ++a)
        for (int64_t b = 0; b < r.N; ++b) {
            const int64_t pa = C.pos[a], pb = C.pos[b];
            if (pa < 0 || pb < 0 || pa > pb) continue;
            for (int64_t i = 0; i < r.n; ++i)
                C.ls->M[pa + pb * n] += (identity ? 1.0 : r.wl[i]) * r.G[i + a * r.n] * r.G[i + b * r.n];
        }
    if (r.n > 0) *first = false;
}
void schurProduct(const Ctx&, const void* st, bool identity, const double* u, double* out) {
    const Rows& r = R(st);
    std::vector<double> t(r.n);
    times(r, u, t.data());
    for (int64_t i = 0; i < r.n; ++i) t[i] *= identity ? 1.0 : r.wl[i];
    adjointTo(r, t.data(), out);
}
void linearise(const Ctx&, void* st) {
    for (int64_t i = 0; i < R(st).n; ++i) R(st).hs[i] = R(st).h[i] / R(st).v[i];
}
void tauAdjoint(const Ctx&, const void* st, double* a0) {
    const Rows& r = R(st);
    std::vector<double> hv(r.n);
    for (int64_t i = 0; i < r.n; ++i) hv[i] = r.hs[i] / r.v[i];
    adjointTo(r, hv.data(), a0);
}
void tauTerm(const Ctx&, const void* st, const double* u1x, double* g1) {
    const Rows& r = R(st);
    std::vector<double> g(r.n);
    times(r, u1x, g.data());
    for (int64_t i = 0; i < r.n; ++i) *g1 -= std::pow((g[i] + r.h[i]) / r.v[i], 2);
}
// The scaled target t + ql ./ v of row i.
double target(const Rows& r, const nt::Rhs& rhs, int64_t i) {
    return rhs.cones ? r.t[i] - rhs.eta * r.rl[i] / r.v[i] : 0.0;
}
void reducedRhs(const Ctx&, const void* st, const nt::Rhs& rhs, double* r1, double* r3) {
    const Rows& r = R(st);
    std::vector<double> tv(r.n);
    for (int64_t i = 0; i < r.n; ++i) {
        *r3 -= r.hs[i] * target(r, rhs, i);
        tv[i] = target(r, rhs, i) / r.v[i];
    }
    adjointTo(r, tv.data(), r1);
}
void stackRhs(const Ctx&, const void* st, const nt::Rhs& rhs, double* wv, int64_t* at) {
    for (int64_t i = 0; i < R(st).n; ++i) wv[(*at)++] = target(R(st), rhs, i);
}
int64_t qrRows(const Work& w) { return w.nl; }
void stackRows(const Ctx& C, const void* st, int64_t rows, double* B, double* b0, int64_t* at) {
    const Rows& r = R(st);
    for (int64_t j = 0; j < r.N; ++j)
        if (C.pos[j] >= 0)
            for (int64_t i = 0; i < r.n; ++i) B[*at + i + C.pos[j] * rows] = r.G[i + j * r.n] / r.v[i];
    for (int64_t i = 0; i < r.n; ++i) b0[*at + i] = r.h[i] / r.v[i];
    *at += r.n;
}
void* newDir(const Ctx& C, bool) {
    RowsDir* p = poolArray<RowsDir>(C.pool, 1);
    p->ds = vec(C, C.w->nl);
    p->dz = vec(C, C.w->nl);
    return p;
}
void slackSteps(const Ctx&, const void* st, const nt::Rhs& rhs, const nt::Dir& d, void* dp, double* dk) {
    const Rows& r = R(st);
    RowsDir& p = *static_cast<RowsDir*>(dp);
    times(r, d.dx, p.ds);
    for (int64_t i = 0; i < r.n; ++i) {
        const double ql = rhs.cones ? -rhs.eta * r.rl[i] : 0.0;
        p.ds[i] = (p.ds[i] + d.dtau * r.h[i] - ql) / r.v[i];
        p.dz[i] = (rhs.cones ? r.t[i] : 0.0) - p.ds[i];
        *dk -= r.hs[i] * p.dz[i];
    }
}
double dualStep(const Ctx&, const void* st, const void* dp, const void* ep, double* g) {
    const Rows& r = R(st);
    const RowsDir& p = *static_cast<const RowsDir*>(dp);
    const RowsDir* e = static_cast<const RowsDir*>(ep);
    std::vector<double> dz(r.n);
    for (int64_t i = 0; i < r.n; ++i) dz[i] = (p.dz[i] + (e != nullptr ? e->dz[i] : 0.0)) / r.v[i];
    adjointTo(r, dz.data(), g);
    return sum(r.h, dz.data(), r.n);
}
void addDir(const Ctx& C, void* dp, const void* ep) {
    RowsDir& p = *static_cast<RowsDir*>(dp);
    const RowsDir& e = *static_cast<const RowsDir*>(ep);
    for (int64_t i = 0; i < C.w->nl; ++i) p.ds[i] += e.ds[i], p.dz[i] += e.dz[i];
}
void predictorTargets(const Ctx&, void* st) {
    for (int64_t i = 0; i < R(st).n; ++i) R(st).t[i] = -R(st).lam[i];
}
void correctorTargets(const Ctx&, void* st, const void* dp, double sigma, double mu) {
    Rows& r = R(st);
    const RowsDir& a = *static_cast<const RowsDir*>(dp);
    for (int64_t i = 0; i < r.n; ++i) r.t[i] = (sigma * mu - r.lam[i] * r.lam[i] - a.ds[i] * a.dz[i]) / r.lam[i];
}
double maxStep(const Ctx&, const void* st, const void* dp) {
    const Rows& r = R(st);
    const RowsDir& p = *static_cast<const RowsDir*>(dp);
    double alpha = INFINITY;
    for (int64_t i = 0; i < r.n; ++i)
        for (double q : {p.ds[i] / r.lam[i], p.dz[i] / r.lam[i]})
            if (q < 0) alpha = std::fmin(alpha, -1 / q);
    return alpha;
}
const void* save(const Ctx&, const void* st) {
    const Rows& r = R(st);
    for (int64_t i = 0; i < r.n; ++i) r.s0[i] = r.s[i], r.z0[i] = r.z[i];
    return nullptr;
}
bool scale(const Ctx&, void* st, const void* dp, double a, const void*) {
    Rows& r = R(st);
    const RowsDir& p = *static_cast<const RowsDir*>(dp);
    for (int64_t i = 0; i < r.n; ++i) r.s[i] += a * r.v[i] * p.ds[i], r.z[i] += a * p.dz[i] / r.v[i];
    return true;
}
void restore(const Ctx&, void* st, const void*) {
    Rows& r = R(st);
    for (int64_t i = 0; i < r.n; ++i) r.s[i] = r.s0[i], r.z[i] = r.z0[i];
}
void dual(const Ctx&, const void* st, double scale, Outcome* o) {
    for (int64_t i = 0; i < R(st).n; ++i) o->z[i] = R(st).z[i] * scale;
}
void clearDual(const Work& w, Outcome* o) {
    for (int64_t i = 0; i < w.nl; ++i) o->z[i] = 0;
}
void allocDual(const Work& w, Outcome* o, SdpPool* pool) { o->z = poolArray<double>(pool, w.nl); }
// The certificate functions on Work's compressed G.
void adjointAdd(const Work& w, const Outcome& o, double* g, SdpPool*) {
    for (int64_t j = 0; j < w.N; ++j)
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) g[j] += w.G.value[k] * o.z[w.G.index[k]];
}
void constAdjoint(const Work& w, double* g, SdpPool*) {
    for (int64_t j = 0; j < w.N; ++j)
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) g[j] += w.G.value[k] * w.h[w.G.index[k]];
}
bool certifyDual(const Work& w, const Outcome& o, double tol, double* obj, double* size, SdpPool*) {
    for (int64_t i = 0; i < w.nl; ++i)
        if (!(o.z[i] >= -tol)) return false;
    *obj += sum(w.h, o.z, w.nl);
    *size += std::sqrt(sum(w.h, w.h, w.nl) * sum(o.z, o.z, w.nl));
    return true;
}
std::vector<double> Gtimes(const Work& w, const double* u) {
    std::vector<double> g(w.nl, 0.0);
    for (int64_t j = 0; j < w.N; ++j)
        for (int64_t k = w.G.start[j]; k < w.G.start[j + 1]; ++k) g[w.G.index[k]] += w.G.value[k] * u[j];
    return g;
}
double linearNorm2(const Work& w, const double* u, SdpPool*) {
    const std::vector<double> g = Gtimes(w, u);
    return sum(g.data(), g.data(), w.nl);
}
bool certifyDirection(const Work& w, const double* x, double t, SdpPool*) {
    for (double g : Gtimes(w, x))
        if (g < -t) return false;
    return true;
}

const ConeFamily kTestRows{create,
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
                           nullptr,  // no warm start: a solve over this family starts cold
                           nullptr};

// ---- Solving over a list. ----

struct Solved {
    SdpStatus status;
    double primal, dual;
    std::vector<double> x;
    int iterations;
};

// Reads the SDPA text, sets it up and runs the iteration over fam.
Solved solveOver(const char* text, const ConeFamilyList& fam) {
    SdpaFile file;
    SdpaProblem sp;
    SdpaError e;
    Solved out{sdpStalled, NAN, NAN, {}, 0};
    EXPECT_TRUE(readSdpaText(text, std::strlen(text), "list", nullptr, &file, &e)) << e.message;
    EXPECT_TRUE(sdpaToProblem(file, &sp, &e)) << e.message;
    SdpError err;
    EXPECT_TRUE(sdpCheck(sp.problem, &err)) << err.message;
    SdpPool pool;
    Work w;
    setupWork(sp.problem, &pool, &w);
    EXPECT_EQ(w.ne, 0);
    SdpSettings set;
    set.method = sdpMethodNt;
    SdpResult r;
    Outcome o;
    o.x = poolArray<double>(&pool, w.N);
    o.y = poolArray<double>(&pool, w.ne);
    for (const ConeFamily* f : fam) f->allocDual(w, &o, &pool);
    iterateOver(fam, w, set, SdpOutput(), 0, &pool, &r, &o);
    out.status = o.status, out.primal = o.primal, out.dual = o.dual, out.iterations = o.iterations;
    out.x.assign(o.x, o.x + w.N);
    poolReleaseAll(&pool);
    releaseSdpaProblem(&sp);
    releaseSdpa(&file);
    return out;
}

// One 2 x 2 block [x1 1; 1 x2] >= 0 (F0 = -[0 1; 1 0], F1 = E11, F2 = E22)
// and LP rows (the diagonal block 2).
struct Case {
    const char* name;
    const char* text;
    SdpStatus status;
    double optimum;         // solved: the objective
    std::vector<double> x;  // solved: the point
    double withoutRows;     // the objective of the block alone (NAN: not solved alone)
};

const Case kCases[] = {
    // minimise x1 + x2, x1 >= 2: x2 = 1 / x1, optimum 2.5 at (2, 0.5); 2 at
    // (1, 1) without the row.
    {"row active",
     "2\n2\n2 -1\n1 1\n0 1 1 2 -1\n0 2 1 1 2\n1 1 1 1 1\n1 2 1 1 1\n2 1 2 2 1\n",
     sdpSolved,
     2.5,
     {2, 0.5},
     2},
    // minimise x1 + 2 x2 with x1 >= 0.5 and x2 >= 0.25: x1 = sqrt 2 x2, ...
    // the rows inactive: optimum 2 sqrt 2 at (sqrt 2, 1 / sqrt 2).
    {"rows inactive",
     "2\n2\n2 -2\n1 2\n0 1 1 2 -1\n0 2 1 1 0.5\n0 2 2 2 0.25\n1 1 1 1 1\n1 2 1 1 1\n2 1 2 2 1\n2 2 2 2 1\n",
     sdpSolved,
     2 * std::sqrt(2.0),
     {std::sqrt(2.0), 1 / std::sqrt(2.0)},
     2 * std::sqrt(2.0)},
    // -x1 - 1 >= 0 against x1 > 0 of the block: infeasible.
    {"infeasible by a row",
     "2\n2\n2 -1\n1 1\n0 1 1 2 -1\n0 2 1 1 1\n1 1 1 1 1\n1 2 1 1 -1\n2 1 2 2 1\n",
     sdpInfeasible,
     NAN,
     {},
     NAN},
    // minimise -x1 with x2 >= 1: x1 grows without bound.
    {"unbounded",
     "2\n2\n2 -1\n-1 0\n0 1 1 2 -1\n0 2 1 1 1\n1 1 1 1 1\n2 1 2 2 1\n2 2 1 1 1\n",
     sdpUnbounded,
     NAN,
     {},
     NAN},
};

ConeFamilyList list(const ConeFamily* const* at, int n) { return ConeFamilyList{at, n}; }

TEST(ConeFamilyList, TestRowsSolveAsTheBuiltInRows) {
    const ConeFamily* const builtIn[] = {&nt::kMatrixBlocks, &nt::kLpRows};
    const ConeFamily* const test[] = {&nt::kMatrixBlocks, &kTestRows};
    for (const Case& c : kCases) {
        const Solved a = solveOver(c.text, list(builtIn, 2));
        const Solved b = solveOver(c.text, list(test, 2));
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(b.status, c.status) << c.name;
        if (c.status != sdpSolved) continue;
        EXPECT_NEAR(a.primal, c.optimum, 1e-6) << c.name;
        EXPECT_NEAR(b.primal, c.optimum, 1e-6) << c.name;
        EXPECT_NEAR(b.dual, c.optimum, 1e-6) << c.name;
        // x to the square root of the objective's accuracy (a smooth minimum).
        for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(b.x[j], c.x[j], 1e-4) << c.name << " x" << j + 1;
        // The same method on the same rows: the same path, to rounding.
        EXPECT_NEAR(a.iterations, b.iterations, 2) << c.name;
    }
}

// The rows twice (the built-in and the test family, or the test family
// twice): the same feasible set and optimum, each entry with its own state.
TEST(ConeFamilyList, RowsTwiceKeepTheOptimum) {
    const ConeFamily* const both[] = {&nt::kMatrixBlocks, &nt::kLpRows, &kTestRows};
    const ConeFamily* const twice[] = {&nt::kMatrixBlocks, &kTestRows, &kTestRows};
    for (const Case& c : kCases) {
        if (c.status != sdpSolved) continue;
        for (const ConeFamilyList& fam : {list(both, 3), list(twice, 3)}) {
            const Solved s = solveOver(c.text, fam);
            EXPECT_EQ(s.status, sdpSolved) << c.name;
            EXPECT_NEAR(s.primal, c.optimum, 1e-6) << c.name;
            for (size_t j = 0; j < c.x.size(); ++j) EXPECT_NEAR(s.x[j], c.x[j], 1e-4) << c.name << " x" << j + 1;
        }
    }
}

// The list is what the iteration runs over: without a rows family the rows
// take no part (the block's own optimum).
TEST(ConeFamilyList, WithoutRowsTheBlockAlone) {
    const ConeFamily* const blocks[] = {&nt::kMatrixBlocks};
    for (const Case& c : kCases) {
        if (std::isnan(c.withoutRows)) continue;
        const Solved s = solveOver(c.text, list(blocks, 1));
        EXPECT_EQ(s.status, sdpSolved) << c.name;
        EXPECT_NEAR(s.primal, c.withoutRows, 1e-6) << c.name;
    }
}

}  // namespace
