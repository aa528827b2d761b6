// ox_order_probe: reads its first input the way a gateway can, for the test
// of the reading order (tests/octave/test_input_order.m).
//
//   [rows, cols, total] = ox_order_probe(a, how)
//
// how = 0: through its view (gateway/inputs.h, data before shape);
// how = 1: column count first, then the data (the order the view avoids).
// Returns the row and column counts and the sum of the entries of a real
// double a, read from the data pointer.
#include "gateway/export.h"
#include "gateway/inputs.h"

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != 2 || nlhs > 3 || !mxIsDouble(prhs[0]) || mxIsComplex(prhs[0]) || mxIsSparse(prhs[0]))
        mexErrMsgIdAndTxt("ox_order_probe:usage", "usage: [rows, cols, total] = ox_order_probe(realDouble, how)");
    InputView v{};
    if (mxGetScalar(prhs[1]) == 0) {
        v = viewInput(prhs[0]);
    } else {
        v.cols = static_cast<int64_t>(mxGetN(prhs[0]));
        v.data = mxGetData(prhs[0]);
        v.rows = static_cast<int64_t>(mxGetM(prhs[0]));
        v.numel = static_cast<int64_t>(mxGetNumberOfElements(prhs[0]));
    }
    double total = 0;
    for (int64_t i = 0; i < v.numel; ++i) total += realData(v)[i];
    const double values[3] = {static_cast<double>(v.rows), static_cast<double>(v.cols), total};
    for (int k = 0; k < 3 && k < (nlhs > 0 ? nlhs : 1); ++k) plhs[k] = mxCreateDoubleScalar(values[k]);
}
