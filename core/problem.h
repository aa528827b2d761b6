// What oxcore evaluates, as plain counts and arrays: the description that the
// binding (oxcore_bind.h) makes of the 23 checked inputs and that
// evaluateCore (evaluate.h) turns into A, grad and hess.
#pragma once
#include <cstdint>

#include "common/layout.h"

// Term counts per block and column counts per scalar variable, after the rules
// for blocks without rows: a block without factor rows and every block when
// d = 0 count 0 terms.
struct TermCounts {
    int* symPlus;  // nSym entries each
    int* symMinus;
    int* symPair;
    int* skewPair;    // nSkew entries
    int* rectPair;    // nRect entries
    int* scalarPlus;  // nScalar entries each
    int* scalarMinus;
    int scalarPlusTotal;   // sum of scalarPlus
    int scalarMinusTotal;  // sum of scalarMinus
};

// Ints the count tables of a layout take: 3 nSym + nSkew + nRect + 2 nScalar.
inline int64_t termCountInts(const BlockLayout& L) {
    return 3 * static_cast<int64_t>(L.nSym) + L.nSkew + L.nRect + 2 * static_cast<int64_t>(L.nScalar);
}

// Points the tables of T at `ints` (termCountInts(L) of them), in the order
// symPlus, symMinus, symPair, skewPair, rectPair, scalarPlus, scalarMinus.
inline void setTermCountTables(const BlockLayout& L, int* ints, TermCounts* T) {
    T->symPlus = ints;
    T->symMinus = T->symPlus + L.nSym;
    T->symPair = T->symMinus + L.nSym;
    T->skewPair = T->symPair + L.nSym;
    T->rectPair = T->skewPair + L.nSkew;
    T->scalarPlus = T->rectPair + L.nRect;
    T->scalarMinus = T->scalarPlus + L.nScalar;
}

// Factor inputs of oxcore with the row counts that the binding checked against
// the layout and the term counts (0 for every factor when d = 0). Each factor
// matrix has d columns and its row count as column stride; an input with no
// columns has row count 0 and may have a null pointer.
struct CoreFactors {
    const double* symPlusFactors;   // input 2
    const double* symMinusFactors;  // input 3
    const double* symPairLeft;      // input 4
    const double* symPairRight;     // input 5, as many rows as input 4
    int symPlusRows, symMinusRows, symPairRows;
    const double* skewPairLeft;   // input 8
    const double* skewPairRight;  // input 9, as many rows as input 8
    int skewPairRows;
    const double* rectPairLeft;   // input 12, p rows per term
    const double* rectPairRight;  // input 13, q rows per term
    int rectLeftRows, rectRightRows;
    // Inputs 16 and 17: one column per added or subtracted scalar column, read
    // in their first d rows; column strides scalarPlusLd, scalarMinusLd >= d.
    const double* scalarPlusColumns;
    const double* scalarMinusColumns;
    int scalarPlusLd, scalarMinusLd;
    const double* scalarColumns;  // input 19: V, d x rScalar, column stride d (derivatives only)
    const double* scalarRows;     // input 20: V', rScalar x d, column stride rScalar (derivatives only)
    int rScalar;                  // scalarPlusTotal + scalarMinusTotal (0 when d = 0)
};

struct CoreProblem {
    BlockLayout L;  // with its tables
    TermCounts T;
    CoreFactors F;
    const double* symValues;     // input 6, NS entries
    const double* skewValues;    // input 10, NK entries
    const double* rectValues;    // input 14, NR entries
    const double* scalarValues;  // input 18, nScalar entries
    const double* constTerm;     // input 21, d x d, upper triangle read
    int d;
    bool matrixOnly;   // control entry 0 not 0: A alone, no derivatives
    bool crossBlocks;  // control entry 1 is 1: the cross blocks of hess too
    // Widest rectangular block (rows or columns) among those with terms: the
    // rectangular work panel is d x rectPanel.
    int rectPanel;
    // The caller's own writable copy of F.scalarRows (same array), or null.
    // When the scalar kind is the only kind with factor rows, the derivatives
    // solve with it in place (it holds V' R^-1 or is left as it was on the LU
    // path) instead of copying it into their stack: rScalar x d less scratch.
    double* scalarRowsInPlace = nullptr;
};

// Result of an evaluation. coreSingular: A has an exact zero pivot in its LU
// factorisation; grad and hess came from a division by it.
enum CoreStatus { coreOk = 0, coreSingular = 1 };
