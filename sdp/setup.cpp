// The working data straight from the factors: block variables, the oxcore
// description over them, At from the factor rows (rank-one pieces, one pass
// to count and one to fill), LP and bound rows, equalities, free variables.
#include "sdp/setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/layout.h"
#include "sdp/dense.h"

#include <new>

// Builds the solver's working data from a problem given by its factors. setupWork decodes the
// layout, then binds each nonempty LMI to its variables and takes its At from the caller or from
// the factor rows; bounds on Hermitian pairs become real blocks of twice the order. LP rows and
// finite scalar bounds are merged into G and h, equalities become a dense E, and the variables are
// finally sorted into cone and free ones. Column j of a block's At belongs to variable vars[j], so
// the loops that list variables and those that produce columns must keep the same order. The
// arrays built here come from the pool, while some pointers still refer to the caller's problem.
void cscTimes(const Csc& A, const double* x, double* y) {
    for (int64_t i = 0; i < A.rows; ++i) y[i] = 0;
    for (int64_t j = 0; j < A.cols; ++j) {
        const double xj = x[j];
        if (xj == 0) continue;
        for (int64_t k = A.start[j]; k < A.start[j + 1]; ++k) y[A.index[k]] += A.value[k] * xj;
    }
}

// Each y[j] is the dot product of column j with x, so x has A.rows entries and y has A.cols. y is
// written while x is still being read, so the two must not overlap.
void cscTransTimes(const Csc& A, const double* x, double* y) {
    for (int64_t j = 0; j < A.cols; ++j) {
        double s = 0;
        for (int64_t k = A.start[j]; k < A.start[j + 1]; ++k) s += A.value[k] * x[A.index[k]];
        y[j] = s;
    }
}

