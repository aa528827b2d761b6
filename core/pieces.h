// Piece lists of the derivative operations. The derivative of A by one packed
// entry is a sum of pieces w*(f_a f_b' + f_b f_a'), f_a being factor row a of the
// kind's stack (a row of a Gram or cross matrix). With Q = A^-1 and G[a,b] = f_a'Q f_b:
//   grad[x]   = -2 sum_x w G[a,b]
//   hess[x,y] =  2 sum_x sum_y w w' (G[a,a']G[b,b'] + G[a,b']G[b,a'])
// (x rows first in every G read). The bracket is symmetric in a <-> b, so each
// piece is stored with a = the row that stays fixed along a column of its block
// and b = the row that moves with the entry: the i-th entry of a run of
// consecutive packed entries (r, r+1, ... in one column) uses row b + i.
//
// Every kind is walked block by block with running row bases ("walks" below);
// a block's packed entries come as runs, each run a stretch of one column with
// one set of pieces. Symmetric column c: run 2c is the diagonal entry (c, c),
// run 2c+1 the entries below it. Skew column c: entries c+1 ... k-1.
// Rectangular column c: all p entries. Scalar variable: one run of one entry.
#pragma once
#include <cstdint>

namespace pieces {

// A set of `count` pieces with one weight and strided rows:
// (w, a + t*aStep, b + t*bStep) for t < count, one piece per term of a block.
struct PieceSet {
    int count;
    double w;
    int a, aStep, b, bStep;
};

// Appends the set to sets[0 .. n-1] unless it is empty; returns the new length.
inline int appendSet(PieceSet* sets, int n, int count, double w, int a, int aStep, int b, int bStep) {
    if (count > 0) sets[n++] = PieceSet{count, w, a, aStep, b, bStep};
    return n;
}

// Symmetric blocks: Gsym rows hold all added terms, all subtracted terms, all
// left then all right paired factors, block after block, n rows per term.
struct SymWalk {
    const int *order, *plus, *minus, *pair;
    int count, mPair;
    int j, plus0, minus0, left0, pos;  // current block's row bases, packed start
};

inline SymWalk symWalk(int nSym, const int* order, const int* plus, const int* minus, const int* pair, int off) {
    int mPlus = 0, mMinus = 0, mPair = 0;
    for (int j = 0; j < nSym; ++j) {
        mPlus += order[j] * plus[j];
        mMinus += order[j] * minus[j];
        mPair += order[j] * pair[j];
    }
    return SymWalk{order, plus, minus, pair, nSym, mPair, 0, 0, mPlus, mPlus + mMinus, off};
}
inline int blockLength(const SymWalk& s) {
    const int n = s.order[s.j];
    return static_cast<int>(static_cast<int64_t>(n) * (n + 1) / 2);
}
inline bool hasTerms(const SymWalk& s) { return s.plus[s.j] + s.minus[s.j] + s.pair[s.j] > 0; }
inline int runCount(const SymWalk& s) { return 2 * s.order[s.j]; }
inline void next(SymWalk& s) {
    const int n = s.order[s.j];
    s.plus0 += n * s.plus[s.j];
    s.minus0 += n * s.minus[s.j];
    s.left0 += n * s.pair[s.j];
    s.pos += blockLength(s);
    ++s.j;
}
// Entry (c, c) takes its added/subtracted terms with weight +-1/2 and each paired
// term once; entries (r, c), r > c, take weight +-1 and each paired term twice.
inline int runPieces(const SymWalk& s, int run, PieceSet* sets, int* len) {
    const int n = s.order[s.j], c = run / 2, right0 = s.left0 + s.mPair;
    int nSets = 0;
    if (run % 2 == 0) {
        *len = 1;
        nSets = appendSet(sets, nSets, s.plus[s.j], 0.5, s.plus0 + c, n, s.plus0 + c, n);
        nSets = appendSet(sets, nSets, s.minus[s.j], -0.5, s.minus0 + c, n, s.minus0 + c, n);
        nSets = appendSet(sets, nSets, s.pair[s.j], 1.0, s.left0 + c, n, right0 + c, n);
    } else {
        *len = n - 1 - c;
        if (*len == 0) return 0;
        const int r = c + 1;
        nSets = appendSet(sets, nSets, s.plus[s.j], 1.0, s.plus0 + c, n, s.plus0 + r, n);
        nSets = appendSet(sets, nSets, s.minus[s.j], -1.0, s.minus0 + c, n, s.minus0 + r, n);
        nSets = appendSet(sets, nSets, s.pair[s.j], 1.0, s.left0 + c, n, right0 + r, n);  // F' e_c e_r' G
        nSets = appendSet(sets, nSets, s.pair[s.j], 1.0, right0 + c, n, s.left0 + r, n);  // F' e_r e_c' G
    }
    return nSets;
}

// Skew blocks: Gskew rows hold all right factors G, then all left factors F.
// Entry (r, c): f_r g_c' - f_c g_r' (+ transposes).
struct SkewWalk {
    const int *order, *pair;
    int count, mG;
    int j, right0, pos;
};

inline SkewWalk skewWalk(int nSkew, const int* order, const int* pair, int off) {
    int mG = 0;
    for (int j = 0; j < nSkew; ++j) mG += order[j] * pair[j];
    return SkewWalk{order, pair, nSkew, mG, 0, 0, off};
}
inline int blockLength(const SkewWalk& s) {
    const int k = s.order[s.j];
    return static_cast<int>(static_cast<int64_t>(k) * (k - 1) / 2);
}
inline bool hasTerms(const SkewWalk& s) { return s.pair[s.j] > 0; }
inline int runCount(const SkewWalk& s) { return s.order[s.j]; }
inline void next(SkewWalk& s) {
    s.right0 += s.order[s.j] * s.pair[s.j];
    s.pos += blockLength(s);
    ++s.j;
}
inline int runPieces(const SkewWalk& s, int c, PieceSet* sets, int* len) {
    const int k = s.order[s.j], T = s.pair[s.j], r = c + 1, left0 = s.mG + s.right0;
    *len = k - 1 - c;
    if (*len == 0) return 0;
    int nSets = appendSet(sets, 0, T, 1.0, s.right0 + c, k, left0 + r, k);
    return appendSet(sets, nSets, T, -1.0, left0 + c, k, s.right0 + r, k);
}

// Rectangular blocks (p x q, column-major entries): Grect rows hold all left
// factors F (p rows per term), then all right factors G (q rows per term).
struct RectWalk {
    const int *dims, *pair;
    int count;
    int j, left0, right0, pos;
};

inline RectWalk rectWalk(int nRect, const int* dims, const int* pair, int off) {
    int mF = 0;
    for (int i = 0; i < nRect; ++i) mF += dims[i] * pair[i];
    return RectWalk{dims, pair, nRect, 0, 0, mF, off};
}
inline int blockLength(const RectWalk& s) { return s.dims[s.j] * s.dims[s.count + s.j]; }
inline bool hasTerms(const RectWalk& s) { return s.pair[s.j] > 0; }
inline int runCount(const RectWalk& s) { return s.dims[s.count + s.j]; }
inline void next(RectWalk& s) {
    s.left0 += s.dims[s.j] * s.pair[s.j];
    s.right0 += s.dims[s.count + s.j] * s.pair[s.j];
    s.pos += blockLength(s);
    ++s.j;
}
inline int runPieces(const RectWalk& s, int c, PieceSet* sets, int* len) {
    const int p = s.dims[s.j], q = s.dims[s.count + s.j];
    *len = p;
    return appendSet(sets, 0, s.pair[s.j], 1.0, s.right0 + c, q, s.left0, p);
}

// Scalar variables: V holds all added columns, then all subtracted columns.
struct ScalarWalk {
    const int *plus, *minus;
    int count;
    int j, plus0, minus0, pos;
};

inline ScalarWalk scalarWalk(int nScalar, const int* plus, const int* minus, int off) {
    int E = 0;
    for (int v = 0; v < nScalar; ++v) E += plus[v];
    return ScalarWalk{plus, minus, nScalar, 0, 0, E, off};
}
inline int blockLength(const ScalarWalk&) { return 1; }
inline bool hasTerms(const ScalarWalk& s) { return s.plus[s.j] + s.minus[s.j] > 0; }
inline int runCount(const ScalarWalk&) { return 1; }
inline void next(ScalarWalk& s) {
    s.plus0 += s.plus[s.j];
    s.minus0 += s.minus[s.j];
    ++s.pos;
    ++s.j;
}
inline int runPieces(const ScalarWalk& s, int, PieceSet* sets, int* len) {
    *len = 1;
    int nSets = appendSet(sets, 0, s.plus[s.j], 0.5, s.plus0, 1, s.plus0, 1);
    return appendSet(sets, nSets, s.minus[s.j], -0.5, s.minus0, 1, s.minus0, 1);
}

// hcol[i] += hess value of entry i of an x run against the entry y, for i < len
// (hcol[i] = that value when `store`; 0.0 + v keeps the bits that adding into
// a zero entry gave, -0.0 included):
//   2 sum_x sum_y w w' (G[a,a']G[b+i,b'] + G[a,b']G[b+i,a']).
// For one piece pair the two G columns of y are read straight down the run and
// the fixed-row entries become two constants (the factor 2 w w' is a power of 2,
// so folding it into them is exact). Several pieces (more terms, paired or skew
// terms) are summed per chunk of the run in a small local array, one pass per
// piece pair, so every entry still gets one sum that is added to hess once.
constexpr int kRunChunk = 64;

inline void addRun(const double* G, int64_t ld, double* hcol, int len, const PieceSet* xSets, int nx,
                   const PieceSet* ySets, int ny, bool store) {
    if (nx == 1 && ny == 1 && xSets[0].count == 1 && ySets[0].count == 1) {
        const double w = 2.0 * xSets[0].w * ySets[0].w;
        const double* colA = G + ySets[0].a * ld;
        const double* colB = G + ySets[0].b * ld;
        const int a = xSets[0].a, b = xSets[0].b;
        const double kA = w * colA[a], kB = w * colB[a];
        if (store)
            for (int i = 0; i < len; ++i) hcol[i] = 0.0 + (kA * colB[b + i] + kB * colA[b + i]);
        else
            for (int i = 0; i < len; ++i) hcol[i] += kA * colB[b + i] + kB * colA[b + i];
        return;
    }
    double acc[kRunChunk];
    for (int i0 = 0; i0 < len; i0 += kRunChunk) {
        const int m = len - i0 < kRunChunk ? len - i0 : kRunChunk;
        for (int i = 0; i < m; ++i) acc[i] = 0.0;
        for (int kx = 0; kx < nx; ++kx) {
            const PieceSet& X = xSets[kx];
            for (int t = 0; t < X.count; ++t) {
                const int a = X.a + t * X.aStep, b = X.b + t * X.bStep + i0;
                for (int ky = 0; ky < ny; ++ky) {
                    const PieceSet& Y = ySets[ky];
                    const double w = 2.0 * X.w * Y.w;
                    for (int u = 0; u < Y.count; ++u) {
                        const double* colA = G + (Y.a + static_cast<int64_t>(u) * Y.aStep) * ld;
                        const double* colB = G + (Y.b + static_cast<int64_t>(u) * Y.bStep) * ld;
                        const double kA = w * colA[a], kB = w * colB[a];
                        for (int i = 0; i < m; ++i) acc[i] += kA * colB[b + i] + kB * colA[b + i];
                    }
                }
            }
        }
        if (store)
            for (int i = 0; i < m; ++i) hcol[i0 + i] = 0.0 + acc[i];
        else
            for (int i = 0; i < m; ++i) hcol[i0 + i] += acc[i];
    }
}

// grad[x] -= 2 sum w G[b,a] for every entry x of the kind (G square; [b,a] is the
// [left, right] entry for rectangular blocks, whose Gram matrix is a host product).
template <class W>
void addGradient(const double* G, int ldG, double* grad, W s) {
    const int64_t ld = ldG;
    PieceSet sets[4];
    for (; s.j < s.count; next(s)) {
        if (!hasTerms(s)) continue;
        int x = s.pos;
        for (int run = 0, nRuns = runCount(s); run < nRuns; ++run) {
            int len;
            const int nSets = runPieces(s, run, sets, &len);
            for (int i = 0; i < len; ++i, ++x) {
                double v = 0.0;
                for (int k = 0; k < nSets; ++k)
                    for (int t = 0; t < sets[k].count; ++t)
                        v += sets[k].w * G[sets[k].b + t * sets[k].bStep + i +
                                           (sets[k].a + static_cast<int64_t>(t) * sets[k].aStep) * ld];
                grad[x] -= 2.0 * v;
            }
        }
    }
}

// Entries of all blocks of a walk.
template <class W>
int64_t walkLength(W s) {
    int64_t n = 0;
    for (; s.j < s.count; next(s)) n += blockLength(s);
    return n;
}

// hcol[0 .. n-1] := 0.
inline void zeroRun(double* hcol, int64_t n) {
    for (int64_t i = 0; i < n; ++i) hcol[i] = 0.0;
}

// Hessian entries between the entries x of walk sx (rows of hess, rows of G) and
// the entries y of walk sy (columns of hess, columns of G), each formed once and
// added once. With `diagonal` both walks are the same kind and only x <= y is
// formed; otherwise the whole rectangle. With `store` every entry of that
// region is written instead: its value, or 0 where a block has no terms.
template <class WX, class WY>
void addHessian(const double* G, int ldG, double* hess, int N, const WX sx, WY sy, bool diagonal, bool store = false) {
    const int64_t ld = ldG;
    const int64_t xLength = store ? walkLength(sx) : 0;
    PieceSet yRun[4], ySets[4], xSets[4];
    for (; sy.j < sy.count; next(sy)) {
        if (!hasTerms(sy)) {
            if (store)
                for (int64_t y = sy.pos, yEnd = sy.pos + blockLength(sy); y < yEnd; ++y)
                    zeroRun(hess + y * N + sx.pos, diagonal ? y - sx.pos + 1 : xLength);
            continue;
        }
        int y = sy.pos;
        for (int runY = 0, nRunsY = runCount(sy); runY < nRunsY; ++runY) {
            int lenY;
            const int ny = runPieces(sy, runY, yRun, &lenY);
            for (int iy = 0; iy < lenY; ++iy, ++y) {
                for (int k = 0; k < ny; ++k) {
                    ySets[k] = yRun[k];
                    ySets[k].b += iy;
                }
                double* hcol = hess + static_cast<int64_t>(y) * N;
                WX s = sx;
                const int lastBlock = diagonal ? sy.j : s.count - 1;
                for (; s.j <= lastBlock; next(s)) {
                    if (!hasTerms(s)) {
                        if (store) {
                            const int64_t end = diagonal && s.j == sy.j ? y + 1 : s.pos + blockLength(s);
                            zeroRun(hcol + s.pos, end - s.pos);
                        }
                        continue;
                    }
                    const bool clip = diagonal && s.j == sy.j;  // y's own block: stop at x = y
                    int x = s.pos;
                    for (int run = 0, nRuns = runCount(s); run < nRuns; ++run) {
                        if (clip && x > y) break;
                        int len;
                        const int nx = runPieces(s, run, xSets, &len);
                        const int use = (clip && len > y - x + 1) ? y - x + 1 : len;
                        if (use > 0) addRun(G, ld, hcol + x, use, xSets, nx, ySets, ny, store);
                        x += len;
                    }
                }
            }
        }
    }
}

}  // namespace pieces
