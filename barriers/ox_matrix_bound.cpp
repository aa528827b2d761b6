// The shared gateway of oxfloor and oxceil: check, read, make outputs, the
// host's inverse of Q, the kernels, hand outputs back.
#include "barriers/ox_matrix_bound.h"

#include <cstring>

#include "common/layout.h"
#include "common/mirror.h"
#include "gateway/checks.h"
#include "gateway/errors.h"
#include "gateway/inputs.h"
#include "gateway/outputs.h"

void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side) {
    const bool lower = side == lowerBound;
    const char* mod = lower ? "oxfloor" : "oxceil";
    const char* names[8] = {
        "layout", "x", "symIndex", "skewIndex", lower ? "Lsym" : "Usym", lower ? "Lskew" : "Uskew", "grad", "hess"};

    requireInputCount(nrhs, 8, mod, "Expecting 8 input arguments.");
    requireOutputCount(nlhs, 4, mod);
    // Every input is read through its view from here on (gateway/inputs.h).
    InputView in[8];
    viewInputs(8, prhs, in);
    for (int k = 0; k < 8; ++k) requireRealDouble(in[k], mod, k, names[k]);

    BlockLayout layout;
    readLayout(in[0], mod, &layout);

    if (in[2].numel < 1)
        failInput(mod, errBadSize, "input 2 (symIndex) is empty; entry 0 must number the symmetric block.");
    if (in[3].numel < 1)
        failInput(mod, errBadSize, "input 3 (skewIndex) is empty; entry 0 must number the skew block.");
    const int symIndex = requireCount(realData(in[2])[0], 1, layout.nSym, mod, 2, names[2], "entry 0");
    const int skewIndex = requireCount(realData(in[3])[0], 1, layout.nSkew, mod, 3, names[3], "entry 0");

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

    const int64_t L = in[4].rows;
    if (L < n)
        failInput(mod, errBadSize, "input 4 (%s) has %lld rows; the block order needs at least %d.", names[4],
                  static_cast<long long>(L), n);
    if (in[4].cols < n)
        failInput(mod, errBadSize, "input 4 (%s) has %lld columns; the block order needs at least %d.", names[4],
                  static_cast<long long>(in[4].cols), n);
    if (in[5].rows != L)
        failInput(mod, errBadSize, "input 5 (%s) has %lld rows; it is read with the row count of input 4 (%s), %lld.",
                  names[5], static_cast<long long>(in[5].rows), names[4], static_cast<long long>(L));
    if (in[5].cols < n)
        failInput(mod, errBadSize, "input 5 (%s) has %lld columns; the block order needs at least %d.", names[5],
                  static_cast<long long>(in[5].cols), n);

    requireMinNumel(in[1], layout.N, mod, 1, names[1], "the layout's packed variables (N)");

    const int64_t M = in[7].rows;
    if (in[7].cols != M)
        failInput(mod, errBadSize, "input 7 (%s) is %lld x %lld; it must be square.", names[7],
                  static_cast<long long>(M), static_cast<long long>(in[7].cols));
    requireMinNumel(in[6], M, mod, 6, names[6], "the M rows of input 7 (hess)");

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
        std::memcpy(grad, realData(in[6]), Ms * sizeof(double));
        copyUpper(realData(in[7]), M, hess);
    }

    out[2] = mxCreateDoubleMatrix(n2, n2, mxREAL);
    fillSlack(realData(in[1]), offX, offY, n, realData(in[4]), realData(in[5]), L, side, mxGetPr(out[2]));

    mxArray* invIn[1] = {out[2]};
    mxArray* invOut[1] = {nullptr};
    const int status = mexCallMATLAB(1, invOut, 1, invIn, "inv");
    mxArray* Wa = invOut[0];
    const InputView w = viewInput(Wa);  // data before shape, as for the inputs
    const int64_t n2i = static_cast<int64_t>(n2);
    if (status != 0 || Wa == nullptr || !w.isDouble || w.isComplex || w.isSparse || w.rows != n2i || w.cols != n2i) {
        const long long wm = static_cast<long long>(w.rows);
        const long long wn = static_cast<long long>(w.cols);
        if (Wa) mxDestroyArray(Wa);
        for (mxArray* a : out)
            if (a) mxDestroyArray(a);
        failInput(mod, errHostInverse,
                  "the host's \"inv\" of Q (status %d, %lld x %lld) is not a real %lld x %lld double matrix.", status,
                  wm, wn, static_cast<long long>(n2), static_cast<long long>(n2));
    }
    out[3] = Wa;
    const double* W = realData(w);

    gradientBound(W, n, offX, offY, side, grad);
    hessianBound(W, n, offX, offY, hess, M);
    mirrorUpper(hess, M);

    handOutputs(nlhs, plhs, out, 4);
}