namespace {

// One rank-two piece coef (a b' + b a') of a coefficient matrix; a and b are
// d-vectors with stride (factor rows have the row count as stride).
struct Piece {
    // Entry i of a is a[i * sa], and entry i of b is b[i * sb]; the vectors are read in place, not
    // copied.
    const double* a;
    int64_t sa;
    const double* b;
    int64_t sb;
    // When a and b are the same vector the two products coincide, so coef 0.5 yields exactly a a'.
    double coef;
};

// Accumulates pieces into a dense d x d buffer, remembering the entries
// touched, and writes them out as one column of At.
struct Column {
    // Between columns buf and touched are all zero and count is 0. addPiece relies on this and
    // flushColumn restores it.
    int d;
    double* buf;    // d x d
    // Kept apart from buf because a sum can cancel to zero and become nonzero again; testing buf
    // alone could list an entry twice.
    char* touched;  // d x d
    int64_t* list;  // touched entries
    // Never exceeds d * d, the length of list, because touched lets an entry in only once per
    // column.
    int64_t count;
    // Scratch for one addPiece call; nothing in it carries over to the next piece.
    int* ia;  // support of a
    int* ib;
};

// Finds the nonzero positions of a and b first, then visits only their na * nb pairs, so sparse
// factor rows cost far less than d * d.
void addPiece(Column* col, const Piece& p) {
    const int d = col->d;
    int na = 0, nb = 0;
    for (int i = 0; i < d; ++i) {
        if (p.a[i * p.sa] != 0) col->ia[na++] = i;
        if (p.b[i * p.sb] != 0) col->ib[nb++] = i;
    }
    for (int s = 0; s < na; ++s) {
        const int i = col->ia[s];
        const double ai = p.coef * p.a[i * p.sa];
        for (int t = 0; t < nb; ++t) {
            const int j = col->ib[t];
            const double v = ai * p.b[j * p.sb];
            // Entries are numbered by columns: with d = 3, the pair i = 2, j = 0 gives e1 = 2 and
            // e2 = 6. The cast comes before the multiplication so that the product is formed in 64
            // bits.
            const int64_t e1 = i + static_cast<int64_t>(j) * d, e2 = j + static_cast<int64_t>(i) * d;
            // On the diagonal e1 equals e2 and receives v twice, which is right: a_i b_i + b_i
            // a_i. Off the diagonal both mirror entries get the same v, so the buffer stays
            // exactly symmetric.
            col->buf[e1] += v;
            col->buf[e2] += v;
            // The first test marks e1 before e2 is looked at, so a diagonal entry is listed once.
            if (!col->touched[e1]) col->touched[e1] = 1, col->list[col->count++] = e1;
            if (!col->touched[e2]) col->touched[e2] = 1, col->list[col->count++] = e2;
        }
    }
}

// Writes the touched entries (nonzero ones) into out (null: counts only) and
// clears the buffer; returns the number of entries.
int64_t flushColumn(Column* col, int64_t* outIndex, double* outValue) {
    const int64_t dd = static_cast<int64_t>(col->d) * col->d;
    int64_t n = 0;
    // With d = 8 the limit is 64 / 16 = 4, so a fifth touched entry switches from sorting to the
    // scan. Both ways write the indices in ascending order.
    if (col->count > dd / 16) {
        // A dense column: one pass over the buffer in order instead of a sort.
        for (int64_t e = 0; e < dd; ++e) {
            if (!col->touched[e]) continue;
            // Sums that cancelled to exactly zero are left out. The counting and filling passes
            // add the same pieces in the same order, so they leave out the same entries and their
            // counts agree.
            if (col->buf[e] != 0) {
                // outIndex alone decides whether anything is written, so the two output arrays
                // must be both given or both null.
                if (outIndex != nullptr) outIndex[n] = e, outValue[n] = col->buf[e];
                ++n;
            }
            col->buf[e] = 0;
            col->touched[e] = 0;
        }
        col->count = 0;
        return n;
    }
    std::sort(col->list, col->list + col->count);
    for (int64_t k = 0; k < col->count; ++k) {
        const int64_t e = col->list[k];
        if (col->buf[e] != 0) {
            if (outIndex != nullptr) outIndex[n] = e, outValue[n] = col->buf[e];
            ++n;
        }
        // Clearing just the listed entries leaves the whole buffer zero again at a cost that
        // follows count, not d * d.
        col->buf[e] = 0;
        col->touched[e] = 0;
    }
    col->count = 0;
    return n;
}

// The layout of a problem decoded from its layout vector.
struct FullLayout {
    int nSym, nSkew, nRect, nScalar;
    // Points into the problem's layout vector: the nSym orders, the nSkew orders, the nRect row
    // counts, then the nRect column counts.
    const double* sizes;
    int64_t N;
};

// The first four numbers are the counts and the sizes follow. For example 1, 0, 1, 2, 3, 2, 4
// describes one symmetric block of order 3, one 2 x 4 rectangular block and two scalars, so N = 6
// + 8 + 2 = 16.
FullLayout fullLayout(const SdpProblem& p) {
    FullLayout L;
    L.nSym = truncateCount(p.layout[0]);
    L.nSkew = truncateCount(p.layout[1]);
    L.nRect = truncateCount(p.layout[2]);
    L.nScalar = truncateCount(p.layout[3]);
    L.sizes = p.layout + 4;
    int64_t N = 0;
    for (int i = 0; i < L.nSym; ++i) N += symLength(truncateCount(L.sizes[i]));
    for (int i = 0; i < L.nSkew; ++i) N += skewLength(truncateCount(L.sizes[L.nSym + i]));
    for (int i = 0; i < L.nRect; ++i)
        N += static_cast<int64_t>(truncateCount(L.sizes[L.nSym + L.nSkew + i])) *
             truncateCount(L.sizes[L.nSym + L.nSkew + L.nRect + i]);
    L.N = N + L.nScalar;
    return L;
}

// A table that is not given reads as zeros, so an LMI without terms of some kind may leave its
// pointer null.
double count(const double* table, int64_t i) { return table == nullptr ? 0.0 : table[i]; }

// Which blocks and scalars of the layout have terms in LMI m, in the order of
// the packed vector, and the block's variable list and oxcore description.
void bindLmiBlock(const SdpLmi& m, const FullLayout& FL, SdpPool* pool, Block* B) {
    const int nSym = FL.nSym, nSkew = FL.nSkew, nRect = FL.nRect, nScalar = FL.nScalar;
    const double* symOrd = FL.sizes;
    const double* skewOrd = symOrd + nSym;
    const double* rectP = skewOrd + nSkew;
    const double* rectQ = rectP + nRect;
    // The keep arrays map a position among the kept blocks to its position in the full layout; the
    // loops below rely on their ascending order.
    int* keepS = poolArray<int>(pool, nSym);
    int* keepK = poolArray<int>(pool, nSkew);
    int* keepR = poolArray<int>(pool, nRect);
    int* keepV = poolArray<int>(pool, nScalar);
    int ns = 0, nk = 0, nr = 0, nv = 0;
    int64_t total = 0;
    for (int i = 0; i < nSym; ++i) {
        const int n = truncateCount(symOrd[i]);
        // symCounts holds three runs of nSym numbers: the plus terms, the minus terms and the pair
        // terms. A block with none of them adds no variables to this LMI.
        const double t = count(m.symCounts, i) + count(m.symCounts, i + nSym) + count(m.symCounts, i + 2 * nSym);
        if (n > 0 && t > 0) keepS[ns++] = i, total += symLength(n);
    }
    for (int i = 0; i < nSkew; ++i) {
        const int k = truncateCount(skewOrd[i]);
        if (k > 0 && count(m.skewCounts, i) > 0) keepK[nk++] = i, total += skewLength(k);
    }
    for (int i = 0; i < nRect; ++i) {
        const int a = truncateCount(rectP[i]), b = truncateCount(rectQ[i]);
        // A block with one zero side is kept although it adds no variables: with a = 0 and b = 5
        // each term still takes five rows of the right factor, and forEachPiece must step over
        // them to reach the next block's rows.
        if ((a > 0 || b > 0) && count(m.rectCounts, i) > 0) keepR[nr++] = i, total += static_cast<int64_t>(a) * b;
    }
    for (int v = 0; v < nScalar; ++v)
        if (count(m.scalarCounts, v) + count(m.scalarCounts, v + nScalar) > 0) keepV[nv++] = v, ++total;

    B->nv = total;
    // vars[j] is the index in the full packed vector of the block's variable j. The order is
    // symmetric, skew, rectangular, scalar, each block's entries being consecutive.
    B->vars = poolArray<int64_t>(pool, total);
    int64_t at = 0;
    BlockLayout full;
    full.nSym = nSym, full.nSkew = nSkew, full.nRect = nRect, full.nScalar = nScalar;
    full.sizes = FL.sizes;
    int64_t NS = 0, NK = 0, NR = 0;
    for (int i = 0; i < nSym; ++i) NS += symLength(truncateCount(symOrd[i]));
    for (int i = 0; i < nSkew; ++i) NK += skewLength(truncateCount(skewOrd[i]));
    for (int i = 0; i < nRect; ++i) NR += static_cast<int64_t>(truncateCount(rectP[i])) * truncateCount(rectQ[i]);
    full.NS = static_cast<int>(NS), full.NK = static_cast<int>(NK), full.NR = static_cast<int>(NR);
    for (int s = 0; s < ns; ++s) {
        const int64_t st = symBlockStart(full, keepS[s]), len = symLength(truncateCount(symOrd[keepS[s]]));
        for (int64_t e = 0; e < len; ++e) B->vars[at++] = st + e;
    }
    for (int s = 0; s < nk; ++s) {
        const int64_t st = skewBlockStart(full, keepK[s]), len = skewLength(truncateCount(skewOrd[keepK[s]]));
        for (int64_t e = 0; e < len; ++e) B->vars[at++] = st + e;
    }
    for (int s = 0; s < nr; ++s) {
        const int64_t st = rectBlockStart(full, keepR[s]);
        const int64_t len = static_cast<int64_t>(truncateCount(rectP[keepR[s]])) * truncateCount(rectQ[keepR[s]]);
        for (int64_t e = 0; e < len; ++e) B->vars[at++] = st + e;
    }
    // Scalars sit behind all matrix entries of the packed vector, hence the offset NS + NK + NR
    // over the full layout, not over the kept blocks.
    for (int s = 0; s < nv; ++s) B->vars[at++] = NS + NK + NR + keepV[s];

    // The sub-layout over the kept blocks and its tables.
    CoreProblem& P = B->core;
    P = CoreProblem{};
    BlockLayout& L = P.L;
    L.nSym = ns, L.nSkew = nk, L.nRect = nr, L.nScalar = nv;
    // The same arrangement as the full layout's sizes, with rectangular blocks taking two numbers
    // each: all row counts first, then all column counts.
    double* sizes = poolArray<double>(pool, ns + nk + 2 * nr);
    for (int s = 0; s < ns; ++s) sizes[s] = symOrd[keepS[s]];
    for (int s = 0; s < nk; ++s) sizes[ns + s] = skewOrd[keepK[s]];
    for (int s = 0; s < nr; ++s) sizes[ns + nk + s] = rectP[keepR[s]], sizes[ns + nk + nr + s] = rectQ[keepR[s]];
    L.sizes = sizes;
    // Has to follow the assignment of counts and sizes and precede the loops below, which read the
    // order and dimension tables it sets up.
    setLayoutTables(&L, poolArray<int>(pool, layoutTableSize(L)));
    int64_t ls = 0, lk = 0, lr = 0;
    L.maxSymOrder = L.maxSkewOrder = L.maxRectDim = 0;
    for (int s = 0; s < ns; ++s) ls += symLength(L.symOrder[s]), L.maxSymOrder = std::max(L.maxSymOrder, L.symOrder[s]);
    for (int s = 0; s < nk; ++s)
        lk += skewLength(L.skewOrder[s]), L.maxSkewOrder = std::max(L.maxSkewOrder, L.skewOrder[s]);
    for (int s = 0; s < nr; ++s) {
        lr += static_cast<int64_t>(L.rectRows[s]) * L.rectCols[s];
        L.maxRectDim = std::max(L.maxRectDim, std::max(L.rectRows[s], L.rectCols[s]));
    }
    L.NS = static_cast<int>(ls), L.NK = static_cast<int>(lk), L.NR = static_cast<int>(lr);
    L.N = static_cast<int>(ls + lk + lr + nv);

    TermCounts& T = P.T;
    setTermCountTables(L, poolArray<int>(pool, termCountInts(L)), &T);
    for (int s = 0; s < ns; ++s) {
        // T is indexed by kept position while the caller's table is indexed by layout position, so
        // each lookup goes through keepS, plus the offset of its run.
        T.symPlus[s] = truncateCount(count(m.symCounts, keepS[s]));
        T.symMinus[s] = truncateCount(count(m.symCounts, keepS[s] + nSym));
        T.symPair[s] = truncateCount(count(m.symCounts, keepS[s] + 2 * nSym));
    }
    for (int s = 0; s < nk; ++s) T.skewPair[s] = truncateCount(count(m.skewCounts, keepK[s]));
    for (int s = 0; s < nr; ++s) T.rectPair[s] = truncateCount(count(m.rectCounts, keepR[s]));
    T.scalarPlusTotal = T.scalarMinusTotal = 0;
    for (int s = 0; s < nv; ++s) {
        T.scalarPlus[s] = truncateCount(count(m.scalarCounts, keepV[s]));
        T.scalarMinus[s] = truncateCount(count(m.scalarCounts, keepV[s] + nScalar));
        T.scalarPlusTotal += T.scalarPlus[s];
        T.scalarMinusTotal += T.scalarMinus[s];
    }
    CoreFactors& F = P.F;
    // The factor arrays are used in place, so they must outlive the block. No rows need to be
    // skipped for the dropped blocks: a block of order zero or without terms occupies none.
    F.symPlusFactors = m.symPlusFactors, F.symMinusFactors = m.symMinusFactors;
    F.symPairLeft = m.symPairLeft, F.symPairRight = m.symPairRight;
    F.symPlusRows = static_cast<int>(m.symPlusRows), F.symMinusRows = static_cast<int>(m.symMinusRows);
    F.symPairRows = static_cast<int>(m.symPairRows);
    F.skewPairLeft = m.skewPairLeft, F.skewPairRight = m.skewPairRight;
    F.skewPairRows = static_cast<int>(m.skewPairRows);
    F.rectPairLeft = m.rectPairLeft, F.rectPairRight = m.rectPairRight;
    F.rectLeftRows = static_cast<int>(m.rectLeftRows), F.rectRightRows = static_cast<int>(m.rectRightRows);
    F.scalarPlusColumns = m.scalarPlusColumns, F.scalarMinusColumns = m.scalarMinusColumns;
    // A leading dimension that is not given means columns packed without gaps, so it falls back to
    // m.d.
    F.scalarPlusLd = static_cast<int>(m.scalarPlusLd > 0 ? m.scalarPlusLd : m.d);
    F.scalarMinusLd = static_cast<int>(m.scalarMinusLd > 0 ? m.scalarMinusLd : m.d);
    F.rScalar = T.scalarPlusTotal + T.scalarMinusTotal;
    P.d = m.d;
    P.matrixOnly = false;
    P.crossBlocks = true;
    // The longest side among rectangular blocks that have terms; stays 0 when there are none.
    int panel = 0;
    for (int s = 0; s < nr; ++s)
        if (T.rectPair[s] > 0) panel = std::max(panel, std::max(L.rectRows[s], L.rectCols[s]));
    P.rectPanel = panel;
    P.symValues = poolArray<double>(pool, L.NS);
    P.skewValues = poolArray<double>(pool, L.NK);
    P.rectValues = poolArray<double>(pool, L.NR);
    P.scalarValues = poolArray<double>(pool, L.nScalar);
}

// Calls visit(j, piece) for every rank-two piece of every variable j of the
// block (j indexes B.vars), in the order of B.vars.
template <class Visit>
void forEachPiece(const Block& B, Visit visit) {
    const CoreProblem& P = B.core;
    const BlockLayout& L = P.L;
    const TermCounts& T = P.T;
    const CoreFactors& F = P.F;
    // Advances once per variable even when that variable has no terms, so j stays in step with
    // B.vars. The visitor sees j in nondecreasing order, possibly with gaps, and formBlockAt
    // depends on both.
    int64_t j = 0;
    // Factor rows of successive blocks are stacked: term t of the current block starts t * n rows
    // after the running offset, which moves on by terms times order once the block is done.
    int64_t plusRow = 0, minusRow = 0, pairRow = 0;
    for (int s = 0; s < L.nSym; ++s) {
        const int n = L.symOrder[s];
        for (int c = 0; c < n; ++c)
            for (int r = c; r < n; ++r, ++j) {
                for (int t = 0; t < T.symPlus[s]; ++t) {
                    const double* b = F.symPlusFactors + plusRow + static_cast<int64_t>(t) * n;
                    // The variable at (r, c) multiplies b_r b_c' + b_c b_r', where b_r is factor
                    // row r. On the diagonal that would count b_r b_r' twice, hence the
                    // coefficient 0.5.
                    visit(j, Piece{b + r, F.symPlusRows, b + c, F.symPlusRows, r == c ? 0.5 : 1.0});
                }
                for (int t = 0; t < T.symMinus[s]; ++t) {
                    const double* b = F.symMinusFactors + minusRow + static_cast<int64_t>(t) * n;
                    visit(j, Piece{b + r, F.symMinusRows, b + c, F.symMinusRows, r == c ? -0.5 : -1.0});
                }
                for (int t = 0; t < T.symPair[s]; ++t) {
                    const int64_t o = pairRow + static_cast<int64_t>(t) * n;
                    const double *fl = F.symPairLeft + o, *g = F.symPairRight + o;
                    // The variable stands at (r, c) and at (c, r) of the symmetric matrix, and
                    // each position pairs a left row with a right row. On the diagonal the two
                    // positions are one, so the second piece is skipped.
                    visit(j, Piece{fl + r, F.symPairRows, g + c, F.symPairRows, 1.0});
                    if (r != c) visit(j, Piece{fl + c, F.symPairRows, g + r, F.symPairRows, 1.0});
                }
            }
        plusRow += static_cast<int64_t>(T.symPlus[s]) * n;
        minusRow += static_cast<int64_t>(T.symMinus[s]) * n;
        pairRow += static_cast<int64_t>(T.symPair[s]) * n;
    }
    int64_t row = 0;
    for (int s = 0; s < L.nSkew; ++s) {
        const int k = L.skewOrder[s];
        for (int c = 0; c < k; ++c)
            for (int r = c + 1; r < k; ++r, ++j)
                for (int t = 0; t < T.skewPair[s]; ++t) {
                    const int64_t o = row + static_cast<int64_t>(t) * k;
                    const double *fl = F.skewPairLeft + o, *g = F.skewPairRight + o;
                    // The entry at (c, r) is the negative of the one at (r, c), which gives the
                    // second piece its minus sign. The diagonal is zero and has no variables, so r
                    // starts at c + 1.
                    visit(j, Piece{fl + r, F.skewPairRows, g + c, F.skewPairRows, 1.0});
                    visit(j, Piece{fl + c, F.skewPairRows, g + r, F.skewPairRows, -1.0});
                }
        row += static_cast<int64_t>(T.skewPair[s]) * k;
    }
    int64_t leftRow = 0, rightRow = 0;
    for (int s = 0; s < L.nRect; ++s) {
        const int p = L.rectRows[s], q = L.rectCols[s];
        for (int c = 0; c < q; ++c)
            for (int r = 0; r < p; ++r, ++j)
                for (int t = 0; t < T.rectPair[s]; ++t) {
                    const double* fl = F.rectPairLeft + leftRow + static_cast<int64_t>(t) * p;
                    const double* g = F.rectPairRight + rightRow + static_cast<int64_t>(t) * q;
                    // A rectangular entry occurs at a single position, so one piece is enough; the
                    // piece itself supplies the transposed half.
                    visit(j, Piece{fl + r, F.rectLeftRows, g + c, F.rectRightRows, 1.0});
                }
        // Left and right offsets advance separately: two terms of a 3 x 5 block take 6 left rows
        // and 10 right rows.
        leftRow += static_cast<int64_t>(T.rectPair[s]) * p;
        rightRow += static_cast<int64_t>(T.rectPair[s]) * q;
    }
    int64_t plusCol = 0, minusCol = 0;
    for (int s = 0; s < L.nScalar; ++s, ++j) {
        // plusCol runs on across the scalars, so their columns must be stored in scalar order,
        // with all terms of one scalar next to each other.
        for (int t = 0; t < T.scalarPlus[s]; ++t, ++plusCol) {
            const double* u = F.scalarPlusColumns + plusCol * F.scalarPlusLd;
            visit(j, Piece{u, 1, u, 1, 0.5});
        }
        for (int t = 0; t < T.scalarMinus[s]; ++t, ++minusCol) {
            const double* u = F.scalarMinusColumns + minusCol * F.scalarMinusLd;
            visit(j, Piece{u, 1, u, 1, -0.5});
        }
    }
}

// A column of one piece u u' (a scalar variable of one factor column):
// its entries straight from u's support, in the order and with the sums of
// addPiece and flushColumn (each entry the sum of its two products), with
// no buffer. Returns the number of entries; out null: counts only.
int64_t flushRankOne(Column* col, const Piece& p, int64_t* outIndex, double* outValue) {
    const int d = col->d;
    int na = 0;
    bool normal = std::fabs(p.coef) == 0.5 || std::fabs(p.coef) == 1.0;
    for (int i = 0; i < d; ++i) {
        const double a = std::fabs(p.a[i * p.sa]);
        if (a == 0) continue;
        col->ia[na++] = i;
        normal = normal && a >= 1e-150 && a <= 1e150;
    }
    // Counting only: with coef a power of two and the entries of u within
    // 1e+-150, each entry is twice (coef u_i) u_j, neither zero nor past the
    // range, so all na^2 of them are kept.
    if (outIndex == nullptr && normal) return static_cast<int64_t>(na) * na;
    int64_t n = 0;
    for (int t = 0; t < na; ++t) {
        const int j = col->ia[t];
        const double aj = p.a[j * p.sa], cj = p.coef * aj;
        for (int s = 0; s < na; ++s) {
            const int i = col->ia[s];
            const double ai = p.a[i * p.sa];
            const double v = (p.coef * ai) * aj + cj * ai;
            if (v == 0) continue;
            if (outIndex != nullptr) outIndex[n] = i + static_cast<int64_t>(j) * d, outValue[n] = v;
            ++n;
        }
    }
    return n;
}

// formBlockAt's passes over the block's pieces: counts (idx and val null:
// At.start from the column sizes) or the fill of the entries at At.start.
// A column of one piece u u' is written straight from u (gpp's block after
// the facial reduction: 124 dense columns of 123^2 entries, whose buffered
// passes were a third of the solve); the others go through the buffer.
void blockAtPass(SdpPool* pool, Block* B, int64_t* idx, double* val) {
    const int d = B->d;
    int64_t* counts = B->At.start;
    Column col;
    int64_t cur = 0;
    // The first piece of the current column waits: alone and of the form
    // u u', the column is written from it; else it goes into the buffer.
    Piece first{};
    int pieces = 0;
    auto flushTo = [&](int64_t j) {
        while (cur < j) {
            int64_t* outIndex = idx == nullptr ? nullptr : idx + counts[cur];
            double* outValue = val == nullptr ? nullptr : val + counts[cur];
            const bool rankOne = pieces == 1 && first.a == first.b && first.sa == first.sb;
            if (pieces == 1 && !rankOne) addPiece(&col, first);
            const int64_t n =
                rankOne ? flushRankOne(&col, first, outIndex, outValue) : flushColumn(&col, outIndex, outValue);
            if (idx == nullptr) counts[cur + 1] = n;
            pieces = 0;
            ++cur;
        }
    };
    void* mark = poolMark(*pool);
    col.d = d;
    col.buf = poolArray<double>(pool, sq(d));
    col.touched = poolArray<char>(pool, sq(d));
    col.list = poolArray<int64_t>(pool, sq(d));
    col.count = 0;
    col.ia = poolArray<int>(pool, d);
    col.ib = poolArray<int>(pool, d);
    forEachPiece(*B, [&](int64_t j, const Piece& pc) {
        flushTo(j);
        if (pieces == 0) {
            first = pc;
        } else {
            if (pieces == 1) addPiece(&col, first);
            addPiece(&col, pc);
        }
        ++pieces;
    });
    flushTo(B->nv);
    poolReleaseTo(pool, mark);
}

}  // namespace

