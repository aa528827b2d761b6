// The matrix blocks (LMI blocks and Hermitian bounds) as a cone family of
// the NT iterations: each block's slack S_b = R diag(lam) R' and dual
// Z_b = Ri' diag(lam) Ri live in its scaling C.sc[b].
#include <cmath>
#include <cstring>
#include <utility>

#include "sdp/cone_family.h"
#include "sdp/dense.h"

namespace nt {

namespace {

// The unshifted starting matrices, one d x d array per block in S and in Z. start fills them and
// startShift finishes them, so they must stay alive in the pool between the two calls.
struct StartPair {
    double **S, **Z;
};

// S_b is the full affine value at x, so A0 is added back after blockLinear, while Z_b is the
// linear part alone at wv. The smallest eigenvalues are folded into lo and loZ with fmin, so
// values already there from elsewhere still count. Nothing is written to the scalings yet, because
// these matrices need not be positive definite before the shift.
void start(const Ctx& C, const double* x, const double* wv, double*, double*, double* lo, double* loZ,
           const void** keep) {
    const Work& w = *C.w;
    StartPair* p = poolArray<StartPair>(C.pool, 1);
    p->S = blockArrays(w, C.pool);
    p->Z = blockArrays(w, C.pool);
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        blockLinear(B, x, p->S[b], C.pool);
        for (int64_t e = 0; e < sq(B.d); ++e) p->S[b][e] += B.A0[e];
        blockLinear(B, wv, p->Z[b], C.pool);
        *lo = std::fmin(*lo, minEig(p->S[b], B.d, C.pool));
        *loZ = std::fmin(*loZ, minEig(p->Z[b], B.d, C.pool));
    }
    *keep = p;
}

bool startShift(Ctx* C, double sh, double shZ, double*, double*, const void* keep) {
    const Work& w = *C->w;
    const StartPair* p = static_cast<const StartPair*>(keep);
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        for (int64_t i = 0; i < d; ++i) p->S[b][i + i * d] += sh, p->Z[b][i + i * d] += shZ;
        if (!scalingFromPair(d, p->S[b], p->Z[b], &C->sc[b], C->pool)) return false;
    }
    return true;
}

void identityStart(Ctx* C, double*, double*) {
    const Work& w = *C->w;
    Scaling* sc = C->sc;
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        for (int64_t e = 0; e < sq(d); ++e) sc[b].R[e] = sc[b].Ri[e] = sc[b].lu[e] = 0;
        for (int64_t i = 0; i < d; ++i) {
            sc[b].R[i + i * d] = sc[b].Ri[i + i * d] = sc[b].lu[i + i * d] = 1;
            // LAPACK pivots count from 1, so i + 1 means row i is swapped with itself, which
            // matches the identity LU factors.
            sc[b].piv[i] = static_cast<BlasInt>(i + 1);
            sc[b].lam[i] = 1;
        }
    }
}

// A_b'(V^-1 A_b(u) V^-1) per block: by V^-1 itself where formSchur formed
// it (P.vi), else by two congruences with Ri.
void schurProduct(const ProductData& P, const double* u, double* out) {
    const Work& w = *P.w;
    void* mark = poolMark(*P.pool);
    // With P.sc null the scaling is the identity, and X goes to the adjoint unchanged. Whichever
    // branch runs, the result must end up in X.
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* X = poolArray<double>(P.pool, sq(B.d));
        double* Y = poolArray<double>(P.pool, sq(B.d));
        blockLinear(B, u, X, P.pool);
        if (P.sc != nullptr && P.vi != nullptr && P.vi[b] != nullptr) {
            sandwich(P.vi[b], X, B.d, Y, P.pool);  // V^-1 X V^-1
            std::swap(X, Y);
        } else if (P.sc != nullptr) {
            // Since V^-1 = Ri' Ri, the inner product Ri X Ri' comes first and Ri' Y Ri second. The
            // second call writes back into X, so no swap is needed here.
            blockCongruence(B.d, P.sc[b].Ri, X, true, Y, P.pool);
            blockCongruence(B.d, P.sc[b].Ri, Y, false, X, P.pool);
        }
        blockAdjointAdd(B, X, out, P.pool);
    }
    poolReleaseTo(P.pool, mark);
}

