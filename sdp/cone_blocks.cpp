// The matrix blocks (LMI blocks and Hermitian bounds) as a cone family of
// the NT iterations: each block's slack S_b = R diag(lam) R' and dual
// Z_b = Ri' diag(lam) Ri live in its scaling, kept in the family's state.
#include <cmath>
#include <cstring>

#include "sdp/cone.h"
#include "sdp/cone_family.h"
#include "sdp/dense.h"

namespace nt {

namespace {

// The family's state. sc and Z live for the solve; the others are pool
// memory of the iteration that formed them (see cone_family.h).
struct BlockState {
    Scaling* sc;     // per block
    double** Z;      // the dual of the last residuals (the start's dual before)
    double** rp;     // the primal residual of the last residuals; R^-1 rp R^-T after linearise
    double** A0s;    // R^-1 A0 R^-T (linearise)
    double** vi;     // V^-1 = Ri' Ri where schur formed it (order formedInverseOrder and up), else null
    double** T;      // the centring targets
    double** start;  // the start's slacks (start to startShift)
};

// A direction's slack and dual steps, scaled: dS_b, dZ_b. A correction's
// dZ_b is 0 - dS_b (its right-hand side is zero) and not stored: dZ null.
struct BlockDir {
    double **dS, **dZ;
};

// Blocks from this order up form V^-1 once for the refinement's products.
constexpr int formedInverseOrder = 50;

BlockState& state(void* st) { return *static_cast<BlockState*>(st); }
const BlockState& state(const void* st) { return *static_cast<const BlockState*>(st); }

void* create(const Ctx& C) {
    const Work& w = *C.w;
    BlockState* s = poolArray<BlockState>(C.pool, 1);
    s->sc = poolArray<Scaling>(C.pool, w.nb);
    for (int b = 0; b < w.nb; ++b) allocScaling(w.blk[b].d, C.pool, &s->sc[b]);
    s->Z = blockArrays(w, C.pool);
    return s;
}

int64_t degree(const Work& w) {
    int64_t n = 0;
    for (int b = 0; b < w.nb; ++b) n += w.blk[b].d;
    return n;
}

void start(const Ctx& C, void* st, const double* x, const double* wv, double* lo, double* loZ) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    s.start = blockArrays(w, C.pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        blockLinear(B, x, s.start[b], C.pool);
        for (int64_t e = 0; e < sq(B.d); ++e) s.start[b][e] += B.A0[e];
        blockLinear(B, wv, s.Z[b], C.pool);
        *lo = std::fmin(*lo, minEig(s.start[b], B.d, C.pool));
        *loZ = std::fmin(*loZ, minEig(s.Z[b], B.d, C.pool));
    }
}

bool startShift(const Ctx& C, void* st, double sh, double shZ) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        for (int64_t i = 0; i < d; ++i) s.start[b][i + i * d] += sh, s.Z[b][i + i * d] += shZ;
        if (!scalingFromPair(d, s.start[b], s.Z[b], &s.sc[b], C.pool)) return false;
    }
    return true;
}

void identityStart(const Ctx& C, void* st) {
    const Work& w = *C.w;
    Scaling* sc = state(st).sc;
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

// Per block S and Z from the scaling, A_b(x) and rp_b = tau A0_b + A_b(x) - S_b
// (S_b and A_b(x) one block at a time), then A'(Z) into AZ.
void residuals(const Ctx& C, void* st, const Point& pt, double* AZ, ConeSums* sums) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    s.rp = blockArrays(w, C.pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t dd = sq(B.d);
        void* mark = poolMark(*C.pool);
        double* S = poolArrayUnzeroed<double>(C.pool, dd);
        double* Ax = poolArrayUnzeroed<double>(C.pool, dd);
        blockPoint(B.d, s.sc[b], S, s.Z[b], C.pool);
        blockLinear(B, pt.x, Ax, C.pool);
        double* rp = s.rp[b];
        for (int64_t q = 0; q < dd; ++q) rp[q] = pt.tau * B.A0[q] + Ax[q] - S[q];
        sums->hz += dot(B.A0, s.Z[b], dd);
        sums->sz += dot(S, s.Z[b], dd);
        sums->nrp2 += frob2(rp, dd);
        for (int64_t q = 0; q < dd; ++q) sums->nlin2 += (Ax[q] - S[q]) * (Ax[q] - S[q]);
        poolReleaseTo(C.pool, mark);
    }
    for (int b = 0; b < w.nb; ++b) blockAdjointAdd(w.blk[b], s.Z[b], AZ, C.pool);
}

