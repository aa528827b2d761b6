// What oxfloor and oxceil evaluate, as plain counts and arrays: the
// description that the binding (ox_matrix_bound_bind.h) makes of the 8
// checked inputs and that the bound's evaluation (bound_evaluate.h) reads.
#pragma once
#include <cstdint>

#include "barriers/matrix_bound.h"

struct BoundProblem {
    BoundSide side;       // lowerBound: oxfloor; upperBound: oxceil
    int n;                // order of X and Y
    int64_t offX;         // packed position of x(0, 0)
    int64_t offY;         // packed position of y(1, 0) (of the skew block)
    int64_t M;            // entries of grad, order of hess
    const double* x;      // input 1, read at the entries of X and Y
    const double* Bsym;   // input 4, column stride ldB, read in (i, j), i <= j < n
    const double* Bskew;  // input 5, column stride ldB, read in (i, j), i < j < n
    int64_t ldB;          // rows of inputs 4 and 5 (at least n)
    const double* grad;   // input 6, its first M entries read
    const double* hess;   // input 7, M x M, column stride M, upper triangle read
};
