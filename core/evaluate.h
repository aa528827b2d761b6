// Evaluation of a bound oxcore problem (problem.h): A and, when asked for,
// the gradient and Hessian of -log det A.
#pragma once
#include "common/scratch.h"
#include "core/problem.h"

// A      d x d, column stride d, any content on entry; written: A0 plus
//        every block term, exactly symmetric.
// grad   N entries, zero-filled on entry, added into; null for A alone.
// hess   N x N, column stride N, any content on entry (the gateway creates it
//        uninitialised): every entry is written and none is read before it
//        is written; left exactly symmetric. Null for A alone (grad and hess
//        are null together).
// Scratch comes from `scratch` and is given back before the return. Returns
// coreSingular when A is exactly singular on the way to the derivatives, else
// coreOk.
CoreStatus evaluateCore(const CoreProblem& P, const Scratch& scratch, double* A, double* grad, double* hess);