// Matrix blocks have no row weights, as their scaling lives in C.sc; the empty body only fills the
// table slot.
void rowScaling(const Ctx&, const Point&, double*, double*, double*) {}

// A0s = R^-1 A0 R^-T, A0v = Ri' A0s Ri = V^-1 A0 V^-1, rps = R^-1 rp R^-T.
void linearise(const Ctx& C, const Measures& m, Lin* lin, double** A0v, double*) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const int d = w.blk[b].d;
        blockRsolve(d, C.sc[b], w.blk[b].A0, lin->A0s[b], C.pool);
        // Reads the A0s written just above, so the two calls cannot change places.
        blockCongruence(d, C.sc[b].Ri, lin->A0s[b], false, A0v[b], C.pool);
        blockRsolve(d, C.sc[b], m.rp[b], lin->rps[b], C.pool);
    }
}

// Subtracts the squared Frobenius norm of Ri (A_b(u1x) + A0_b) Ri' from g1, block by block. g1 is
// accumulated, so the caller sets its starting value.
void tauTerm(const Ctx& C, const Lin&, const double* u1x, double* g1) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* X = poolArray<double>(C.pool, sq(B.d));
        double* W1 = poolArray<double>(C.pool, sq(B.d));
        blockLinear(B, u1x, X, C.pool);
        for (int64_t q = 0; q < sq(B.d); ++q) X[q] += B.A0[q];
        blockCongruence(B.d, C.sc[b].Ri, X, true, W1, C.pool);
        *g1 -= frob2(W1, sq(B.d));
    }
}

// Carries T_b + qs_b out of the scaled coordinates into Tv_b = Ri' X Ri. The term taken from r3 is
// computed in scaled form, and <A0s, X> equals <A0, Tv_b> because A0s = Ri A0 Ri'. linearise must
// have filled A0s for the current scaling.
void reducedRhs(const Ctx& C, const Lin& lin, const Rhs& rhs, double** Tv, double*, double* r3) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        double* X = poolArray<double>(C.pool, dd);
        for (int64_t e = 0; e < dd; ++e) X[e] = rhs.T[b][e] + rhs.qs[b][e];
        blockCongruence(w.blk[b].d, C.sc[b].Ri, X, false, Tv[b], C.pool);
        *r3 -= dot(lin.A0s[b], X, dd);
    }
}

// Writes the same T_b + qs_b as reducedRhs, but left in scaled coordinates. Blocks take d^2
// entries each from *at on, in the order stackRows uses, so that right-hand side and matrix rows
// line up.
void stackRhs(const Ctx& C, const Lin&, const Rhs& rhs, double* wv, int64_t* at) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        for (int64_t e = 0; e < dd; ++e) wv[*at + e] = rhs.T[b][e] + rhs.qs[b][e];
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
void stackRows(const Work& w, const Scaling* sc, const double*, const int64_t* pos, int64_t rows, double* B, double* b0,
               int64_t* at, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& K = w.blk[b];
        const int64_t dd = sq(K.d), off = *at;
        // blockScaledColumns expects zeros on entry, and C is handed over just as poolArray
        // returns it.
        double* C = poolArray<double>(pool, dd * K.nv);
        blockScaledColumns(K, &sc[b], C, dd);
        // A variable with negative pos has no column and is skipped. Columns of B are rows apart
        // while those of C are dd apart, hence the copy column by column.
        for (int64_t j = 0; j < K.nv; ++j)
            if (pos[K.vars[j]] >= 0) std::memcpy(B + off + pos[K.vars[j]] * rows, C + j * dd, sizeof(double) * dd);
        double* X = poolArray<double>(pool, dd);
        blockCongruence(K.d, sc[b].Ri, K.A0, true, X, pool);
        std::memcpy(b0 + off, X, sizeof(double) * dd);
        *at += dd;
    }
}

// dS_b = R^-1 (A_b(dx) + dtau A0_b) R^-T - qs_b, dZ_b = T_b - dS_b.
void slackSteps(const Ctx& C, const Lin& lin, const Rhs& rhs, Dir* d, double* dk) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t dd = sq(B.d);
        double* X = poolArray<double>(C.pool, dd);
        blockLinear(B, d->dx, X, C.pool);
        for (int64_t e = 0; e < dd; ++e) X[e] += d->dtau * B.A0[e];
        blockRsolve(B.d, C.sc[b], X, d->dS[b], C.pool);
        for (int64_t e = 0; e < dd; ++e) {
            d->dS[b][e] -= rhs.qs[b][e];
            d->dZ[b][e] = rhs.T[b][e] - d->dS[b][e];
        }
        *dk -= dot(lin.A0s[b], d->dZ[b], dd);
    }
}

