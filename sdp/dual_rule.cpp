// The rule by which method auto starts with dual scaling, on features of
// the working data known before the first iteration. Measured on SDPLIB
// (docs/solver.md, "Dual scaling" and "The method rule"): dual scaling was
// right and faster than NT
// - where every coefficient matrix has rank at most about 2 (max-cut, gpp,
//   theta: 1 to 2.5 factor columns per variable), the largest block has
//   order 50 or more, and either the Schur matrix is not much larger than
//   the blocks or the coefficients have at most 4 entries each on average
//   (theta2, 498 variables on a block of 100, two entries each: its Schur
//   matrix from At's entries, 22 iterations in 0.57 of NT's instructions;
//   from the columns it took 22 iterations at about NT's cost each against
//   NT's 12);
// - where the cone is many small blocks (truss: 7 to 34 blocks of order 1
//   to 5; 1.9 to 3.3 times faster than NT).
// It stalled or went slower on the rest (control, hinf, qap5, arch0: two or
// three blocks, or one of high-rank data; 3.5 to 30 columns per variable).
// Equalities, free variables, Hermitian bounds and matrix variables were not
// measured: NT.
#include <cstdint>

#include "sdp/dual_scaling.h"

bool dualScalingChosen(const Work& w) {
    if (w.nCone == 0 || w.ne > 0 || w.nFree > 0 || w.nb > w.nLmi) return false;
    double columns = 0, order = static_cast<double>(w.nl), entries = 0;
    int largest = 0;
    for (int b = 0; b < w.nLmi; ++b) {
        const Block& B = w.blk[b];
        const BlockLayout& L = B.core.L;
        if (L.nSym + L.nSkew + L.nRect > 0) return false;
        columns += B.core.T.scalarPlusTotal + B.core.T.scalarMinusTotal;
        order += B.d;
        if (B.d > largest) largest = B.d;
        entries += static_cast<double>(B.At.start[B.nv]);
    }
    const double n = static_cast<double>(w.nCone);
    if (w.nLmi >= 7 && largest <= 5) return true;  // many small blocks
    return largest >= 50 && columns <= 3 * n && (n <= 3 * order || entries <= 4 * n);
}
