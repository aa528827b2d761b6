// What the oxcore gateway hands its kernels after checking: the term counts
// and the factor inputs as plain pointers with their row counts.
#pragma once

struct TermCounts {
    int* symPlus;      // nSym entries each
    int* symMinus;
    int* symPair;
    int* skewPair;     // nSkew entries
    int* rectPair;     // nRect entries
    int* scalarPlus;   // nScalar entries each
    int* scalarMinus;
    int scalarPlusTotal;   // sum of scalarPlus
    int scalarMinusTotal;  // sum of scalarMinus
};

// Factor inputs of oxcore (inputs 2-5, 8, 9, 12, 13, 16, 17, 19) with the row
// counts that the gateway checked against the layout and the term counts. Each
// factor matrix has d columns and its row count as column stride. An input with
// no columns has row count 0 and may have a null pointer.
struct CoreFactors {
    const double* symPlusFactors;  int m2;   // input 2
    const double* symMinusFactors; int m3;   // input 3
    const double* symPairLeft;     int m4;   // input 4
    const double* symPairRight;    int m5;   // input 5
    const double* skewPairLeft;    int m8;   // input 8
    const double* skewPairRight;   int m9;   // input 9
    const double* rectPairLeft;    int m12;  // input 12
    const double* rectPairRight;   int m13;  // input 13
    const double* scalarPlusColumns;  int m16;  // input 16, column stride m16 >= d
    const double* scalarMinusColumns; int m17;  // input 17, column stride m17 >= d
    const double* scalarColumns;   // input 19: V, d x rScalar, column stride d (second phase only)
    int rScalar;                   // scalarPlusTotal + scalarMinusTotal
};