// Maps each scaled dZ_b back to the original coordinates as Ri' dZ_b Ri and returns the sum of
// <A0_b, dZ_b> over the blocks.
double dualStep(const Ctx& C, const Lin&, const Dir& d, double** dZ, double*) {
    const Work& w = *C.w;
    double gz = 0;
    for (int b = 0; b < w.nb; ++b) {
        blockCongruence(w.blk[b].d, C.sc[b].Ri, d.dZ[b], false, dZ[b], C.pool);
        gz += dot(w.blk[b].A0, dZ[b], sq(w.blk[b].d));
    }
    return gz;
}

// The point is not stored as S and Z, so blockPoint rebuilds both from the scaling first.
void residuals(const Ctx& C, const Point& pt, Measures* m, ConeSums* sums) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t dd = sq(B.d);
        blockPoint(B.d, C.sc[b], m->S[b], m->Z[b], C.pool);
        blockLinear(B, pt.x, m->Ax[b], C.pool);
        for (int64_t q = 0; q < dd; ++q) m->rp[b][q] = pt.tau * B.A0[q] + m->Ax[b][q] - m->S[b][q];
    }
    for (int b = 0; b < w.nb; ++b) {
        const int64_t dd = sq(w.blk[b].d);
        sums->hz += dot(w.blk[b].A0, m->Z[b], dd);
        sums->sz += dot(m->S[b], m->Z[b], dd);
        sums->nrp2 += frob2(m->rp[b], dd);
        // The same residual without the tau A0 term. For a 1 x 1 block with tau = 2, A0 = 3, Ax =
        // 1 and S = 6, rp is 1 but this difference is -5, adding 25 to nlin2.
        for (int64_t q = 0; q < dd; ++q) sums->nlin2 += (m->Ax[b][q] - m->S[b][q]) * (m->Ax[b][q] - m->S[b][q]);
    }
}

void schur(Ctx* C, const Scaling* sc, const double*, bool* first, int64_t* calls) {
    const Work& w = *C->w;
    // Only block 0 may be told that M is still untouched; later blocks have to add to what is
    // there.
    for (int b = 0; b < w.nb; ++b)
        blockSchur(&w.blk[b], sc == nullptr ? nullptr : &sc[b], C->ls->M, C->ls->n, C->pos, *first && b == 0, C->pool,
                   calls);
    // With no blocks, M has received nothing, so the flag stays as it was for whoever adds next.
    if (w.nb > 0) *first = false;
}

void adjointAdd(const Work& w, double* const* Z, const double*, double* g, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) blockAdjointAdd(w.blk[b], Z[b], g, pool);
}

// The corrector formula with sigma = 0 and no dS dZ term reduces to this: 2 (-lam_i^2) / (2 lam_i)
// = -lam_i. Only the diagonal is written, so T_b must come in with zeros off it.
void predictorTargets(const Ctx& C, const double*, double** T, double*) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b)
        for (int64_t i = 0; i < w.blk[b].d; ++i) T[b][i + i * w.blk[b].d] = -C.sc[b].lam[i];
}

// T_b = 2 (sigma mu I - diag(lam)^2 - dS dZ)_sym ./ (lam_i + lam_j).
void correctorTargets(const Ctx& C, const double*, const Dir& dA, double sigma, double mu, double** T, double*) {
    const Work& w = *C.w;
    for (int b = 0; b < w.nb; ++b) {
        const int64_t d = w.blk[b].d;
        const double* l = C.sc[b].lam;
        double* rc = poolArray<double>(C.pool, sq(d));
        gemm('N', 'N', d, d, d, -1.0, dA.dS[b], d, dA.dZ[b], d, 0.0, rc, d);
        symmetrize(rc, d);
        for (int64_t i = 0; i < d; ++i) rc[i + i * d] += sigma * mu - l[i] * l[i];
        // The division relies on lam being positive. With lam = (1, 3), sigma mu = 2 and no dS dZ
        // term, the diagonal of rc is 1 and -7, giving T entries 2 / 2 = 1 and -14 / 6 = -7/3.
        for (int64_t q = 0; q < d; ++q)
            for (int64_t i = 0; i < d; ++i) T[b][i + q * d] = 2 * rc[i + q * d] / (l[i] + l[q]);
    }
}