void prepare(const Ctx&, void*) {}

void schur(const Ctx& C, void* st, bool identity, bool* first, int64_t* calls) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    for (int b = 0; b < w.nb; ++b)
        blockSchur(&w.blk[b], identity ? nullptr : &s.sc[b], C.ls->M, C.ls->n, C.pos, *first && b == 0, C.pool, calls);
    if (w.nb > 0) *first = false;
    // Blocks of order formedInverseOrder and more take the refinement's
    // product by V^-1 itself: two products a block instead of four.
    s.vi = nullptr;
    if (identity) return;
    s.vi = poolArray<double*>(C.pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        s.vi[b] = nullptr;
        if (w.blk[b].d < formedInverseOrder) continue;
        s.vi[b] = poolArrayUnzeroed<double>(C.pool, sq(w.blk[b].d));
        gramT(s.sc[b].Ri, w.blk[b].d, s.vi[b]);
    }
}

// A_b'(V^-1 A_b(u) V^-1) per block: by V^-1 itself where schur formed it,
// else by two congruences with Ri.
void schurProduct(const Ctx& C, const void* st, bool identity, const double* u, double* out) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    void* mark = poolMark(*C.pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        // In place: both products read X before they write it.
        double* X = poolArray<double>(C.pool, sq(B.d));
        blockLinear(B, u, X, C.pool);
        if (!identity && s.vi != nullptr && s.vi[b] != nullptr) {
            sandwich(s.vi[b], X, B.d, X, C.pool);  // V^-1 X V^-1
        } else if (!identity) {
            blockCongruence(B.d, s.sc[b].Ri, X, true, X, C.pool);
            blockCongruence(B.d, s.sc[b].Ri, X, false, X, C.pool);
        }
        blockAdjointAdd(B, X, out, C.pool);
    }
    poolReleaseTo(C.pool, mark);
}

// A0s = R^-1 A0 R^-T; rp becomes R^-1 rp R^-T in place.
void linearise(const Ctx& C, void* st) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    s.A0s = blockArrays(w, C.pool);
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        blockRsolve(d, s.sc[b], w.blk[b].A0, s.A0s[b], C.pool);
        blockRsolve(d, s.sc[b], s.rp[b], s.rp[b], C.pool);
    }
}

// a0 += A_b'(Ri' A0s Ri), V^-1 A0 V^-1 one block at a time.
void tauAdjoint(const Ctx& C, const void* st, double* a0) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    for (int b = 0; b < w.nb; ++b) {
        void* mark = poolMark(*C.pool);
        double* X = poolArrayUnzeroed<double>(C.pool, sq(w.blk[b].d));
        blockCongruence(w.blk[b].d, s.sc[b].Ri, s.A0s[b], false, X, C.pool);
        blockAdjointAdd(w.blk[b], X, a0, C.pool);
        poolReleaseTo(C.pool, mark);
    }
}

void tauTerm(const Ctx& C, const void* st, const double* u1x, double* g1) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        void* mark = poolMark(*C.pool);
        double* X = poolArray<double>(C.pool, sq(B.d));
        blockLinear(B, u1x, X, C.pool);
        for (int64_t q = 0; q < sq(B.d); ++q) X[q] += B.A0[q];
        blockCongruence(B.d, s.sc[b].Ri, X, true, X, C.pool);
        *g1 -= frob2(X, sq(B.d));
        poolReleaseTo(C.pool, mark);
    }
}

// X_b = T_b + qs_b with qs_b = -eta rps_b: into X (dd entries).
void targetsPlusResidual(const BlockState& s, const Rhs& rhs, int b, int64_t dd, double* X) {
    for (int64_t e = 0; e < dd; ++e) X[e] = s.T[b][e] + -rhs.eta * s.rp[b][e];
}