void countBlockAt(SdpPool* pool, Block* B) {
    // The column starts first: they stay, and the pass's buffers above them
    // are given back.
    B->At.start = poolArray<int64_t>(pool, B->nv + 1);
    B->At.rows = sq(B->d);
    B->At.cols = B->nv;
    B->At.index = nullptr;
    B->At.value = nullptr;
    blockAtPass(pool, B, nullptr, nullptr);
    int64_t* counts = B->At.start;
    counts[0] = 0;
    for (int64_t j = 0; j < B->nv; ++j) counts[j + 1] += counts[j];
}

void fillBlockAt(SdpPool* pool, Block* B) {
    const int64_t nnz = B->At.start[B->nv];
    B->At.index = poolArrayUnzeroed<int64_t>(pool, nnz);  // every entry is written by the fill
    B->At.value = poolArrayUnzeroed<double>(pool, nnz);
    blockAtPass(pool, B, B->At.index, B->At.value);
}

void formBlockAt(SdpPool* pool, Block* B) {
    countBlockAt(pool, B);
    fillBlockAt(pool, B);
}

void completeBlockAt(Work* w, SdpPool* pool) {
    for (int b = 0; b < w->nLmi; ++b)
        if (w->blk[b].At.index == nullptr) fillBlockAt(pool, &w->blk[b]);
}