// The tightest block decides; the result stays infinite when there are no blocks or none of them
// limits the step.
double maxStep(const Ctx& C, const Dir& d, const double*) {
    const Work& w = *C.w;
    double alpha = INFINITY;
    for (int b = 0; b < w.nb; ++b)
        alpha = std::fmin(alpha, blockMaxStep(w.blk[b].d, C.sc[b].lam, d.dS[b], d.dZ[b], C.pool));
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

// Takes a deep copy, since scale overwrites the live arrays. The copy lives in the pool and must
// outlast any later scale or restore that uses it.
const void* save(const Ctx& C) {
    const Work& w = *C.w;
    Scaling* keep = poolArray<Scaling>(C.pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        allocScaling(w.blk[b].d, C.pool, &keep[b]);
        copyScaling(w.blk[b].d, C.sc[b], &keep[b]);
    }
    return keep;
}

// The scalings of the new point from Cholesky factors of the scaled point;
// a block that fails is left as it was, the blocks before it are put back.
bool scale(Ctx* C, const Dir& d, double step, const void* kept) {
    // kept must hold the scalings as they stand on entry. After a false return every block is then
    // at its old point, including those after the failing one, which were never reached.
    const Work& w = *C->w;
    const Scaling* keep = static_cast<const Scaling*>(kept);
    for (int b = 0; b < w.nb; ++b) {
        if (scalingStep(w.blk[b].d, &C->sc[b], d.dS[b], d.dZ[b], step, C->pool)) continue;
        for (int q = 0; q < b; ++q) copyScaling(w.blk[q].d, keep[q], &C->sc[q]);
        return false;
    }
    return true;
}

// Takes back a scale that succeeded in every block; after a failed one, scale has already done
// this itself.
void restore(Ctx* C, const void* kept) {
    const Work& w = *C->w;
    const Scaling* keep = static_cast<const Scaling*>(kept);
    for (int b = 0; b < w.nb; ++b) copyScaling(w.blk[b].d, keep[b], &C->sc[b]);
}

// The scaling holds the blocks' point: nothing else to move.
void move(const Ctx&, Point*, const Dir&, const double*, double) {}

void dual(const Work& w, double* const* Z, const double*, double scale, Outcome* o) {
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) o->Z[b][q] = Z[b][q] * scale;
}

void clearDual(const Work& w, Outcome* o) {
    for (int b = 0; b < w.nb; ++b)
        for (int64_t q = 0; q < sq(w.blk[b].d); ++q) o->Z[b][q] = 0;
}

// Checks each Z_b for positive semidefiniteness up to a tolerance and adds to obj and size. On
// false, both already hold the sums of the blocks that passed before.
bool certifyDual(const Work& w, double* const* Z, const double*, double tol, double* obj, double* size, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        const int64_t n = sq(B.d);
        const double nz = std::sqrt(dot(Z[b], Z[b], n));
        // The tolerance grows with the norm of Z_b but never drops below tol: for tol = 1e-8, a
        // norm of 50 allows -5e-7 and a norm of 0.1 allows -1e-8.
        if (minEig(Z[b], B.d, pool) < -tol * std::fmax(1, nz)) return false;
        *obj += dot(B.A0, Z[b], n);
        *size += norm2(B.A0, n) * norm2(Z[b], n);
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

// Tests the linear part alone: along a direction x the constant A0 does not change, so it has no
// place here. Unlike the tolerance in certifyDual, t is absolute and is not scaled by the size of
// X.
bool certifyDirection(const Work& w, const double* x, double t, SdpPool* pool) {
    for (int b = 0; b < w.nb; ++b) {
        const Block& B = w.blk[b];
        double* X = poolArray<double>(pool, sq(B.d));
        blockLinear(B, x, X, pool);
        if (minEig(X, B.d, pool) < -t) return false;
    }
    return true;
}

}  // namespace

// The entries are matched by position, so their order has to follow the member order of
// ConeFamily.
const ConeFamily kMatrixBlocks{start,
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
