// Decoding of the layout vector and offsets into the packed variable vector.
#include "common/layout.h"

int64_t layoutLength(int nSym, int nSkew, int nRect) {
    return 4 + static_cast<int64_t>(nSym) + nSkew + 2 * static_cast<int64_t>(nRect);
}

int64_t layoutTableSize(int nSym, int nSkew, int nRect) {
    return static_cast<int64_t>(nSym) + nSkew + 2 * static_cast<int64_t>(nRect);
}

void decodeLayout(const double* layout, int* tables, BlockLayout* out) {
    BlockLayout& L = *out;
    L.nSym = truncateCount(layout[0]);
    L.nSkew = truncateCount(layout[1]);
    L.nRect = truncateCount(layout[2]);
    L.nScalar = truncateCount(layout[3]);
    L.symOrder = tables;
    L.skewOrder = tables + L.nSym;
    L.rectDims = tables + L.nSym + L.nSkew;
    L.rectRows = L.rectDims;
    L.rectCols = L.rectDims + L.nRect;
    L.NS = L.NK = L.NR = 0;
    L.maxSymOrder = L.maxSkewOrder = L.maxRectDim = 0;

    const double* v = layout + 4;
    for (int i = 0; i < L.nSym; ++i) {
        int n = truncateCount(v[i]);
        L.symOrder[i] = n;
        if (n > L.maxSymOrder) L.maxSymOrder = n;
        L.NS += symLength(n);
    }
    v += L.nSym;
    for (int i = 0; i < L.nSkew; ++i) {
        int k = truncateCount(v[i]);
        L.skewOrder[i] = k;
        if (k > L.maxSkewOrder) L.maxSkewOrder = k;
        L.NK += skewLength(k);
    }
    v += L.nSkew;
    for (int i = 0; i < L.nRect; ++i) {
        int p = truncateCount(v[i]);
        int q = truncateCount(v[L.nRect + i]);
        L.rectRows[i] = p;
        L.rectCols[i] = q;
        if (p > L.maxRectDim) L.maxRectDim = p;
        if (q > L.maxRectDim) L.maxRectDim = q;
        L.NR += p * q;
    }
    L.N = L.NS + L.NK + L.NR + L.nScalar;
}

int symBlockStart(const BlockLayout& L, int i) {
    int s = 0;
    for (int j = 0; j < i; ++j) s += symLength(L.symOrder[j]);
    return symStart(L) + s;
}

int skewBlockStart(const BlockLayout& L, int i) {
    int s = 0;
    for (int j = 0; j < i; ++j) s += skewLength(L.skewOrder[j]);
    return skewStart(L) + s;
}

int rectBlockStart(const BlockLayout& L, int i) {
    int s = 0;
    for (int j = 0; j < i; ++j) s += L.rectRows[j] * L.rectCols[j];
    return rectStart(L) + s;
}