namespace {

// At of an LMI block from the caller's At (d^2 x N), restricted to the
// block's variables.
void copyGivenAt(const SdpSparse& A, SdpPool* pool, Block* B) {
    // The start array comes zeroed from the pool, which makes every column empty; index and value
    // are then never read.
    if (A.colStart == nullptr) {  // held all-zero
        B->At.rows = sq(B->d);
        B->At.cols = B->nv;
        B->At.start = poolArray<int64_t>(pool, B->nv + 1);
        return;
    }
    // Counts stored entries, explicit zeros included, so it is an upper bound for the allocation.
    // The copy drops the zeros, which is why the starts are taken from the running position and
    // not from the caller's.
    int64_t nnz = 0;
    for (int64_t j = 0; j < B->nv; ++j) nnz += A.colStart[B->vars[j] + 1] - A.colStart[B->vars[j]];
    B->At.rows = sq(B->d);
    B->At.cols = B->nv;
    B->At.start = poolArray<int64_t>(pool, B->nv + 1);
    B->At.index = poolArray<int64_t>(pool, nnz);
    B->At.value = poolArray<double>(pool, nnz);
    int64_t at = 0;
    // The caller's columns are numbered by the full packed vector, the block's by position in
    // vars.
    for (int64_t j = 0; j < B->nv; ++j) {
        B->At.start[j] = at;
        for (int64_t k = A.colStart[B->vars[j]]; k < A.colStart[B->vars[j] + 1]; ++k)
            if (A.value[k] != 0) B->At.index[at] = A.rowIndex[k], B->At.value[at] = A.value[k], ++at;
    }
    B->At.start[B->nv] = at;
}

// Writes a bound on a Hermitian matrix as a real symmetric block [S K; -K S] of order 2n, with S
// symmetric and K skew. That real matrix is positive semidefinite exactly when the complex one is,
// which doubles the order but keeps the arithmetic real.
void bindHermBlock(const SdpHermBound& hb, BlockKind kind, const FullLayout& FL, SdpPool* pool, Block* B) {
    const int n = hb.n, d = 2 * n;
    BlockLayout full;
    full.nSym = FL.nSym, full.nSkew = FL.nSkew, full.nRect = FL.nRect, full.nScalar = FL.nScalar;
    full.sizes = FL.sizes;
    int64_t NS = 0;
    for (int i = 0; i < FL.nSym; ++i) NS += symLength(truncateCount(FL.sizes[i]));
    full.NS = static_cast<int>(NS);
    const int64_t offX = symBlockStart(full, hb.symIndex), offY = skewBlockStart(full, hb.skewIndex);
    const int64_t nx = symLength(n), ny = skewLength(n);
    B->d = d;
    B->nv = nx + ny;
    B->vars = poolArray<int64_t>(pool, B->nv);
    // Symmetric entries come first, then skew ones, each column by column. The two loops that fill
    // At below must emit their columns in this same order.
    for (int64_t e = 0; e < nx; ++e) B->vars[e] = offX + e;
    for (int64_t e = 0; e < ny; ++e) B->vars[nx + e] = offY + e;
    // A floor requires the variable minus the bound to be positive semidefinite, a ceiling the
    // bound minus the variable. So sg multiplies the variables in At and -sg the bound in A0.
    const double sg = kind == blockFloor ? 1.0 : -1.0;
    B->A0 = poolArray<double>(pool, sq(d));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Reads just the upper triangle of the bound's two parts. The lower one is mirrored,
            // with the sign flipped for the skew part, whose diagonal is taken as zero whatever is
            // stored there.
            const double s = i <= j ? hb.boundSym[i + j * hb.ld] : hb.boundSym[j + i * hb.ld];
            const double k = i < j ? hb.boundSkew[i + j * hb.ld] : (i > j ? -hb.boundSkew[j + i * hb.ld] : 0.0);
            B->A0[i + j * d] = -sg * s;
            B->A0[(n + i) + (n + j) * static_cast<int64_t>(d)] = -sg * s;
            B->A0[i + (n + j) * static_cast<int64_t>(d)] = -sg * k;
            B->A0[(n + i) + j * static_cast<int64_t>(d)] = sg * k;
        }
    // x(r, c) puts E_rc + E_cr into both diagonal blocks; y(r, c), r > c, puts
    // Y' (+1 at (c, r), -1 at (r, c)) into Qk at the top right and -Qk at the
    // bottom left; negated for an upper bound.
    B->At.rows = sq(d);
    B->At.cols = B->nv;
    B->At.start = poolArray<int64_t>(pool, B->nv + 1);
    // Four entries per variable is an upper bound: a diagonal symmetric variable has only two. The
    // starts follow the real position, so the unused room stays at the end.
    B->At.index = poolArray<int64_t>(pool, 4 * B->nv);
    B->At.value = poolArray<double>(pool, 4 * B->nv);
    int64_t at = 0, j = 0;
    // Sorts the few entries by index, moving the values along, and appends them as column j. With
    // n = 2 the skew variable at r = 1, c = 0 arrives as 12, 9, 6, 3 and is stored as 3, 6, 9, 12
    // with signs sg, -sg, -sg, sg.
    auto put = [&](int64_t e[4], double v[4], int cnt) {
        for (int a = 0; a < cnt; ++a)
            for (int b = a + 1; b < cnt; ++b)
                if (e[b] < e[a]) std::swap(e[a], e[b]), std::swap(v[a], v[b]);
        B->At.start[j] = at;
        for (int a = 0; a < cnt; ++a) B->At.index[at] = e[a], B->At.value[at] = v[a], ++at;
        ++j;
    };
    // A 64-bit copy of the order, so that the index products below are formed in 64 bits.
    const int64_t D = d;
    for (int c = 0; c < n; ++c)
        for (int r = c; r < n; ++r) {
            int64_t e[4];
            double v[4] = {sg, sg, sg, sg};
            if (r == c) {
                e[0] = r + r * D, e[1] = (n + r) + (n + r) * D;
                put(e, v, 2);
            } else {
                // With n = 2, r = 1, c = 0 these are entries 1 and 4 in the top left quarter and
                // 11 and 14 in the bottom right one.
                e[0] = r + c * D, e[1] = c + r * D, e[2] = (n + r) + (n + c) * D, e[3] = (n + c) + (n + r) * D;
                put(e, v, 4);
            }
        }
    for (int c = 0; c < n; ++c)
        for (int r = c + 1; r < n; ++r) {
            int64_t e[4] = {c + (n + r) * D, r + (n + c) * D, (n + c) + r * D, (n + r) + c * D};
            double v[4] = {sg, -sg, -sg, sg};
            put(e, v, 4);
        }
    B->At.start[B->nv] = at;
}

