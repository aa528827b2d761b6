// First-phase block terms of oxcore: each adds its kind's terms to the upper
// triangle of A (d x d, column stride d), through a work panel W of d times the
// kind's largest block size, zeroed.
#pragma once
#include "common/layout.h"
#include "core/core_types.h"

void symTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* symValues,
              double* A, int d, double* W);
void skewTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* skewValues,
               double* A, int d, double* W);
void rectTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* rectValues,
               double* A, int d, double* W);
// The scalar kind's panel W holds d x (scalarPlusTotal + scalarMinusTotal) doubles.
void scalarTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* scalarValues,
                 double* A, int d, double* W);
