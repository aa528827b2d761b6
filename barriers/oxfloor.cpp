// oxfloor: barrier -log det Q of a symmetric and skew block pair above a lower
// bound, Q = [[X - Lsym, Y' - Lskew], [-(Y' - Lskew), X - Lsym]].
#include "barriers/ox_matrix_bound.h"
#include "gateway/export.h"

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    matrixBoundCall(nlhs, plhs, nrhs, prhs, lowerBound);
}
