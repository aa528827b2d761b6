// What the NT iterations ask of a cone family, as one table of functions per
// family: matrix blocks (LMI blocks and Hermitian bounds, cone_blocks.cpp,
// on the functions of cone_lmi.cpp) and LP rows with the scalar bounds as
// rows (cone_rows.cpp, on cone_lp.cpp). The iteration visits the families
// of kConeFamilies in order; a family reads and writes its own part of the
// shared arrays (the matrix blocks one d x d array per block, the rows one
// entry per row). A new cone is a file with its table, its arrays beside
// those in nt.h, and an entry in kConeFamilies (docs/solver.md lists the
// other places a new cone still touches).
#pragma once
#include <cstdint>

#include "sdp/nt.h"

namespace nt {

// Sums over the cones at a point: <A0, Z> + <h, z>, <S, Z> + <s, z>, the
// squared norm of the primal residual and of A(x) - S.
struct ConeSums {
    double hz, sz, nrp2, nlin2;
};

struct ConeFamily {
    // Start: the family's slack A0 + A(x) and dual A(wv) at the least-squares
    // points x and wv (rows: into s and z; blocks: arrays of their own, kept
    // in *keep), their least eigenvalues folded into *lo and *loZ; then
    // startShift moves them by sh and shZ along I into the interior and
    // forms the scaling (false when that fails). identityStart: s = z = I.
    void (*start)(const Ctx& C, const double* x, const double* wv, double* s, double* z, double* lo, double* loZ,
                  const void** keep);
    bool (*startShift)(Ctx* C, double sh, double shZ, double* s, double* z, const void* keep);
    void (*identityStart)(Ctx* C, double* s, double* z);
    // Residuals: the slack and dual of the point and the primal residual
    // (rp = tau A0 + A(x) - S) into m, and the family's terms added to *sums.
    void (*residuals)(const Ctx& C, const Point& pt, Measures* m, ConeSums* sums);
    // Schur contribution: adds the family's part of M (scaling sc and row
    // weights wl; null: the identity) into C->ls->M; *first: nothing has
    // been added to M yet (cleared when the family adds anything).
    void (*schur)(Ctx* C, const Scaling* sc, const double* wl, bool* first, int64_t* calls);
    // out += the family's part of M u from its own data (the refinement's
    // product; P.sc null: the identity scaling).
    void (*schurProduct)(const ProductData& P, const double* u, double* out);
    // The rows' scaling at pt before the Schur matrix: v = sqrt(s ./ z), the
    // weights wl = z ./ s and lam = sqrt(s .* z) (the matrix blocks' scaling
    // is their Scaling, formed by scale and startShift).
    void (*rowScaling)(const Ctx& C, const Point& pt, double* v, double* wl, double* lam);
    // The Newton system's scaled terms, after the scaling's Schur matrix:
    // the scaled constant terms and primal residuals into lin (blocks: A0s,
    // rps; rows: hs), V^-1 A0 V^-1 into A0v and h ./ v.^2 into hv.
    void (*linearise)(const Ctx& C, const Measures& m, Lin* lin, double** A0v, double* hv);
    // The tau column's g1: subtracts the family's |V^-1/2 (A0 + A(u1x)) V^-1/2|^2.
    void (*tauTerm)(const Ctx& C, const Lin& lin, const double* u1x, double* g1);
    // The reduced system's right-hand side for rhs: the family's scaled
    // targets into Tv (blocks) or tlv (rows) for the adjoint, and its part
    // subtracted from *r3 (the gap row).
    void (*reducedRhs)(const Ctx& C, const Lin& lin, const Rhs& rhs, double** Tv, double* tlv, double* r3);
    // The family's rows of the QR system's right-hand side, from wv + *at.
    void (*stackRhs)(const Ctx& C, const Lin& lin, const Rhs& rhs, double* wv, int64_t* at);
    // The QR path's stacked coefficients: qrRows is the family's count of
    // rows of B (blocks: d^2 each; rows: one each), stackRows writes them
    // and their entries of b0 from row *at on and moves *at past them (B
    // rows x columns of pos, column-major; sc and v the scalings).
    int64_t (*qrRows)(const Work& w);
    void (*stackRows)(const Work& w, const Scaling* sc, const double* v, const int64_t* pos, int64_t rows, double* B,
                      double* b0, int64_t* at, SdpPool* pool);
    // The slack and dual steps of a direction from dx and dtau (dS_b, dZ_b
    // or ds, dz), the family's terms subtracted from *dk (the gap row).
    void (*slackSteps)(const Ctx& C, const Lin& lin, const Rhs& rhs, Dir* d, double* dk);
    // The dual step unscaled (into dZ or dz) and its objective term
    // <A0, dZ> or <h, dz> (the Newton residual's gap row).
    double (*dualStep)(const Ctx& C, const Lin& lin, const Dir& d, double** dZ, double* dz);
    // Adjoint: g += the family's A'(Z) or G'z.
    void (*adjointAdd)(const Work& w, double* const* Z, const double* z, double* g, SdpPool* pool);
    // Centring terms: the predictor's targets (-lam) into T and t.
    void (*predictorTargets)(const Ctx& C, const double* lamLP, double** T, double* t);
    // The corrector's targets, with sigma mu and the second-order term of
    // the predictor's direction dA.
    void (*correctorTargets)(const Ctx& C, const double* lamLP, const Dir& dA, double sigma, double mu, double** T,
                             double* t);
    // Step length: the largest alpha that keeps the family's slack and dual
    // along d inside the cone (Inf when nothing bounds it).
    double (*maxStep)(const Ctx& C, const Dir& d, const double* lamLP);
    // Scaling update: save gives a copy of the family's scaling (pool
    // memory; may be null), scale moves the scaling to the point at `step`
    // along d and returns false, the scaling as in `kept`, when that point is
    // not inside; restore puts a copy back. move updates the family's part
    // of the point once the step is taken (rows: s and z).
    const void* (*save)(const Ctx& C);
    bool (*scale)(Ctx* C, const Dir& d, double step, const void* kept);
    void (*restore)(Ctx* C, const void* kept);
    void (*move)(const Ctx& C, Point* pt, const Dir& d, const double* v, double step);
    // The dual for the result: the family's Z or z times scale into o;
    // clearDual sets it to 0 (the result of an unbounded direction).
    void (*dual)(const Work& w, double* const* Z, const double* z, double scale, Outcome* o);
    void (*clearDual)(const Work& w, Outcome* o);
    // An infeasibility certificate's part in the family, on the working
    // data: false when its Z or z leaves the cone by more than tol (blocks:
    // tol max(1, |Z_b|)); else adds <A0, Z> or <h, z> to *obj and
    // |A0_b| |Z_b| or |h| |z| to *size (the objective's rounding scale).
    bool (*certifyDual)(const Work& w, double* const* Z, const double* z, double tol, double* obj, double* size,
                        SdpPool* pool);
    // |A(u)|^2 over the family (blocks: sum of |A_b(u)|_F^2; rows: |G u|^2),
    // the test of a dependence among the coefficients at the start.
    double (*linearNorm2)(const Work& w, const double* u, SdpPool* pool);
    // An unbounded direction's part: whether the family's A(x) (blocks:
    // least eigenvalue of each A_b(x); rows: G x) stays above -t.
    bool (*certifyDirection)(const Work& w, const double* x, double t, SdpPool* pool);
};

extern const ConeFamily kMatrixBlocks;
extern const ConeFamily kLpRows;

// The families in the order the iteration visits them (the matrix blocks
// first: the first block over every row of M writes M itself).
inline const ConeFamily* const kConeFamilies[] = {&kMatrixBlocks, &kLpRows};

}  // namespace nt
