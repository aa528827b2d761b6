// The shared gateway of oxfloor and oxceil.
#pragma once
#include "barriers/matrix_bound.h"
#include "mex.h"

// The whole module call of oxfloor (lowerBound) or oxceil (upperBound): the
// binding of the inputs (ox_matrix_bound_bind.h), the outputs, the slack
// matrix Q, the host's "inv" of Q and the evaluation (bound_evaluate.h).
void matrixBoundCall(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], BoundSide side);