// A sparse matrix of the problem (compressed columns) as a Csc of the pool.
void copySparse(const SdpSparse& A, int64_t rows, int64_t cols, SdpPool* pool, Csc* out) {
    // The dimensions come from the arguments, not from A, so an absent matrix still yields a valid
    // empty one with cols + 1 starts.
    out->rows = rows;
    out->cols = cols;
    out->start = poolArray<int64_t>(pool, cols + 1);
    const int64_t nnz = A.colStart == nullptr || A.cols == 0 ? 0 : A.colStart[A.cols];
    // May stay unzeroed because the copies below overwrite all nnz entries.
    out->index = poolArrayUnzeroed<int64_t>(pool, nnz);
    out->value = poolArrayUnzeroed<double>(pool, nnz);
    // Leaves before the caller's arrays are touched, which may be null here; the zeroed starts
    // already describe empty columns.
    if (nnz == 0) return;
    for (int64_t j = 0; j <= cols; ++j) out->start[j] = A.colStart[j];
    std::memcpy(out->index, A.rowIndex, sizeof(int64_t) * nnz);
    std::memcpy(out->value, A.value, sizeof(double) * nnz);
}

}  // namespace

void setupWork(const SdpProblem& p, SdpPool* pool, Work* w) {
    const FullLayout FL = fullLayout(p);
    const int64_t N = FL.N;
    w->N = N;
    w->c = p.c;
    w->normc = norm2(p.c, N);
    w->nScalar = FL.nScalar;

    int nb = 0;
    for (int b = 0; b < p.nLmi; ++b)
        if (p.lmi[b].d > 0) ++nb;
    const int nLmi = nb;
    nb += p.nFloor + p.nCeil;
    w->nb = nb;
    w->nLmi = nLmi;
    w->blk = poolArray<Block>(pool, nb);
    for (int b = 0; b < nb; ++b) new (&w->blk[b]) Block();
    w->lmiBlock = poolArray<int>(pool, p.nLmi);
    int k = 0;
    for (int b = 0; b < p.nLmi; ++b) {
        const SdpLmi& m = p.lmi[b];
        if (m.d == 0) {
            w->lmiBlock[b] = -1;
            continue;
        }
        w->lmiBlock[b] = k;
        Block* B = &w->blk[k++];
        B->kind = blockLmi;
        B->source = b;
        B->d = m.d;
        bindLmiBlock(m, FL, pool, B);
        B->A0 = poolArray<double>(pool, sq(m.d));
        for (int64_t j = 0; j < m.d; ++j)
            for (int64_t i = 0; i <= j; ++i) {
                const double v = m.constTerm[i + j * m.d];
                B->A0[i + j * m.d] = v;
                B->A0[j + i * m.d] = v;
            }
        if (m.At.rows != 0 || m.At.cols != 0)
            copyGivenAt(m.At, pool, B);
        else
            formBlockAt(pool, B);
    }
    for (int t = 0; t < p.nFloor + p.nCeil; ++t) {
        const bool fl = t < p.nFloor;
        Block* B = &w->blk[k++];
        B->kind = fl ? blockFloor : blockCeil;
        B->source = fl ? t : t - p.nFloor;
        bindHermBlock(fl ? p.floors[t] : p.ceils[t - p.nFloor], B->kind, FL, pool, B);
    }

    // LP rows, then x_v - lo_v >= 0 and up_v - x_v >= 0 for finite bounds.
    const int64_t nlp = p.G.rows;
    int64_t nLo = 0, nUp = 0;
    for (int64_t v = 0; v < FL.nScalar; ++v) {
        if (p.lo != nullptr && std::isfinite(p.lo[v])) ++nLo;
        if (p.up != nullptr && std::isfinite(p.up[v])) ++nUp;
    }
    w->nlp = nlp;
    w->nLo = nLo;
    w->nUp = nUp;
    w->nl = nlp + nLo + nUp;
    w->iLo = poolArray<int64_t>(pool, nLo);
    w->iUp = poolArray<int64_t>(pool, nUp);
    w->h = poolArray<double>(pool, w->nl);
    for (int64_t i = 0; i < nlp; ++i) w->h[i] = p.h != nullptr ? p.h[i] : 0.0;
    int64_t a = 0, b2 = 0;
    for (int64_t v = 0; v < FL.nScalar; ++v) {
        if (p.lo != nullptr && std::isfinite(p.lo[v])) w->h[nlp + a] = -p.lo[v], w->iLo[a++] = v;
        if (p.up != nullptr && std::isfinite(p.up[v])) w->iUp[b2++] = v;
    }
    for (int64_t i = 0; i < nUp; ++i) w->h[nlp + nLo + i] = p.up[w->iUp[i]];
    {
        Csc G0;
        SdpSparse g = p.G;
        copySparse(g, nlp, N, pool, &G0);
        if (g.colStart == nullptr || g.cols == 0)
            for (int64_t j = 0; j <= N; ++j) G0.start[j] = 0;
        const int64_t u = N - FL.nScalar;
        int64_t* extra = poolArray<int64_t>(pool, N + 1);  // bound entries per column
        for (int64_t i = 0; i < nLo; ++i) extra[u + w->iLo[i] + 1]++;
        for (int64_t i = 0; i < nUp; ++i) extra[u + w->iUp[i] + 1]++;
        Csc& G = w->G;
        G.rows = w->nl;
        G.cols = N;
        G.start = poolArray<int64_t>(pool, N + 1);
        for (int64_t j = 0; j < N; ++j) G.start[j + 1] = G.start[j] + (G0.start[j + 1] - G0.start[j]) + extra[j + 1];
        G.index = poolArray<int64_t>(pool, G.start[N]);
        G.value = poolArray<double>(pool, G.start[N]);
        for (int64_t j = 0; j < N; ++j) {
            int64_t at = G.start[j];
            for (int64_t q = G0.start[j]; q < G0.start[j + 1]; ++q)
                G.index[at] = G0.index[q], G.value[at] = G0.value[q], ++at;
        }
        // Bound rows come after every LP row, in increasing order.
        int64_t* fill = poolArray<int64_t>(pool, N);
        for (int64_t j = 0; j < N; ++j) fill[j] = G.start[j] + (G0.start[j + 1] - G0.start[j]);
        for (int64_t i = 0; i < nLo; ++i) {
            const int64_t j = u + w->iLo[i];
            G.index[fill[j]] = nlp + i, G.value[fill[j]] = 1.0, ++fill[j];
        }
        for (int64_t i = 0; i < nUp; ++i) {
            const int64_t j = u + w->iUp[i];
            G.index[fill[j]] = nlp + nLo + i, G.value[fill[j]] = -1.0, ++fill[j];
        }
    }

    // Equalities, dense.
    w->neGiven = p.E.rows;
    w->ne = w->neGiven;
    w->E = poolArray<double>(pool, w->ne * N);
    w->f = poolArray<double>(pool, w->ne);
    w->eRow = poolArray<int64_t>(pool, w->ne);
    for (int64_t i = 0; i < w->ne; ++i) w->f[i] = p.f != nullptr ? p.f[i] : 0.0, w->eRow[i] = i;
    if (p.E.colStart != nullptr && p.E.cols > 0)
        for (int64_t j = 0; j < N; ++j)
            for (int64_t q = p.E.colStart[j]; q < p.E.colStart[j + 1]; ++q)
                w->E[p.E.rowIndex[q] + j * w->ne] += p.E.value[q];

    w->fixed = poolArray<char>(pool, N);
    reduceBlocks(w, pool);
    for (int b = 0; b < w->nLmi; ++b) {
        // A reduced block's At was counted, not filled: it is filled here
        // where the products go by At, else only when the NT method needs
        // it (completeBlockAt).
        chooseColumnProducts(pool, &w->blk[b]);
        if (!w->blk[b].byColumns && w->blk[b].At.index == nullptr) fillBlockAt(pool, &w->blk[b]);
    }

    // Variables in no inequality (a reduced block's variable is in none and
    // is not free: the iterations leave it at 0).
    char* used = poolArray<char>(pool, N);
    for (int b = 0; b < nb; ++b)
        for (int64_t j = 0; j < w->blk[b].nv; ++j)
            if (w->blk[b].At.start[j + 1] > w->blk[b].At.start[j]) used[w->blk[b].vars[j]] = 1;
    for (int64_t j = 0; j < N; ++j)
        if (w->G.start[j + 1] > w->G.start[j]) used[j] = 1;
    int64_t nf = 0, nc = 0;
    for (int64_t j = 0; j < N; ++j) nf += used[j] || w->fixed[j] ? 0 : 1, nc += used[j] ? 1 : 0;
    w->nFree = nf;
    w->nCone = nc;
    w->freeVar = poolArray<int64_t>(pool, nf);
    w->coneVar = poolArray<int64_t>(pool, nc);
    int64_t fa = 0, ca = 0;
    for (int64_t j = 0; j < N; ++j) {
        if (used[j])
            w->coneVar[ca++] = j;
        else if (!w->fixed[j])
            w->freeVar[fa++] = j;
    }

    double a0 = 0;
    int64_t nu = w->nl;
    for (int b = 0; b < nb; ++b) {
        a0 += dot(w->blk[b].A0, w->blk[b].A0, sq(w->blk[b].d));
        nu += w->blk[b].d;
    }
    w->nu = nu;
    a0 += dot(w->h, w->h, w->nl) + dot(w->f, w->f, w->ne);
    w->normA0 = std::sqrt(a0);
}

