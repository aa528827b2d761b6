// The shared gateway of oxfloor and oxceil.
#pragma once
#include "barriers/matrix_bound.h"
#include "mex.h"

// The whole module call of oxfloor (lowerBound) or oxceil (upperBound): checks,
// outputs, the host's "inv" of Q, gradient, Hessian and mirror.
void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side);
