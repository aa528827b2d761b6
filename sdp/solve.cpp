// The entry: set-up, the equalities made independent, the variables that
// the cost alone decides, the iterations, the one exit; every allocation in
// one pool that is given back on every return.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdp/dense.h"
#include "sdp/dual_scaling.h"
#include "sdp/finish.h"
#include "sdp/iterate.h"
#include "sdp/reduce.h"
#include "sdp/report.h"
#include "sdp/setup.h"
#include "sdp/solver.h"

namespace {

// The bound of a pool over malloc, which may promise more than there is (the
// system then ends the process when the pages are touched): the memory free
// at the start, else the machine's memory. Taken once per solve: a system
// call per block cost 1.2 us each, a quarter of a small solve's time.
double mallocLimit() {
    const double free = freeMemoryBytes();
    if (free > 0) return free;
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0;
}

enum Early { earlyNone, earlyInfeasible, earlyUnbounded };

// Dependent equality rows out (an SVD of E gives the rank and the left null
// space; inconsistent rows give a certificate y with E'y = 0, f'y = 1),
// then the variables in no inequality and no equality: a cost makes the
// problem unbounded along them, else they are fixed at 0 by one more row.
Early prepareEqualities(Work* w, SdpPool* pool, Outcome* o) {
    const int64_t N = w->N, ne = w->ne;
    if (ne > 0) {
        // The left singular vectors of E from the eigenvectors of E E'.
        double* U = poolArray<double>(pool, ne * ne);
        double* EEt = poolArray<double>(pool, ne * ne);
        gemm('N', 'T', ne, ne, N, 1.0, w->E, ne, w->E, ne, 0.0, EEt, ne);
        double* ev = poolArray<double>(pool, ne);
        symEig(EEt, ne, ev, U, pool);  // ascending: the null space first
        const double emax = ev[ne - 1] > 0 ? ev[ne - 1] : 0;
        int64_t nullDim = 0;
        const double cut = std::sqrt(emax) * static_cast<double>(ne > N ? ne : N) * 2.220446049250313e-16;
        for (int64_t i = 0; i < ne; ++i)
            if (!(std::sqrt(std::fmax(ev[i], 0)) > cut)) ++nullDim;
        if (nullDim > 0) {
            // g = Y'f over the null space Y = U(:, 0 .. nullDim-1).
            double* g = poolArray<double>(pool, nullDim);
            gemv('T', ne, nullDim, 1.0, U, ne, w->f, 0.0, g);
            const double ng = norm2(g, nullDim);
            if (ng > 1e-9 * (1 + norm2(w->f, ne))) {
                o->status = sdpInfeasible;
                std::snprintf(o->reason, sizeof o->reason, "the equalities are inconsistent");
                gemv('N', ne, nullDim, 1.0 / (ng * ng), U, ne, g, 0.0, o->y);
                o->primal = o->dual = INFINITY;
                return earlyInfeasible;
            }
            // Independent rows, greedily: a row stays when it is not (to
            // rounding) in the span of the rows kept before it.
            double* Q = poolArray<double>(pool, ne * N);  // orthonormal kept rows, row k at Q[k + j ne]
            int64_t kept = 0;
            double* r = poolArray<double>(pool, N);
            int64_t* keep = poolArray<int64_t>(pool, ne);
            double rowMax = 0;
            for (int64_t i = 0; i < ne; ++i) {
                double n = 0;
                for (int64_t j = 0; j < N; ++j) n += w->E[i + j * ne] * w->E[i + j * ne];
                rowMax = std::fmax(rowMax, std::sqrt(n));
            }
            for (int64_t i = 0; i < ne && kept < ne - nullDim; ++i) {
                for (int64_t j = 0; j < N; ++j) r[j] = w->E[i + j * ne];
                for (int pass = 0; pass < 2; ++pass)
                    for (int64_t q = 0; q < kept; ++q) {
                        double a = 0;
                        for (int64_t j = 0; j < N; ++j) a += Q[q + j * ne] * r[j];
                        for (int64_t j = 0; j < N; ++j) r[j] -= a * Q[q + j * ne];
                    }
                const double nr = norm2(r, N);
                if (nr > 1e-10 * rowMax) {
                    for (int64_t j = 0; j < N; ++j) Q[kept + j * ne] = r[j] / nr;
                    keep[kept++] = i;
                }
            }
            double* E2 = poolArray<double>(pool, kept * N);
            double* f2 = poolArray<double>(pool, kept);
            int64_t* row2 = poolArray<int64_t>(pool, kept);
            for (int64_t q = 0; q < kept; ++q) {
                for (int64_t j = 0; j < N; ++j) E2[q + j * kept] = w->E[keep[q] + j * ne];
                f2[q] = w->f[keep[q]];
                row2[q] = w->eRow[keep[q]];
            }
            w->E = E2, w->f = f2, w->eRow = row2, w->ne = kept;
        }
    }
    // Variables in no inequality and no equality.
    int64_t lone = 0;
    for (int64_t q = 0; q < w->nFree; ++q) {
        const int64_t v = w->freeVar[q];
        bool inE = false;
        for (int64_t k = 0; k < w->ne && !inE; ++k) inE = w->E[k + v * w->ne] != 0;
        if (inE) continue;
        if (w->c[v] != 0) {
            o->status = sdpUnbounded;
            std::snprintf(o->reason, sizeof o->reason, "variable %lld is in no constraint and has a cost",
                          static_cast<long long>(v + 1));
            for (int64_t j = 0; j < N; ++j) o->x[j] = 0;
            o->x[v] = -1 / w->c[v];
            o->primal = o->dual = -INFINITY;
            return earlyUnbounded;
        }
        ++lone;
    }
    if (lone > 0) {
        const int64_t ne2 = w->ne + lone;
        double* E2 = poolArray<double>(pool, ne2 * N);
        double* f2 = poolArray<double>(pool, ne2);
        int64_t* row2 = poolArray<int64_t>(pool, ne2);
        for (int64_t j = 0; j < N; ++j)
            for (int64_t k = 0; k < w->ne; ++k) E2[k + j * ne2] = w->E[k + j * w->ne];
        for (int64_t k = 0; k < w->ne; ++k) f2[k] = w->f[k], row2[k] = w->eRow[k];
        int64_t at = w->ne;
        for (int64_t q = 0; q < w->nFree; ++q) {
            const int64_t v = w->freeVar[q];
            bool inE = false;
            for (int64_t k = 0; k < w->ne && !inE; ++k) inE = w->E[k + v * w->ne] != 0;
            if (inE) continue;
            E2[at + v * ne2] = 1;
            row2[at++] = -1;
        }
        w->E = E2, w->f = f2, w->eRow = row2, w->ne = ne2;
    }
    return earlyNone;
}

}  // namespace

