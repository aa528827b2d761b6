// Second phase of oxcore: stacks the factor rows of every kind, forms their Gram
// and cross matrices with A^-1, and calls the derivative operations. grad (N) and
// hess (N x N) arrive zero-filled; hess leaves exactly symmetric.
#pragma once
#include "common/layout.h"
#include "core/core_types.h"

void secondPhase(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* A, int d,
                 bool cross, double* grad, double* hess);
