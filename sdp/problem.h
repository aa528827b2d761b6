// The semidefinite program that the solver takes, as plain caller-owned
// arrays: the same description that ox_compile, ox_sdpa and ox_read_sdpa
// make as an Octave struct (see ox_sdp's help), here without any host type.
//
//   minimise c'x  subject to
//     A_b(x) = constTerm_b + terms_b(x) >= 0     every LMI block b (oxcore terms)
//     Lsym + i Lskew' <= X + iY   (floor),  X + iY <= Usym + i Uskew'  (ceil)
//     h + G x >= 0                               LP rows
//     E x = f                                    equalities
//     lo < x_v < up                              scalar-variable bounds (+-Inf: none)
//
// x is the packed variable vector of the block layout (common/layout.h):
// symmetric blocks, skew blocks, rectangular blocks, then scalar variables.
// Every array is column-major; counts are doubles holding whole numbers, as
// oxcore takes them. Nothing here is owned by the solver; sdpCheck
// (check.h) checks every field before the solver reads anything.
#pragma once
#include <cstdint>

using SdpIndex = int64_t;

// A sparse matrix in compressed columns: colStart has cols + 1 entries,
// rowIndex and value colStart[cols] each (rows from 0, increasing within a
// column). A matrix with cols = 0 or colStart = null is empty.
struct SdpSparse {
    int64_t rows = 0, cols = 0;
    const SdpIndex* colStart = nullptr;
    const SdpIndex* rowIndex = nullptr;
    const double* value = nullptr;
};

// The shape of an input array as the caller holds it, for sdpCheck to
// compare with what the layout and the counts need (a host gateway may fill
// it from the host array). held = false (the default, and all-zero bytes):
// the shape this header prescribes, nothing to compare.
struct SdpShape {
    int64_t rows = 0, cols = 0;
    bool held = false;
};

// One LMI block, its terms in oxcore's factor form over the whole layout
// (the oxcore inputs of the same names; a null table or factor is all-zero
// counts or 0 x d). Factor matrices have d columns and their row count as
// column stride; scalar columns have d rows (stride scalarPlusLd >= d).
struct SdpLmi {
    int d = 0;
    const double* constTerm = nullptr;  // d x d, symmetric
    const double* symCounts = nullptr;  // nSym x 3: plus, minus, pair terms per block
    const double* symPlusFactors = nullptr;
    const double* symMinusFactors = nullptr;
    const double* symPairLeft = nullptr;
    const double* symPairRight = nullptr;
    int64_t symPlusRows = 0, symMinusRows = 0, symPairRows = 0;
    const double* skewCounts = nullptr;  // nSkew
    const double* skewPairLeft = nullptr;
    const double* skewPairRight = nullptr;
    int64_t skewPairRows = 0;
    const double* rectCounts = nullptr;  // nRect
    const double* rectPairLeft = nullptr;
    const double* rectPairRight = nullptr;
    int64_t rectLeftRows = 0, rectRightRows = 0;
    const double* scalarCounts = nullptr;  // nScalar x 2: added, subtracted columns
    const double* scalarPlusColumns = nullptr;
    const double* scalarMinusColumns = nullptr;
    int64_t scalarPlusCols = 0, scalarMinusCols = 0;
    int64_t scalarPlusLd = 0, scalarMinusLd = 0;
    // Optional: vec(dA/dx_i) in column i (d^2 x N). When given it must agree
    // with the factors; the solver forms it where it is missing. Given means
    // rows or cols not 0 (a d^2 x N At with colStart null is all zeros).
    SdpSparse At;
    // Shapes as held (see SdpShape): constTerm, the four count tables (a
    // table held empty may be null), and the factor matrices symPlus,
    // symMinus, symPairLeft, symPairRight, skewPairLeft, skewPairRight,
    // rectPairLeft, rectPairRight (their columns are compared with d).
    SdpShape constTermShape, symCountsShape, skewCountsShape, rectCountsShape, scalarCountsShape;
    SdpShape factorShape[8];
};

// A Hermitian bound X + iY >= Lsym + i Lskew' (floor) or <= Usym + i Uskew'
// (ceil) on the pair (symmetric block symIndex, skew block skewIndex) of the
// same order n, both from 0. Its block of order 2n is [Qs, Qk; -Qk, Qs] with
// Qs = X - Lsym, Qk = Y' - Lskew (floor) or Qs = Usym - X, Qk = Uskew - Y'
// (ceil). boundSym (upper triangle read) and boundSkew (strict upper
// triangle read) are n x n at least, column stride ld >= n.
struct SdpHermBound {
    int symIndex = 0, skewIndex = 0, n = 0;
    const double* boundSym = nullptr;
    const double* boundSkew = nullptr;
    int64_t ld = 0;
    SdpShape symShape, skewShape;  // boundSym, boundSkew as held (rows: ld)
};

struct SdpProblem {
    // The layout vector of the modules: nSym, nSkew, nRect, nScalar, then
    // the orders, row and column counts (4 + nSym + nSkew + 2 nRect entries).
    const double* layout = nullptr;
    int64_t layoutLength = 0;
    const double* c = nullptr;  // N
    const SdpLmi* lmi = nullptr;
    int nLmi = 0;
    SdpSparse G;                 // nl x N
    const double* h = nullptr;   // nl
    SdpSparse E;                 // ne x N
    const double* f = nullptr;   // ne
    const double* lo = nullptr;  // nScalar or null (no lower bounds)
    const double* up = nullptr;  // nScalar or null
    const SdpHermBound* floors = nullptr;
    int nFloor = 0;
    const SdpHermBound* ceils = nullptr;
    int nCeil = 0;
    // Shapes as held (see SdpShape): c N x 1, h nl x 1; f ne, lo and up
    // nScalar entries in any shape (held empty: none, with a null pointer).
    SdpShape cShape, hShape, fShape, loShape, upShape;
};
