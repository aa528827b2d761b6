// Derivatives of -log det A over the packed variables: stacks the factor rows
// of every kind, forms their Gram and cross matrices with A^-1, and calls the
// derivative operations (hessian.h).
#pragma once
#include "common/layout.h"
#include "common/scratch.h"
#include "core/problem.h"

// A      d x d, column stride d, read (exactly symmetric).
// grad   N entries, zero-filled on entry, added into.
// hess   N x N, column stride N, any content on entry; every entry is
//        written (none read before it is written); leaves exactly symmetric.
// cross  also the blocks of hess between two kinds.
// rowsInPlace  null, or a writable copy of F.scalarRows that becomes the
//        stack when the scalar kind is the only kind with rows (overwritten).
// Work arrays come from `scratch` and are given back before the return.
// Returns coreSingular when A is not positive definite and its LU
// factorisation has an exact zero pivot (the solve then divides by it and
// goes on), else coreOk.
CoreStatus coreDerivatives(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* A, int d,
                           bool cross, const Scratch& scratch, double* grad, double* hess,
                           double* rowsInPlace = nullptr);
