// Evaluation of a bound oxfloor/oxceil problem (bound_problem.h): the slack
// matrix Q, and from its inverse the caller's gradient and Hessian with the
// barrier -log det Q added.
#pragma once
#include "barriers/bound_problem.h"

// Q  2n x 2n, column stride 2n, any content on entry; every entry written.
void boundSlack(const BoundProblem& P, double* Q);

// W     the inverse of Q, 2n x 2n, column stride 2n, read in rows 0 to n-1.
// grad  M entries, any content on entry; written: P.grad plus the gradient
//       of -log det Q.
// hess  M x M, column stride M, any content on entry; every entry written
//       and none read before: the upper triangle of P.hess plus the Hessian
//       of -log det Q, mirrored onto the lower triangle (exactly symmetric).
void evaluateBound(const BoundProblem& P, const double* W, double* grad, double* hess);