// r1 += A_b'(Ri' X_b Ri), r3 -= <A0s_b, X_b>. A zero right-hand side adds
// nothing (r1 holds +0 or the sums before it; its terms would be zeros).
void reducedRhs(const Ctx& C, const void* st, const Rhs& rhs, double* r1, double* r3) {
    if (!rhs.cones) return;
    const Work& w = *C.w;
    const BlockState& s = state(st);
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        void* mark = poolMark(*C.pool);
        double* X = poolArrayUnzeroed<double>(C.pool, dd);
        targetsPlusResidual(s, rhs, b, dd, X);
        *r3 -= dot(s.A0s[b], X, dd);
        blockCongruence(w.blk[b].d, s.sc[b].Ri, X, false, X, C.pool);  // Ri' X Ri in place
        blockAdjointAdd(w.blk[b], X, r1, C.pool);
        poolReleaseTo(C.pool, mark);
    }
}

void stackRhs(const Ctx& C, const void* st, const Rhs& rhs, double* wv, int64_t* at) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        if (rhs.cones)
            targetsPlusResidual(s, rhs, b, dd, wv + *at);
        else
            for (int64_t e = 0; e < dd; ++e) wv[*at + e] = 0;
        *at += dd;
    }
}

// Counts full d x d blocks, both triangles included: blocks of size 3 and 2 give 9 + 4 = 13 rows.
int64_t qrRows(const Work& w) {
    int64_t rows = 0;
    for (int b = 0; b < w.nb; ++b) rows += sq(w.blk[b].d);
    return rows;
}

// Block b's rows: vec(Ri A_b,i Ri') in the column of variable i, and
// vec(Ri A0_b Ri') in b0.
void stackRows(const Ctx& C, const void* st, int64_t rows, double* B, double* b0, int64_t* at) {
    const Work& w = *C.w;
    const Scaling* sc = state(st).sc;
    for (int b = 0; b < w.nb; ++b) {
        const Block& K = w.blk[b];
        const int64_t dd = sq(K.d), off = *at;
        void* mark = poolMark(*C.pool);
        // A block whose variables are the columns of B in order writes them
        // in place (B is zero there); else a copy that is scattered.
        bool inOrder = true;
        for (int64_t j = 0; j < K.nv && inOrder; ++j) inOrder = C.pos[K.vars[j]] == j;
        if (inOrder) {
            blockScaledColumns(K, &sc[b], B + off, rows);
        } else {
            double* Cb = poolArray<double>(C.pool, dd * K.nv);
            blockScaledColumns(K, &sc[b], Cb, dd);
            for (int64_t j = 0; j < K.nv; ++j)
                if (C.pos[K.vars[j]] >= 0)
                    std::memcpy(B + off + C.pos[K.vars[j]] * rows, Cb + j * dd, sizeof(double) * dd);
        }
        blockCongruence(K.d, sc[b].Ri, K.A0, true, b0 + off, C.pool);
        *at += dd;
        poolReleaseTo(C.pool, mark);
    }
}

void* newDir(const Ctx& C, bool correction) {
    BlockDir* p = poolArray<BlockDir>(C.pool, 1);
    p->dS = blockArrays(*C.w, C.pool);
    p->dZ = correction ? nullptr : blockArrays(*C.w, C.pool);
    return p;
}

// Entry q of the dual step of block b.
double dualEntry(const BlockDir& p, int b, int64_t q) { return p.dZ != nullptr ? p.dZ[b][q] : 0.0 - p.dS[b][q]; }

// dS_b = R^-1 (A_b(dx) + dtau A0_b) R^-T - qs_b, dZ_b = T_b - dS_b (both
// parts 0 for a zero right-hand side).
void slackSteps(const Ctx& C, const void* st, const Rhs& rhs, const Dir& d, void* dp, double* dk) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    BlockDir& p = *static_cast<BlockDir*>(dp);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t dd = sq(B.d);
        void* mark = poolMark(*C.pool);
        double* X = poolArray<double>(C.pool, dd);
        blockLinear(B, d.dx, X, C.pool);
        for (int64_t e = 0; e < dd; ++e) X[e] += d.dtau * B.A0[e];
        blockRsolve(B.d, s.sc[b], X, p.dS[b], C.pool);
        double* dS = p.dS[b];
        // A correction's dZ only for its gap-row term.
        double* dZ = p.dZ != nullptr ? p.dZ[b] : X;
        if (rhs.cones) {
            for (int64_t e = 0; e < dd; ++e) {
                dS[e] -= -rhs.eta * s.rp[b][e];
                dZ[e] = s.T[b][e] - dS[e];
            }
        } else {
            for (int64_t e = 0; e < dd; ++e) dZ[e] = 0.0 - dS[e];
        }
        *dk -= dot(s.A0s[b], dZ, dd);
        poolReleaseTo(C.pool, mark);
    }
}

