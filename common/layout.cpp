// Tables of a checked layout and offsets into the packed variable vector.
#include "common/layout.h"

int64_t layoutLength(int nSym, int nSkew, int nRect) {
    return 4 + static_cast<int64_t>(nSym) + nSkew + 2 * static_cast<int64_t>(nRect);
}

int64_t layoutTableSize(const BlockLayout& L) {
    return static_cast<int64_t>(L.nSym) + L.nSkew + 2 * static_cast<int64_t>(L.nRect);
}

void setLayoutTables(BlockLayout* L, int* tables) {
    L->symOrder = tables;
    L->skewOrder = tables + L->nSym;
    L->rectDims = tables + L->nSym + L->nSkew;
    L->rectRows = L->rectDims;
    L->rectCols = L->rectDims + L->nRect;
    const int64_t count = layoutTableSize(*L);
    // One loop fills all the tables, since they follow the order of sizes.
    for (int64_t i = 0; i < count; ++i) tables[i] = truncateCount(L->sizes[i]);
}

int symBlockStart(const BlockLayout& L, int i) {
    int s = 0;
    // With orders 3, 2, 4, block 2 starts at 6 + 3 = 9.
    for (int j = 0; j < i; ++j) s += symLength(truncateCount(L.sizes[j]));
    return symStart(L) + s;
}

int skewBlockStart(const BlockLayout& L, int i) {
    int s = 0;
    for (int j = 0; j < i; ++j) s += skewLength(truncateCount(L.sizes[L.nSym + j]));
    // L.NS must already be set, as skewStart returns it.
    return skewStart(L) + s;
}

int rectBlockStart(const BlockLayout& L, int i) {
    const double* p = L.sizes + L.nSym + L.nSkew;
    int s = 0;
    // Row and column counts of block j lie nRect entries apart: with nRect = 2 and p = 2, 3, 4, 5,
    // block 1 starts 2 * 4 = 8 past rectStart.
    for (int j = 0; j < i; ++j) s += truncateCount(p[j]) * truncateCount(p[L.nRect + j]);
    return rectStart(L) + s;
}
