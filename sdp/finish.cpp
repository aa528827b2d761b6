// Certificates, the inaccurate status and the result arrays.
#include "sdp/finish.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"

// A certificate is checked at the residual tolerances asked for, but never
// looser than 1e-6: a loose tol (0.1, which also raises reducedTol) must not
// let a Z that misses A'(Z) + E'y = 0 by 10 % of |c| pass as one.
double certificateTol(const SdpSettings& s) {
    // A tolerance of 0 or less is unset and falls back to tol, so tol = 1e-8 alone gives at most
    // 1e-8, while tol = 0.1 is capped at 1e-6.
    const double t = std::fmin(s.presTol > 0 ? s.presTol : s.tol, s.dresTol > 0 ? s.dresTol : s.tol);
    return std::fmin(std::fmin(t, s.reducedTol), 1e-6);
}

bool infeasibilityHolds(const ConeFamilyList& fam, const Work& w, const Outcome& o, double tol, SdpPool* pool) {
    void* mark = poolMark(*pool);
    const double* y = o.y;
    bool ok = true;
    double obj = 0, size = 0;
    // Each family adds its share to obj and size. After one fails the rest are skipped and the
    // sums stay partial, which does no harm because ok is already false.
    for (const nt::ConeFamily* f : fam) ok = ok && f->certifyDual(w, o, tol, &obj, &size, pool);
    // savePoint stores y negated, hence the minus here and the plus on E'y below.
    obj -= dot(w.f, y, w.ne);
    // The objective -1 must stand above its own rounding: a certificate
    // scaled far up (Z = 1e16 I with <A0, Z> = -1 from the last digits) is none.
    size += norm2(w.f, w.ne) * norm2(y, w.ne);
    // For an objective of size 1, terms up to 1e12 are accepted; size = 1e16 gives 1e4 and fails.
    ok = ok && size * 1e-12 < 1;
    if (ok) {
        double* g = poolArray<double>(pool, w.N);
        nt::adjoint(fam, w, o, g, pool);
        // The factor 1.0 on g keeps the cones' part that adjoint left there, so g ends as the
        // whole dual residual.
        gemv('T', w.ne, w.N, 1.0, w.E, w.ne, y, 1.0, g);
        ok = std::fabs(obj + 1) <= 1e-6 && norm2(g, w.N) <= tol * std::fmax(1, w.normc);
    }
    poolReleaseTo(pool, mark);
    return ok;
}

bool unboundedHolds(const ConeFamilyList& fam, const Work& w, const double* x, double tol, SdpPool* pool) {
    void* mark = poolMark(*pool);
    const double t = tol * std::fmax(1, w.normA0);
    // The product of norms bounds the terms of c'x, so a huge x whose cost of -1 is left over from
    // cancellation is refused.
    bool ok = std::fabs(dot(w.c, x, w.N) + 1) <= 1e-6 && norm2(w.c, w.N) * norm2(x, w.N) * 1e-12 < 1;
    for (const nt::ConeFamily* f : fam) ok = ok && f->certifyDirection(w, x, t, pool);
    if (ok && w.ne > 0) {
        double* e = poolArray<double>(pool, w.ne);
        // A direction must satisfy E x = 0, so f plays no part here.
        gemv('N', w.ne, w.N, 1.0, w.E, w.ne, x, 0.0, e);
        ok = norm2(e, w.ne) <= t;
    }
    poolReleaseTo(pool, mark);
    return ok;
}

