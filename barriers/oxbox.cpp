// oxbox: bound barriers of the scalar variables, added onto a caller's gradient
// and Hessian; also returns the slacks, their reciprocals and a status value.
#include <cstring>

#include "barriers/box.h"
#include "common/layout.h"
#include "gateway/checks.h"
#include "gateway/export.h"
#include "gateway/inputs.h"
#include "gateway/outputs.h"

// Finishes every check before the first allocation, then lets boxBarrier add in place onto copies
// of grad and hess, which leaves the caller's arrays unchanged.
OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const char* mod = "oxbox";
    const char* names[6] = {"layout", "x", "lo", "up", "grad", "hess"};

    requireInputCount(nrhs, 6, mod, "Expecting 6 input arguments.");
    requireOutputCount(nlhs, 5, mod);
    // Every input is read through its view from here on (gateway/inputs.h).
    InputView in[6];
    viewInputs(6, prhs, in);
    for (int k = 0; k < 6; ++k) requireRealDouble(in[k], mod, k, names[k]);

    BlockLayout layout;
    readLayout(in[0], mod, &layout);
    const int nScalar = layout.nScalar;
    const int64_t u = scalarStart(layout);  // first scalar variable

    // x is the whole packed vector and is read from position u on, whereas lo and up hold scalar
    // entries only and are read from 0.
    requireMinNumel(in[1], u + nScalar, mod, 1, names[1], "the blocks and scalar variables (u + nScalar)");
    requireMinNumel(in[2], nScalar, mod, 2, names[2], "the scalar variables (nScalar)");
    requireMinNumel(in[3], nScalar, mod, 3, names[3], "the scalar variables (nScalar)");
    const int64_t M = in[5].rows;
    if (in[5].cols != M)
        failInput(mod, errBadSize, "input 5 (hess) is %lld x %lld; it must be square.", static_cast<long long>(M),
                  static_cast<long long>(in[5].cols));
    requireMinNumel(in[4], M, mod, 4, names[4], "the M rows of input 5 (hess)");
    // With u = 6 and nScalar = 4 the kernel writes positions 6 to 9, so M must be at least 10.
    if (u + nScalar > M)
        failInput(mod, errBadSize, "input 5 (hess) has %lld rows; the scalar variables end at position %lld.",
                  static_cast<long long>(M), static_cast<long long>(u + nScalar));

    // All checks done: allocate and compute.
    const size_t Ms = static_cast<size_t>(M), n2 = 2 * static_cast<size_t>(nScalar);
    mxArray* out[5];
    out[2] = mxCreateDoubleMatrix(Ms, Ms, mxREAL);
    out[1] = mxCreateDoubleMatrix(Ms, 1, mxREAL);
    // With M = 0 there is nothing to copy, and memcpy is not handed the data pointers of empty
    // arrays.
    if (M > 0) {
        std::memcpy(mxGetPr(out[1]), realData(in[4]), Ms * sizeof(double));
        std::memcpy(mxGetPr(out[2]), realData(in[5]), Ms * Ms * sizeof(double));
    }
    // Created as zero, and boxBarrier sets it to 1 only inside its loop, so a layout without
    // scalars returns 0.
    out[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    out[3] = mxCreateDoubleMatrix(n2, 1, mxREAL);
    out[4] = mxCreateDoubleMatrix(n2, 1, mxREAL);

    // Only x is shifted by u here; grad and hess go in unshifted because the kernel adds u itself.
    boxBarrier(realData(in[1]) + u, realData(in[2]), realData(in[3]), nScalar, u, mxGetPr(out[1]), mxGetPr(out[2]), M,
               mxGetPr(out[3]), mxGetPr(out[4]), mxGetPr(out[0]));

    handOutputs(nlhs, plhs, out, 5);
}