bool sdpSolve(const SdpProblem& p, const SdpSettings& s, const SdpMemory& mem, const SdpOutput& out, SdpResult* r,
              SdpError* err) {
    const double t0 = clockSeconds();
    SdpPool pool;
    pool.mem = mem;
    if (pool.mem.allocate == nullptr) pool.limit = mallocLimit();
    double schurBytes = 0;
    bool ok = true;
    try {
        Work w;
        setupWork(p, &pool, &w);
        schurBytes = static_cast<double>(w.nCone) * static_cast<double>(w.nCone) * 8.0;
        Outcome o;
        o.x = poolArray<double>(&pool, w.N);
        o.y = poolArray<double>(&pool, w.ne + w.nFree);
        o.z = poolArray<double>(&pool, w.nl);
        o.Z = poolArray<double*>(&pool, w.nb);
        for (int b = 0; b < w.nb; ++b) o.Z[b] = poolArray<double>(&pool, sq(w.blk[b].d));
        r->historyRows = 0;
        const Early e = prepareEqualities(&w, &pool, &o);
        if (s.verbose) {
            const bool dual = s.method == sdpMethodDual || (s.method == sdpMethodAuto && dualScalingChosen(w));
            reportHeader(p, s, dual ? "dual scaling" : "nt", s.method == sdpMethodAuto, out);
        }
        if (e == earlyNone) {
            // The Schur matrix first, so that a problem too large for memory
            // ends before any other work.
            void* mark = poolMark(pool);
            poolAlloc(&pool, schurBytes);
            poolReleaseTo(&pool, mark);
            if (!dualScalingFirst(w, s, out, t0, &pool, r, &o)) {
                completeBlockAt(&w, &pool);
                iterate(w, s, out, t0, &pool, r, &o);
            }
        }
        undoReductions(w, &o, &pool);
        finishResult(p, w, s, o, clockSeconds() - t0, r);
        if (s.verbose) reportClosing(*r, out);
    } catch (const SdpOutOfMemory& e) {
        ok = false;
        std::snprintf(err->id, sizeof err->id, "outOfMemory");
        if (schurBytes > 0)
            std::snprintf(err->message, sizeof err->message,
                          "out of memory: a block of %.0f bytes (%.2f GB) could not be allocated; the Schur matrix "
                          "of this problem takes %.0f bytes (%.2f GB).",
                          e.bytes, e.bytes / 1e9, schurBytes, schurBytes / 1e9);
        else  // during the set-up, before the Schur matrix's size is known
            std::snprintf(err->message, sizeof err->message,
                          "out of memory: a block of %.0f bytes (%.2f GB) for the problem's working data could not "
                          "be allocated.",
                          e.bytes, e.bytes / 1e9);
    }
    r->peakBytes = pool.peak;
    poolReleaseAll(&pool);
    return ok;
}