// Ri' (dZ_b + eZ_b) Ri per block, its <A0_b, .> and its adjoint.
double dualStep(const Ctx& C, const void* st, const void* dp, const void* ep, double* g) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    const BlockDir& p = *static_cast<const BlockDir*>(dp);
    const BlockDir* e = static_cast<const BlockDir*>(ep);
    double gz = 0;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        void* mark = poolMark(*C.pool);
        double* X = poolArrayUnzeroed<double>(C.pool, dd);
        if (e != nullptr)
            for (int64_t q = 0; q < dd; ++q) X[q] = p.dZ[b][q] + dualEntry(*e, b, q);
        else
            std::memcpy(X, p.dZ[b], sizeof(double) * dd);
        blockCongruence(w.blk[b].d, s.sc[b].Ri, X, false, X, C.pool);
        gz += dot(w.blk[b].A0, X, dd);
        blockAdjointAdd(w.blk[b], X, g, C.pool);
        poolReleaseTo(C.pool, mark);
    }
    return gz;
}

void addDir(const Ctx& C, void* dp, const void* ep) {
    const Work& w = *C.w;
    BlockDir& p = *static_cast<BlockDir*>(dp);
    const BlockDir& e = *static_cast<const BlockDir*>(ep);
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) p.dS[b][q] += e.dS[b][q], p.dZ[b][q] += dualEntry(e, b, q);
}

void predictorTargets(const Ctx& C, void* st) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    s.T = blockArrays(w, C.pool);
    for (int b = 0; b < w.nb; ++b)
        for (int64_t i = 0; i < w.blk[b].d; ++i) s.T[b][i + i * w.blk[b].d] = -s.sc[b].lam[i];
}

// T_b = 2 (sigma mu I - diag(lam)^2 - dS dZ)_sym ./ (lam_i + lam_j).
void correctorTargets(const Ctx& C, void* st, const void* dp, double sigma, double mu) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    const BlockDir& dA = *static_cast<const BlockDir*>(dp);
    for (int b = 0; b < w.nb; ++b) {
        const int64_t d = w.blk[b].d;
        const double* l = s.sc[b].lam;
        void* mark = poolMark(*C.pool);
        double* rc = poolArray<double>(C.pool, sq(d));
        gemm('N', 'N', d, d, d, -1.0, dA.dS[b], d, dA.dZ[b], d, 0.0, rc, d);
        symmetrize(rc, d);
        for (int64_t i = 0; i < d; ++i) rc[i + i * d] += sigma * mu - l[i] * l[i];
        for (int64_t q = 0; q < d; ++q)
            for (int64_t i = 0; i < d; ++i) s.T[b][i + q * d] = 2 * rc[i + q * d] / (l[i] + l[q]);
        poolReleaseTo(C.pool, mark);
    }
}

double maxStep(const Ctx& C, const void* st, const void* dp) {
    const Work& w = *C.w;
    const BlockState& s = state(st);
    const BlockDir& p = *static_cast<const BlockDir*>(dp);
    double alpha = INFINITY;
    for (int b = 0; b < w.nb; ++b)
        alpha = std::fmin(alpha, blockMaxStep(w.blk[b].d, s.sc[b].lam, p.dS[b], p.dZ[b], C.pool));
    return alpha;
}

// Copies contents, not pointers, so the target needs its own arrays of size d. All five parts
// belong to one factorisation and must travel together.
void copyScaling(int d, const Scaling& from, Scaling* to) {
    std::memcpy(to->R, from.R, sizeof(double) * sq(d));
    std::memcpy(to->Ri, from.Ri, sizeof(double) * sq(d));
    std::memcpy(to->lu, from.lu, sizeof(double) * sq(d));
    std::memcpy(to->piv, from.piv, sizeof(BlasInt) * d);
    std::memcpy(to->lam, from.lam, sizeof(double) * d);
}

