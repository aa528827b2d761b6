// Block layout: the decoded form of input 0 of every module, and the packed
// variable vector order (symmetric, skew, rectangular blocks, then scalars).
#pragma once
#include <cstdint>

struct BlockLayout {
    int nSym, nSkew, nRect, nScalar;
    // The size entries of the checked layout vector (entry 4 on): nSym orders,
    // nSkew orders, nRect row counts, nRect column counts.
    const double* sizes;
    // The same entries as ints, in caller-owned storage (setLayoutTables); null
    // until then.
    int* symOrder;      // nSym entries
    int* skewOrder;     // nSkew entries
    int* rectDims;      // 2*nRect entries: all rectRows, then all rectCols
    int* rectRows;      // == rectDims
    int* rectCols;      // == rectDims + nRect
    int NS, NK, NR, N;  // packed lengths of the kinds and of the whole vector
    int maxSymOrder, maxSkewOrder, maxRectDim;
};

// Number of layout entries that the four counts require: 4 + nSym + nSkew + 2 nRect.
int64_t layoutLength(int nSym, int nSkew, int nRect);

// Truncation toward zero of a layout entry, count or flag to a signed 32-bit
// integer. The gateways check range and finiteness before calling this.
inline int truncateCount(double v) { return static_cast<int>(v); }

// Ints that setLayoutTables needs: nSym + nSkew + 2 nRect.
int64_t layoutTableSize(const BlockLayout& L);

// Points the tables of L at `tables` (layoutTableSize(L) ints) and fills them
// with the truncated size entries.
void setLayoutTables(BlockLayout* L, int* tables);

// Packed lengths of one block.
// (64-bit intermediates: n(n+1) can pass 2^31 while n(n+1)/2 does not.)
inline int symLength(int n) { return static_cast<int>(static_cast<int64_t>(n) * (n + 1) / 2); }
inline int skewLength(int k) { return static_cast<int>(static_cast<int64_t>(k) * (k - 1) / 2); }

// Kind offsets in the packed variable vector.
inline int symStart(const BlockLayout& L) {
    (void)L;
    return 0;
}
inline int skewStart(const BlockLayout& L) { return L.NS; }
inline int rectStart(const BlockLayout& L) { return L.NS + L.NK; }
inline int scalarStart(const BlockLayout& L) { return L.NS + L.NK + L.NR; }

// Start of block i (from 0) of a kind in the packed variable vector; reads the
// size entries, so it needs no tables.
int symBlockStart(const BlockLayout& L, int i);
int skewBlockStart(const BlockLayout& L, int i);
int rectBlockStart(const BlockLayout& L, int i);

// Position of entry (r, c) inside a block.
inline int symEntry(int n, int r, int c) {  // r >= c
    return static_cast<int>(static_cast<int64_t>(c) * n - static_cast<int64_t>(c) * (c - 1) / 2 + (r - c));
}
inline int skewEntry(int k, int r, int c) {  // r > c
    return static_cast<int>(static_cast<int64_t>(c) * k - static_cast<int64_t>(c) * (c + 1) / 2 + (r - c - 1));
}
inline int rectEntry(int p, int r, int c) { return r + c * p; }
