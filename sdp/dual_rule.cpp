// The rule by which method auto starts with dual scaling, on features of
// the working data known before the first iteration. Measured on SDPLIB
// (docs/solver.md, "Dual scaling"): dual scaling was right and faster than
// NT where every coefficient matrix has rank at most about 2 (max-cut,
// gpp, theta: 1 to 2.5 factor columns per variable) and the Schur matrix
// is not much larger than the blocks (theta2, 498 variables on a block of
// 100, took 23 iterations at NT's cost each against NT's 12); it stalled
// or went slower on the rest (truss, control, hinf, qap, arch: 3.5 to 30
// columns per variable). Equalities, free variables, Hermitian bounds and
// matrix variables were not measured: NT. Below a block of order 50 no gain
// was measured (truss1 0.0016 s against 0.0021 s): NT, which needs fewer
// iterations.
#include <cstdint>

#include "sdp/dual_scaling.h"

bool dualScalingChosen(const Work& w) {
    if (w.nCone == 0 || w.ne > 0 || w.nFree > 0 || w.nb > w.nLmi) return false;
    double columns = 0, order = static_cast<double>(w.nl);
    int largest = 0;
    for (int b = 0; b < w.nLmi; ++b) {
        const Block& B = w.blk[b];
        const BlockLayout& L = B.core.L;
        if (L.nSym + L.nSkew + L.nRect > 0) return false;
        columns += B.core.T.scalarPlusTotal + B.core.T.scalarMinusTotal;
        order += B.d;
        if (B.d > largest) largest = B.d;
    }
    const double n = static_cast<double>(w.nCone);
    return largest >= 50 && columns <= 3 * n && n <= 3 * order;
}