// A block whose new point is not inside keeps its scaling (scalingStep), so
// a single block needs no copy; with more, the blocks before the one that
// fails are put back from copies.
const void* save(const Ctx& C, const void* st) {
    const Work& w = *C.w;
    if (w.nb <= 1) return nullptr;
    const Scaling* sc = state(st).sc;
    Scaling* keep = poolArray<Scaling>(C.pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        allocScaling(w.blk[b].d, C.pool, &keep[b]);
        copyScaling(w.blk[b].d, sc[b], &keep[b]);
    }
    return keep;
}

void restore(const Ctx& C, void* st, const void* kept) {
    if (kept == nullptr) return;
    const Work& w = *C.w;
    const Scaling* keep = static_cast<const Scaling*>(kept);
    for (int b = 0; b < w.nb; ++b) copyScaling(w.blk[b].d, keep[b], &state(st).sc[b]);
}

// The scalings of the new point from Cholesky factors of the scaled point;
// a block that fails is left as it was, the blocks before it are put back.
bool scale(const Ctx& C, void* st, const void* dp, double step, const void* kept) {
    const Work& w = *C.w;
    Scaling* sc = state(st).sc;
    const BlockDir& p = *static_cast<const BlockDir*>(dp);
    const Scaling* keep = static_cast<const Scaling*>(kept);
    for (int b = 0; b < w.nb; ++b) {
        if (scalingStep(w.blk[b].d, &sc[b], p.dS[b], p.dZ[b], step, C.pool)) continue;
        for (int q = 0; q < b; ++q) copyScaling(w.blk[q].d, keep[q], &sc[q]);
        return false;
    }
    return true;
}

void dual(const Ctx& C, const void* st, double scale, Outcome* o) {
    const Work& w = *C.w;
    double* const* Z = state(st).Z;
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) o->Z[b][q] = Z[b][q] * scale;
}

void clearDual(const Work& w, Outcome* o) {
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) o->Z[b][q] = 0;
}

void allocDual(const Work& w, Outcome* o, SdpPool* pool) { o->Z = blockArrays(w, pool); }

void adjointAdd(const Work& w, const Outcome& o, double* g, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) blockAdjointAdd(w.blk[b], o.Z[b], g, pool);
}

void constAdjoint(const Work& w, double* g, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) blockAdjointAdd(w.blk[b], w.blk[b].A0, g, pool);
}

bool certifyDual(const Work& w, const Outcome& o, double tol, double* obj, double* size, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const double* Z = o.Z[b];
        const int64_t n = sq(B.d);
        const double nz = std::sqrt(dot(Z, Z, n));
        if (minEig(Z, B.d, pool) < -tol * std::fmax(1, nz)) return false;
        *obj += dot(B.A0, Z, n);
        *size += norm2(B.A0, n) * norm2(Z, n);
    }
    return true;
}

// Sum of squared Frobenius norms of the linear parts at u, with no square root taken. Releasing
// the pool inside the loop keeps only one block's matrix in use at a time.
double linearNorm2(const Work& w, const double* u, SdpPool* pool) {
    double r2 = 0;
    for (int b = 0; b < w.nb; ++b) {
        void* mark = poolMark(*pool);
        double* X = poolArray<double>(pool, sq(w.blk[b].d));
        blockLinear(w.blk[b], u, X, pool);
        r2 += dot(X, X, sq(w.blk[b].d));
        poolReleaseTo(pool, mark);
    }
    return r2;
}

bool certifyDirection(const Work& w, const double* x, double t, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        void* mark = poolMark(*pool);
        double* X = poolArray<double>(pool, sq(B.d));
        blockLinear(B, x, X, pool);
        const bool in = minEig(X, B.d, pool) >= -t;
        poolReleaseTo(pool, mark);
        if (!in) return false;
    }
    return true;
}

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

// The blocks' own pairs (S, Z) and the combinations with the caller's.
struct BlockPairs {
    double **S, **Z, **Sm, **Zm;
};

