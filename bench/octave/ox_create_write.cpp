// ox_create_write: the floor of a module's call inside Octave. Creates an
// N x N double array with mxCreateDoubleMatrix, writes every entry once (as a
// module writes its Hessian) and returns it.
//
//   H = ox_create_write(N)
#include <cstddef>

#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 1 || !mxIsDouble(prhs[0]) || mxGetNumberOfElements(prhs[0]) != 1 || mxGetPr(prhs[0])[0] < 0)
        mexErrMsgIdAndTxt("ox_create_write:badInput", "Expecting one non-negative scalar N.");
    if (nlhs > 1) mexErrMsgIdAndTxt("ox_create_write:nargout", "One output at most.");
    const size_t N = static_cast<size_t>(mxGetPr(prhs[0])[0]);
    plhs[0] = mxCreateDoubleMatrix(N, N, mxREAL);
    double* p = mxGetPr(plhs[0]);
    for (size_t k = 0; k < N * N; ++k) p[k] = 1.0;
}