void finishResult(const SdpProblem& p, const Work& w, const SdpSettings& s, const Outcome& o, double seconds,
                  SdpResult* r) {
    r->status = o.status;
    std::snprintf(r->reason, sizeof r->reason, "%s", o.reason);
    r->primal = o.primal, r->dual = o.dual, r->gap = o.gap, r->relgap = o.relgap, r->pres = o.pres, r->dres = o.dres;
    r->iterations = o.iterations;
    r->time = seconds;
    r->kernelCalls = o.kernelCalls;
    // The iteration limit stays 'limit': more iterations may reach tol.
    if (o.status == sdpStalled) {
        const double rt = s.reducedTol;
        const double gt = s.gapTol > 0 ? s.gapTol : s.tol, pt = s.presTol > 0 ? s.presTol : s.tol,
                     dt = s.dresTol > 0 ? s.dresTol : s.tol;
        char missed[120] = {0};
        size_t at = 0;
        // Appends each missed figure at offset at, for example "relgap 3.0e-07, dres 2.0e-08".
        // Three entries stay below 60 characters, so neither missed nor the %.60s below cuts them.
        auto note = [&](const char* name, double v, double t) {
            if (v > t)
                at += static_cast<size_t>(
                    std::snprintf(missed + at, sizeof missed - at, "%s%s %.1e", at ? ", " : "", name, v));
        };
        note("relgap", o.relgap, gt);
        note("pres", o.pres, pt);
        note("dres", o.dres, dt);
        // One reduced tolerance covers all three figures, and a NaN fails the comparisons, leaving
        // the status stalled.
        if (o.relgap <= rt && o.pres <= rt && o.dres <= rt && std::isfinite(o.relgap)) {
            r->status = sdpInaccurate;
            std::snprintf(r->reason, sizeof r->reason, "tol missed (%.60s) at the best point, iteration %d; %.80s",
                          missed, o.bestIteration, o.reason);
        } else if (o.reason[0] != 0 && o.status == sdpStalled) {
            std::snprintf(r->reason, sizeof r->reason, "%.150s; best point of iteration %d", o.reason, o.bestIteration);
        }
    }
    if (r->x != nullptr) std::memcpy(r->x, o.x, sizeof(double) * w.N);
    if (r->Z != nullptr) {
        for (int b = 0; b < p.nLmi; ++b) {
            const int k = w.lmiBlock[b];
            // With an active reduction the copy has the order d0, not the working block's d; the 0
            // keeps blk from being indexed with a negative k.
            const int d = k >= 0 && w.blk[k].red.active ? w.blk[k].red.d0 : (k >= 0 ? w.blk[k].d : 0);
            if (k >= 0 && r->Z[b] != nullptr) std::memcpy(r->Z[b], o.Z[k], sizeof(double) * sq(d));
        }
        for (int t = 0; t < p.nFloor + p.nCeil; ++t) {
            // Working and caller offsets can differ: with w.nLmi = 2 and p.nLmi = 3, the first
            // floor block goes from o.Z[2] to r->Z[3].
            const int k = w.nLmi + t;
            if (r->Z[p.nLmi + t] != nullptr) std::memcpy(r->Z[p.nLmi + t], o.Z[k], sizeof(double) * sq(w.blk[k].d));
        }
    }
    if (r->z != nullptr && w.nlp > 0) std::memcpy(r->z, o.z, sizeof(double) * w.nlp);
    if (r->y != nullptr) {
        // Zeroed first, since a given row that no eRow entry names gets no multiplier below.
        for (int64_t k = 0; k < w.neGiven; ++k) r->y[k] = 0;
        for (int64_t k = 0; k < w.ne; ++k)
            if (w.eRow[k] >= 0) r->y[w.eRow[k]] = o.y[k];
    }
    if (r->zlo != nullptr)
        for (int64_t v = 0; v < w.nScalar; ++v) r->zlo[v] = 0;
    if (r->zup != nullptr)
        for (int64_t v = 0; v < w.nScalar; ++v) r->zup[v] = 0;
    for (int64_t i = 0; i < w.nLo; ++i)
        if (r->zlo != nullptr) r->zlo[w.iLo[i]] = o.z[w.nlp + i];
    // o.z holds the rows, then lower bounds, then upper bounds: with nlp = 4 and nLo = 2, the
    // first upper multiplier is o.z[6].
    for (int64_t i = 0; i < w.nUp; ++i)
        if (r->zup != nullptr) r->zup[w.iUp[i]] = o.z[w.nlp + w.nLo + i];
}
