// Binding of oxcore's inputs: the checks of the 23 inputs and the plain
// description of the problem they make (problem.h). Gateway side: it reads
// host arrays and ends the call through the host on a failed check.
#pragma once
#include "core/problem.h"
#include "mex.h"

// Checks inputs 0 to 22 (the caller has checked their count) and fills *P:
// the layout, truncated term counts, factor pointers and row counts, values,
// d and the control flags, with every rule for blocks without rows or terms
// applied here. A failed check ends the call before anything is allocated;
// after the checks one block of ints holds the layout tables and the counts
// (mxCalloc; releaseCore gives it back).
void bindCore(const mxArray* const prhs[], CoreProblem* P);
void releaseCore(CoreProblem* P);
