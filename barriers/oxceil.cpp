// oxceil: barrier -log det Q of a symmetric and skew block pair below an upper
// bound, Q = [[Usym - X, Uskew - Y'], [-(Uskew - Y'), Usym - X]].
#include "barriers/ox_matrix_bound.h"
#include "gateway/export.h"

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    matrixBoundCall(nlhs, plhs, nrhs, prhs, upperBound);
}
