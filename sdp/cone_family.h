// What the NT iterations ask of a cone family, as one table of functions per
// family: matrix blocks (LMI blocks and Hermitian bounds, cone_blocks.cpp,
// on the functions of cone_lmi.cpp) and LP rows with the scalar bounds as
// rows (cone_rows.cpp, on cone_lp.cpp). The iteration visits the families
// of kConeFamilies in order; a family reads and writes its own part of the
// shared arrays (the matrix blocks one d x d array per block, the rows one
// entry per row). A new cone is a file with its table, its arrays beside
// those in nt.h, and an entry in kConeFamilies.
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
    // Residuals: the slack and dual of the point and the primal residual
    // (rp = tau A0 + A(x) - S) into m, and the family's terms added to *sums.
    void (*residuals)(const Ctx& C, const Point& pt, Measures* m, ConeSums* sums);
    // Schur contribution: adds the family's part of M (scaling sc and row
    // weights wl; null: the identity) into C->ls->M; *first: nothing has
    // been added to M yet (cleared when the family adds anything).
    void (*schur)(Ctx* C, const Scaling* sc, const double* wl, bool* first, int64_t* calls);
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
    // not inside; restore puts a copy back. move updates the rows' s and z
    // once the step is taken.
    const void* (*save)(const Ctx& C);
    bool (*scale)(Ctx* C, const Dir& d, double step, const void* kept);
    void (*restore)(Ctx* C, const void* kept);
    void (*move)(const Ctx& C, Point* pt, const Dir& d, const double* v, double step);
    // The dual for the result: the family's Z or z times scale into o.
    void (*dual)(const Work& w, double* const* Z, const double* z, double scale, Outcome* o);
};

extern const ConeFamily kMatrixBlocks;
extern const ConeFamily kLpRows;

// The families in the order the iteration visits them (the matrix blocks
// first: the first block over every row of M writes M itself).
inline const ConeFamily* const kConeFamilies[] = {&kMatrixBlocks, &kLpRows};

}  // namespace nt
