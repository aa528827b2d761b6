// How the gateways read a host array (the order is explained in inputs.h).
#include "gateway/inputs.h"

namespace {
// Classes whose arrays have a data block of their own.
bool hasData(mxClassID c) { return isNumericClass(c) || c == mxCHAR_CLASS; }
}  // namespace

bool isNumericClass(mxClassID c) {
    switch (c) {
        case mxDOUBLE_CLASS:
        case mxSINGLE_CLASS:
        case mxLOGICAL_CLASS:
        case mxINT8_CLASS:
        case mxUINT8_CLASS:
        case mxINT16_CLASS:
        case mxUINT16_CLASS:
        case mxINT32_CLASS:
        case mxUINT32_CLASS:
        case mxINT64_CLASS:
        case mxUINT64_CLASS:
            return true;
        default:
            return false;
    }
}

InputView viewInput(const mxArray* a) {
    InputView v{};
    v.array = a;
    v.classId = mxUNKNOWN_CLASS;
    if (!a) return v;
    // 1. Class and flags: they allocate nothing on any host.
    v.classId = mxGetClassID(a);
    v.isDouble = mxIsDouble(a);
    v.isComplex = mxIsComplex(a);
    v.isSparse = mxIsSparse(a);
    // 2. The data, before any shape query.
    if (hasData(v.classId)) v.data = mxGetData(a);
    if (v.isSparse) {
        v.ir = mxGetIr(a);
        v.jc = mxGetJc(a);
    }
    // 3. The shape.
    v.rows = static_cast<int64_t>(mxGetM(a));
    v.cols = static_cast<int64_t>(mxGetN(a));
    v.numel = static_cast<int64_t>(mxGetNumberOfElements(a));
    return v;
}

void viewInputs(int n, const mxArray* const prhs[], InputView* out) {
    for (int k = 0; k < n; ++k) out[k] = viewInput(prhs[k]);
}
