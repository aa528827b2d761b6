// The shared gateway of oxfloor and oxceil: bind the inputs, make the
// outputs, the slack matrix, the host's inverse of Q, the evaluation, hand the
// outputs back.
#include "barriers/ox_matrix_bound.h"

#include "barriers/bound_evaluate.h"
#include "barriers/ox_matrix_bound_bind.h"
#include "gateway/checks.h"
#include "gateway/errors.h"
#include "gateway/inputs.h"
#include "gateway/outputs.h"

void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side) {
    const char* mod = side == lowerBound ? "oxfloor" : "oxceil";
    requireInputCount(nrhs, 8, mod, "Expecting 8 input arguments.");
    requireOutputCount(nlhs, 4, mod);
    BoundProblem P;
    bindBound(prhs, side, &P);

    // grad and hess uninitialised: the evaluation writes every entry.
    const size_t Ms = static_cast<size_t>(P.M), n2 = 2 * static_cast<size_t>(P.n);
    mxArray* out[4] = {nullptr, nullptr, nullptr, nullptr};
    out[1] = mxCreateUninitNumericMatrix(Ms, Ms, mxDOUBLE_CLASS, mxREAL);
    out[0] = mxCreateUninitNumericMatrix(Ms, 1, mxDOUBLE_CLASS, mxREAL);
    out[2] = mxCreateDoubleMatrix(n2, n2, mxREAL);
    boundSlack(P, mxGetPr(out[2]));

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

    evaluateBound(P, realData(w), mxGetPr(out[0]), mxGetPr(out[1]));
    handOutputs(nlhs, plhs, out, 4);
}
