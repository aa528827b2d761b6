// Block terms of oxcore: each adds its kind's terms to A.
//
//   L, T, F  read: the layout with its tables, the term counts and the factor
//            inputs with their row counts (problem.h).
//   values   read: the kind's packed entries (symValues NS, skewValues NK,
//            rectValues NR, scalarValues nScalar).
//   A        d x d, column stride d, added into. Congruence terms (symTerms'
//            added and subtracted terms) write only entries on and above the
//            diagonal; paired and scalar terms write both triangles, and the
//            caller's mirror then overwrites the lower one.
//   W        work panel, zero-filled, overwritten: d times the kind's largest
//            block size (maxSymOrder, maxSkewOrder, and for rectTerms the
//            widest rows-or-columns of a block with terms), for scalarTerms
//            d x (scalarPlusTotal + scalarMinusTotal).
#pragma once
#include "common/layout.h"
#include "core/problem.h"

void symTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* symValues, double* A,
              int d, double* W);
void skewTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* skewValues, double* A,
               int d, double* W);
void rectTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* rectValues, double* A,
               int d, double* W);
void scalarTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* scalarValues, double* A,
                 int d, double* W);