// A block's measures at (x, S, Z): |A0 + A(x) - S|^2, <S, Z> and A'(Z).
void blockMeasures(const Block& B, const double* x, const double* S, const double* Z, WarmSums* m, SdpPool* pool) {
    const int64_t dd = sq(B.d);
    void* mark = poolMark(*pool);
    double* T = poolArray<double>(pool, dd);
    blockLinear(B, x, T, pool);
    for (int64_t e = 0; e < dd; ++e) {
        const double r = B.A0[e] + T[e] - S[e];
        m->pres2 += r * r;
    }
    m->sz += dot(S, Z, dd);
    blockAdjointAdd(B, Z, m->g, pool);
    poolReleaseTo(pool, mark);
}

// The caller's dual of block b into Zw: an LMI block's is Z{source}, the
// Hermitian bounds' follow the LMIs'; a reduced block's is Q' Z Q.
void callerDual(const Work& w, const SdpStart& st, int b, double* Zw, SdpPool* pool) {
    const Block& B = w.blk[b];
    const int nLmiGiven = st.nZ - (w.nb - w.nLmi);
    const int k = b < w.nLmi ? B.source : nLmiGiven + (b - w.nLmi);
    if (!B.red.active) {
        std::memcpy(Zw, st.Z[k], sizeof(double) * sq(B.d));
        return;
    }
    const int64_t d0 = B.red.d0, d = B.d;
    void* mark = poolMark(*pool);
    double* T = poolArray<double>(pool, d0 * d);
    gemm('N', 'N', d0, d, d0, 1.0, st.Z[k], d0, B.red.Q, d0, 0.0, T, d0);
    gemm('T', 'N', d, d, d0, 1.0, B.red.Q, d0, T, d0, 0.0, Zw, d);
    poolReleaseTo(pool, mark);
}

void* warmPoint(const Ctx& C, void* st, const SdpStart& start, const double* xw, const double* xc, const double* xm,
                double lambda, WarmSums* cold, WarmSums* warm) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    BlockPairs* p = poolArray<BlockPairs>(C.pool, 1);
    p->S = blockArrays(w, C.pool), p->Z = blockArrays(w, C.pool);
    p->Sm = blockArrays(w, C.pool), p->Zm = blockArrays(w, C.pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t dd = sq(B.d);
        blockPoint(B.d, s.sc[b], p->S[b], p->Z[b], C.pool);
        double *Sm = p->Sm[b], *Zm = p->Zm[b];
        if (start.x != nullptr) {
            blockLinear(B, xw, Sm, C.pool);
            for (int64_t e = 0; e < dd; ++e) Sm[e] += B.A0[e];
            if (!finite(Sm, dd)) return nullptr;
            clipPsd(Sm, B.d, C.pool);
        } else {
            std::memcpy(Sm, p->S[b], sizeof(double) * dd);
        }
        if (start.Z != nullptr) {
            callerDual(w, start, b, Zm, C.pool);
            if (!finite(Zm, dd)) return nullptr;
            clipPsd(Zm, B.d, C.pool);
        } else {
            std::memcpy(Zm, p->Z[b], sizeof(double) * dd);
        }
        for (int64_t e = 0; e < dd; ++e) {
            Sm[e] = lambda * Sm[e] + (1 - lambda) * p->S[b][e];
            Zm[e] = lambda * Zm[e] + (1 - lambda) * p->Z[b][e];
        }
        blockMeasures(B, xc, p->S[b], p->Z[b], cold, C.pool);
        blockMeasures(B, xm, Sm, Zm, warm, C.pool);
    }
    return p;
}

bool warmKeep(const Ctx& C, void* st, const void* pairs, bool warm) {
    const Work& w = *C.w;
    BlockState& s = state(st);
    const BlockPairs& p = *static_cast<const BlockPairs*>(pairs);
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        const double* S = warm ? p.Sm[b] : p.S[b];
        const double* Z = warm ? p.Zm[b] : p.Z[b];
        if (!scalingFromPair(d, S, Z, &s.sc[b], C.pool)) return false;
        std::memcpy(s.Z[b], Z, sizeof(double) * sq(d));
    }
    return true;
}

}  // namespace

const ConeFamily kMatrixBlocks{create,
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
