// Binding of the inputs of oxfloor and oxceil: the checks of the 8 inputs and
// the plain description of the problem they make (bound_problem.h). Gateway
// side: it reads host arrays and ends the call through the host on a failed
// check.
#pragma once
#include "barriers/bound_problem.h"
#include "mex.h"

// Checks inputs 0 to 7 (the caller has checked their count) and fills *P.
// A failed check ends the call (identifiers oxfloor:reason or oxceil:reason)
// before anything is allocated; blocks of two different orders end it with
// the dimensions error, oxceil after printing its console line.
void bindBound(const mxArray* const prhs[], BoundSide side, BoundProblem* P);
