// What the NT iterations ask of a cone family, as one table of functions per
// family: matrix blocks (LMI blocks and Hermitian bounds, cone_blocks.cpp,
// on the functions of cone_lmi.cpp) and LP rows with the scalar bounds as
// rows (cone_rows.cpp, on cone_lp.cpp). The iteration visits the families
// of a ConeFamilyList in order (kConeFamilies by default) and knows none of
// their arrays: each family keeps its part of the point (slack, dual and
// their scaling), of the measures and of the Newton system in a state it
// allocates itself from the pool (create), and its part of a direction in
// an object of its own (newDir). A new cone is one file with its table and
// one entry in kConeFamilies; its data come from Work and its dual goes
// into the Outcome (docs/solver.md, "The cone families").
//
// Lifetimes: the state lives for the solve. What linearise forms (the
// scaled terms of the Newton system) and what schur forms for its product
// may come from the pool inside the iteration and are read only until the
// directions of that iteration are formed; the start's arrays (start) only
// until startShift.
#pragma once
#include <cstdint>

#include "sdp/nt.h"
#include "sdp/warm_start.h"

namespace nt {

// Sums over the cones at a point: <A0, Z> + <h, z>, <S, Z> + <s, z>, the
// squared norm of the primal residual and of A(x) - S.
struct ConeSums {
    double hz, sz, nrp2, nlin2;
};

// A warm start's measures of a point: the squared norm of the primal
// residual A0 + A(x) - S, <S, Z> and the duals' adjoint g (N entries).
struct WarmSums {
    double pres2, sz;
    double* g;
};

struct ConeFamily {
    // The family's state for one solve, from C.pool.
    void* (*create)(const Ctx& C);
    // The family's share of the barrier's degree (blocks: their orders;
    // rows: their count).
    int64_t (*degree)(const Work& w);
    // Start: the family's slack A0 + A(x) and dual A(wv) at the
    // least-squares points x and wv, their least eigenvalues folded into *lo
    // and *loZ; then startShift moves them by sh and shZ along I into the
    // interior and forms the scaling (false when that fails).
    // identityStart: slack and dual I.
    void (*start)(const Ctx& C, void* st, const double* x, const double* wv, double* lo, double* loZ);
    bool (*startShift)(const Ctx& C, void* st, double sh, double shZ);
    void (*identityStart)(const Ctx& C, void* st);
    // Residuals at pt: the slack and dual of the family's point, its primal
    // residual tau A0 + A(x) - S (kept for linearise), A'(Z) added to AZ and
    // the family's terms added to *sums.
    void (*residuals)(const Ctx& C, void* st, const Point& pt, double* AZ, ConeSums* sums);
    // The family's scaling terms that the Schur matrix needs from its point
    // (rows: v = sqrt(s ./ z), the weights z ./ s and sqrt(s .* z); the
    // matrix blocks' scaling is kept by scale and startShift).
    void (*prepare)(const Ctx& C, void* st);
    // Schur contribution: adds the family's part of M (identity: the
    // identity scaling) into C.ls->M; *first: nothing has been added to M
    // yet (cleared when the family adds anything). Also forms what
    // schurProduct needs for the same scaling.
    void (*schur)(const Ctx& C, void* st, bool identity, bool* first, int64_t* calls);
    // out += the family's part of M u from its own data (the refinement's
    // product).
    void (*schurProduct)(const Ctx& C, const void* st, bool identity, const double* u, double* out);
    // The Newton system's scaled constant terms and primal residuals, after
    // the Schur matrix.
    void (*linearise)(const Ctx& C, void* st);
    // The tau column: a0 += A'(V^-1 A0 V^-1) (rows: G'(h ./ v.^2)), and g1
    // -= |V^-1/2 (A0 + A(u1x)) V^-1/2|^2.
    void (*tauAdjoint)(const Ctx& C, const void* st, double* a0);
    void (*tauTerm)(const Ctx& C, const void* st, const double* u1x, double* g1);
    // The reduced system's right-hand side for rhs: r1 += the adjoint of the
    // family's scaled targets, and its gap-row term subtracted from *r3.
    void (*reducedRhs)(const Ctx& C, const void* st, const Rhs& rhs, double* r1, double* r3);
    // The family's rows of the QR system's right-hand side, from wv + *at.
    void (*stackRhs)(const Ctx& C, const void* st, const Rhs& rhs, double* wv, int64_t* at);
    // The QR path's stacked coefficients: qrRows is the family's count of
    // rows of B (blocks: d^2 each; rows: one each), stackRows writes them
    // and their entries of b0 from row *at on and moves *at past them (B
    // rows x columns of C.pos, column-major).
    int64_t (*qrRows)(const Work& w);
    void (*stackRows)(const Ctx& C, const void* st, int64_t rows, double* B, double* b0, int64_t* at);
    // The family's part of a direction (pool memory, from the caller's
    // mark); correction: a direction only for zero right-hand sides (a
    // refinement's), whose dual step is minus its slack step.
    void* (*newDir)(const Ctx& C, bool correction);
    // The slack and dual steps of d (its part dp) from dx and dtau for rhs,
    // the family's terms subtracted from *dk (the gap row).
    void (*slackSteps)(const Ctx& C, const void* st, const Rhs& rhs, const Dir& d, void* dp, double* dk);
    // The dual step of dp (plus ep when not null) unscaled: its adjoint added
    // to g; returns its objective term <A0, dZ> or <h, dz> (the Newton
    // residual's gap row).
    double (*dualStep)(const Ctx& C, const void* st, const void* dp, const void* ep, double* g);
    // dp += ep.
    void (*addDir)(const Ctx& C, void* dp, const void* ep);
    // Centring terms: the predictor's targets (-lam), then the corrector's,
    // with sigma mu and the second-order term of the predictor's part dp.
    void (*predictorTargets)(const Ctx& C, void* st);
    void (*correctorTargets)(const Ctx& C, void* st, const void* dp, double sigma, double mu);
    // Step length: the largest alpha that keeps the family's slack and dual
    // along dp inside the cone (Inf when nothing bounds it).
    double (*maxStep)(const Ctx& C, const void* st, const void* dp);
    // The step: save gives what restore needs to put the family's point back
    // (pool memory; may be null), scale moves the point and its scaling
    // `step` along dp and returns false, the point as in `kept`, when that
    // point is not inside.
    const void* (*save)(const Ctx& C, const void* st);
    bool (*scale)(const Ctx& C, void* st, const void* dp, double step, const void* kept);
    void (*restore)(const Ctx& C, void* st, const void* kept);
    // The dual of the last residuals for the result: the family's Z or z
    // times scale into o; clearDual sets it to 0 (the result of an
    // unbounded direction).
    void (*dual)(const Ctx& C, const void* st, double scale, Outcome* o);
    void (*clearDual)(const Work& w, Outcome* o);
    // Allocates the family's arrays of an Outcome (zero) from the pool.
    void (*allocDual)(const Work& w, Outcome* o, SdpPool* pool);
    // g += the family's A'(o.Z) or G'o.z, on the working data;
    // constAdjoint: g += A'(A0) or G'h (the start's right-hand side).
    void (*adjointAdd)(const Work& w, const Outcome& o, double* g, SdpPool* pool);
    void (*constAdjoint)(const Work& w, double* g, SdpPool* pool);
    // An infeasibility certificate's part in the family, on the working
    // data: false when its Z or z leaves the cone by more than tol (blocks:
    // tol max(1, |Z_b|)); else adds <A0, Z> or <h, z> to *obj and
    // |A0_b| |Z_b| or |h| |z| to *size (the objective's rounding scale).
    bool (*certifyDual)(const Work& w, const Outcome& o, double tol, double* obj, double* size, SdpPool* pool);
    // |A(u)|^2 over the family (blocks: sum of |A_b(u)|_F^2; rows: |G u|^2),
    // the test of a dependence among the coefficients at the start.
    double (*linearNorm2)(const Work& w, const double* u, SdpPool* pool);
    // An unbounded direction's part: whether the family's A(x) (blocks:
    // least eigenvalue of each A_b(x); rows: G x) stays above -t.
    bool (*certifyDirection)(const Work& w, const double* x, double t, SdpPool* pool);
    // Warm start (warm_point.cpp), after startShift; null in a family that
    // takes none (the solve then starts cold). warmPoint forms the family's
    // part of the caller's point, its slack from xw and its dual from
    // start, each pulled into the cone (a part not given is the family's
    // own), and the combination lambda caller + (1 - lambda) own; adds the
    // measures of its own point (at xc) to *cold and of the combination (at
    // xm) to *warm. Returns both pairs (pool memory), null where the
    // caller's slack or dual is not finite (LAPACK is given no Inf).
    // warmKeep makes the combination (warm) or the family's own point
    // (!warm) its point, with its scaling; false where the combination has
    // no scaling.
    void* (*warmPoint)(const Ctx& C, void* st, const SdpStart& start, const double* xw, const double* xc,
                       const double* xm, double lambda, WarmSums* cold, WarmSums* warm);
    bool (*warmKeep)(const Ctx& C, void* st, const void* pairs, bool warm);
};

extern const ConeFamily kMatrixBlocks;
extern const ConeFamily kLpRows;

// The families in the order the iteration visits them (the matrix blocks
// first: the first block over every row of M writes M itself).
inline const ConeFamily* const kConeFamilies[] = {&kMatrixBlocks, &kLpRows};

}  // namespace nt
