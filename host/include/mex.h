// Module-facing interface of the substitute host: entry, errors, warnings,
// console and host operators.
#pragma once
#include "matrix.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Both error reports end the call: the host unwinds to its loader and never
// returns to the module.
OX_HOST_API void mexErrMsgTxt(const char* text) __attribute__((noreturn));
OX_HOST_API void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) __attribute__((noreturn));
OX_HOST_API void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...);
OX_HOST_API void mexWarnMsgTxt(const char* text);
OX_HOST_API int mexPrintf(const char* fmt, ...);
OX_HOST_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
