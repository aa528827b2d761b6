// oxcore: evaluates the affine matrix inequality A(x) and, unless asked for A
// alone, the gradient and Hessian of -log det A(x) over the packed variables.
//
//   [A, status, grad, hess] = oxcore(layout, symCounts, symPlusFactors,
//       symMinusFactors, symPairLeft, symPairRight, symValues, skewCounts,
//       skewPairLeft, skewPairRight, skewValues, rectCounts, rectPairLeft,
//       rectPairRight, rectValues, scalarCounts, scalarPlusColumns,
//       scalarMinusColumns, scalarValues, scalarColumns, scalarColumnsT,
//       constTerm, control)
#include "core/evaluate.h"
#include "core/oxcore_bind.h"
#include "gateway/checks.h"
#include "gateway/errors.h"
#include "gateway/export.h"
#include "gateway/host_scratch.h"
#include "gateway/huge_pages.h"
#include "gateway/outputs.h"

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    requireInputCount(nrhs, 23, "oxcore", "Expecting 23 input arguments.");
    requireOutputCount(nlhs, 4, "oxcore");
    CoreProblem P;
    bindCore(prhs, &P);

    // A and status always; grad and hess unless A alone was asked for or the
    // caller takes no derivative outputs.
    const bool derivatives = !P.matrixOnly && nlhs >= 3;
    mxArray* made[4] = {mxCreateDoubleMatrix(P.d, P.d, mxREAL), mxCreateDoubleMatrix(1, 1, mxREAL), nullptr, nullptr};
    mxGetPr(made[1])[0] = 1.0;
    if (derivatives) {
        made[2] = mxCreateDoubleMatrix(P.L.N, 1, mxREAL);
        // hess uninitialised: the derivatives write every entry once, so a
        // zero fill by the host would be a pass of its own.
        made[3] = mxCreateUninitNumericMatrix(P.L.N, P.L.N, mxDOUBLE_CLASS, mxREAL);
        adviseHugePages(mxGetPr(made[3]), sizeof(double) * static_cast<size_t>(P.L.N) * static_cast<size_t>(P.L.N));
    }

    const CoreStatus status = evaluateCore(P, hostScratch(), mxGetPr(made[0]), derivatives ? mxGetPr(made[2]) : nullptr,
                                           derivatives ? mxGetPr(made[3]) : nullptr);
    if (status == coreSingular) {
        char id[32];
        errorId(id, sizeof id, "oxcore", errSingular);
        mexWarnMsgIdAndTxt(id, "%s", kSingularText);
    }

    releaseCore(&P);
    handOutputs(nlhs, plhs, made, derivatives ? 4 : 2);
}