// For an LMI whose variables are all scalars, each coefficient matrix is a signed sum of products
// u u'. Keeping the columns u side by side lets products be formed from them instead of from the
// entries of At. Other blocks return early and are left unchanged.
void chooseColumnProducts(SdpPool* pool, Block* B) {
    const CoreProblem& P = B->core;
    const BlockLayout& L = P.L;
    const TermCounts& T = P.T;
    if (B->kind != blockLmi || L.nSym + L.nSkew + L.nRect > 0 || B->nv == 0) return;
    const int64_t d = B->d, r = T.scalarPlusTotal + T.scalarMinusTotal;
    // An indexed product by At costs about as much as 4 flops of a BLAS
    // product per entry; the column products take 2 d^2 r each.
    const double nnz = static_cast<double>(B->At.start[B->nv]);
    // With d = 100 and r = 50 the column way costs 2 * 10000 * 50 = 1000000, so it is chosen from
    // 250000 entries of At upwards.
    if (4.0 * nnz < 2.0 * static_cast<double>(d) * d * r) return;
    B->byColumns = true;
    B->r = r;
    B->cols = poolArrayUnzeroed<double>(pool, d * r);
    B->colVar = poolArrayUnzeroed<int64_t>(pool, r);
    B->colSign = poolArrayUnzeroed<double>(pool, r);
    int64_t k = 0;
    // All plus columns are numbered first, over all scalars, then the minus ones; the copies below
    // use the same order. s also indexes vars directly, since this block has no matrix variables
    // in front of its scalars.
    for (int s = 0; s < L.nScalar; ++s)
        for (int t = 0; t < T.scalarPlus[s]; ++t, ++k) B->colVar[k] = s, B->colSign[k] = 1.0;
    for (int s = 0; s < L.nScalar; ++s)
        for (int t = 0; t < T.scalarMinus[s]; ++t, ++k) B->colVar[k] = s, B->colSign[k] = -1.0;
    // Copied one at a time because the source columns may be further apart than d, while cols is
    // packed at exactly d.
    for (int64_t q = 0; q < T.scalarPlusTotal; ++q)
        std::memcpy(B->cols + q * d, P.F.scalarPlusColumns + q * P.F.scalarPlusLd, sizeof(double) * d);
    // Placed behind the plus columns: with three of those, the first minus column becomes column
    // 3, matching its entries in colVar and colSign.
    for (int64_t q = 0; q < T.scalarMinusTotal; ++q)
        std::memcpy(B->cols + (T.scalarPlusTotal + q) * d, P.F.scalarMinusColumns + q * P.F.scalarMinusLd,
                    sizeof(double) * d);
}
