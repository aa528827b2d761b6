// The shared gateway of oxfloor and oxceil: check, read, make outputs, the
// host's inverse of Q, the kernels, hand outputs back.
#include "barriers/ox_matrix_bound.h"

#include <cstring>

#include "common/layout.h"
#include "common/mirror.h"
#include "gateway/checks.h"
#include "gateway/errors.h"
#include "gateway/outputs.h"

void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side) {
    const bool lower = side == lowerBound;
    const char* mod = lower ? "oxfloor" : "oxceil";
    const char* names[8] = {
        "layout", "x", "symIndex", "skewIndex", lower ? "Lsym" : "Usym", lower ? "Lskew" : "Uskew", "grad", "hess"};

    requireInputCount(nrhs, 8, mod, "Expecting 8 input arguments.");
    requireOutputCount(nlhs, 4, mod);
    for (int k = 0; k < 8; ++k) requireRealDouble(prhs[k], mod, k, names[k]);

    BlockLayout layout;
    readLayout(prhs[0], mod, &layout);

    if (ox::numel(prhs[2]) < 1)
        failInput(mod, errBadSize, "input 2 (symIndex) is empty; entry 0 must number the symmetric block.");
    if (ox::numel(prhs[3]) < 1)
        failInput(mod, errBadSize, "input 3 (skewIndex) is empty; entry 0 must number the skew block.");
    const int symIndex = requireCount(mxGetPr(prhs[2])[0], 1, layout.nSym, mod, 2, names[2], "entry 0");
    const int skewIndex = requireCount(mxGetPr(prhs[3])[0], 1, layout.nSkew, mod, 3, names[3], "entry 0");

    const int n = truncateCount(layout.sizes[symIndex - 1]);
    const int m = truncateCount(layout.sizes[layout.nSym + skewIndex - 1]);
    if (n != m) {
        // Everything after this point presumes blocks of one order. oxceil
        // prints this line before the error on purpose: callers look for it.
        if (!lower) mexPrintf("%s", kDimensionsConsoleLine);
        char id[32];
        errorId(id, sizeof id, mod, errDimensions);
        mexErrMsgIdAndTxt(id, "%s", kDimensionsText);
    }

    const int64_t L = ox::rows(prhs[4]);
    if (L < n)
        failInput(mod, errBadSize, "input 4 (%s) has %lld rows; the block order needs at least %d.", names[4],
                  static_cast<long long>(L), n);
    if (ox::cols(prhs[4]) < n)
        failInput(mod, errBadSize, "input 4 (%s) has %lld columns; the block order needs at least %d.", names[4],
                  static_cast<long long>(ox::cols(prhs[4])), n);
    if (ox::rows(prhs[5]) != L)
        failInput(mod, errBadSize, "input 5 (%s) has %lld rows; it is read with the row count of input 4 (%s), %lld.",
                  names[5], static_cast<long long>(ox::rows(prhs[5])), names[4], static_cast<long long>(L));
    if (ox::cols(prhs[5]) < n)
        failInput(mod, errBadSize, "input 5 (%s) has %lld columns; the block order needs at least %d.", names[5],
                  static_cast<long long>(ox::cols(prhs[5])), n);

    requireMinNumel(prhs[1], layout.N, mod, 1, names[1], "the layout's packed variables (N)");

    const int64_t M = ox::rows(prhs[7]);
    if (ox::cols(prhs[7]) != M)
        failInput(mod, errBadSize, "input 7 (%s) is %lld x %lld; it must be square.", names[7],
                  static_cast<long long>(M), static_cast<long long>(ox::cols(prhs[7])));
    requireMinNumel(prhs[6], M, mod, 6, names[6], "the M rows of input 7 (hess)");

    const int64_t offX = symBlockStart(layout, symIndex - 1);
    const int64_t offY = skewBlockStart(layout, skewIndex - 1);
    const int64_t endX = offX + static_cast<int64_t>(n) * (n + 1) / 2;
    const int64_t endY = offY + static_cast<int64_t>(n) * (n - 1) / 2;
    if (endX > M)
        failInput(mod, errBadSize, "input 7 (%s) has %lld rows; symmetric block %d ends at position %lld.", names[7],
                  static_cast<long long>(M), symIndex, static_cast<long long>(endX));
    if (endY > M)
        failInput(mod, errBadSize, "input 7 (%s) has %lld rows; skew block %d ends at position %lld.", names[7],
                  static_cast<long long>(M), skewIndex, static_cast<long long>(endY));

    // All checks done: allocate and compute.
    const size_t Ms = static_cast<size_t>(M), n2 = 2 * static_cast<size_t>(n);
    mxArray* out[4] = {nullptr, nullptr, nullptr, nullptr};
    out[1] = mxCreateDoubleMatrix(Ms, Ms, mxREAL);
    out[0] = mxCreateDoubleMatrix(Ms, 1, mxREAL);
    double* hess = mxGetPr(out[1]);
    double* grad = mxGetPr(out[0]);
    if (M > 0) {
        std::memcpy(grad, mxGetPr(prhs[6]), Ms * sizeof(double));
        copyUpper(mxGetPr(prhs[7]), M, hess);
    }

    out[2] = mxCreateDoubleMatrix(n2, n2, mxREAL);
    fillSlack(mxGetPr(prhs[1]), offX, offY, n, mxGetPr(prhs[4]), mxGetPr(prhs[5]), L, side, mxGetPr(out[2]));

    mxArray* invIn[1] = {out[2]};
    mxArray* invOut[1] = {nullptr};
    const int status = mexCallMATLAB(1, invOut, 1, invIn, "inv");
    mxArray* Wa = invOut[0];
    if (status != 0 || Wa == nullptr || !mxIsDouble(Wa) || mxIsComplex(Wa) || mxIsSparse(Wa) || mxGetM(Wa) != n2 ||
        mxGetN(Wa) != n2) {
        const long long wm = Wa ? static_cast<long long>(mxGetM(Wa)) : 0;
        const long long wn = Wa ? static_cast<long long>(mxGetN(Wa)) : 0;
        if (Wa) mxDestroyArray(Wa);
        for (mxArray* a : out)
            if (a) mxDestroyArray(a);
        failInput(mod, errHostInverse,
                  "the host's \"inv\" of Q (status %d, %lld x %lld) is not a real %lld x %lld double matrix.", status,
                  wm, wn, static_cast<long long>(n2), static_cast<long long>(n2));
    }
    out[3] = Wa;
    const double* W = mxGetPr(Wa);

    gradientBound(W, n, offX, offY, side, grad);
    hessianBound(W, n, offX, offY, hess, M);
    mirrorUpper(hess, M);

    handOutputs(nlhs, plhs, out, 4);
}
