// The check of a problem before the solver reads it: the layout, then c, the
// LMI blocks, the LP rows, the bounds, the equalities and the Hermitian
// bounds, each against the layout and the counts, in the order ox_sdp has
// always checked them; last, every given At against the factors. Messages
// name the fields as an Octave user writes them (lmi{2}.symCounts,
// prob.floor(1), indices from 1); the ids are ox_sdp's reasons.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/layout.h"
#include "core/evaluate.h"
#include "sdp/error.h"
#include "sdp/memory.h"
#include "sdp/solver.h"

namespace {

// Walks a problem description read-only and stops at the first rule broken: each check returns
// false after sdpFail or failRule has filled the error. checkLayout turns the layout into a Dims,
// and the later checks measure every shape against it, so it has to come first. Within a block,
// shapes and pointers are settled before values are read. The limit of 2^31-1 is kept throughout
// because bindBlock narrows counts and sizes to int. The final comparison evaluates At and the
// factors at one point and relies on all the earlier checks having passed.
const int64_t kMaxInt = 2147483647;

// The checked layout: counts, size entries and packed lengths.
struct Dims {
    int64_t nSym = 0, nSkew = 0, nRect = 0, nScalar = 0;
    // These four point into the problem's layout vector and are valid only as long as it is.
    const double* symOrder = nullptr;
    const double* skewOrder = nullptr;
    const double* rectRows = nullptr;
    const double* rectCols = nullptr;
    // Packed lengths of the symmetric, skew and rectangular parts; N adds the scalars and is the
    // number of variables.
    int64_t NS = 0, NK = 0, NR = 0, N = 0;
};

// Matches the %lld of the messages on platforms where int64_t is a plain long.
long long ll(int64_t v) { return static_cast<long long>(v); }
// NaN and infinities fail first. What passes is a whole number up to 2^31-1, so the later casts to
// int64_t and int are exact.
bool isCount(double v) { return std::isfinite(v) && v >= 0 && v == std::floor(v) && v <= kMaxInt; }
// A zero or negative dimension counts as empty, so a bad shape cannot give a positive product of
// two negatives.
int64_t numelOf(const SdpShape& s) { return s.rows <= 0 || s.cols <= 0 ? 0 : s.rows * s.cols; }
// Whether a held shape is rows x cols; a held empty one is also "none" when rows is 0.
bool shapeFits(const SdpShape& s, int64_t rows, int64_t cols) {
    // A shape that is not held says nothing and passes; the caller must then test the pointer. For
    // rows = 0, a held 0 x 0 fits as well as a 0 x cols.
    return !s.held || (s.rows == rows && s.cols == cols) || (rows == 0 && numelOf(s) == 0);
}

// "<rule> (<detail>)." with id `id`; returns false.
bool failRule(SdpError* err, const char* id, const char* rule, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
// Formats the detail apart from the rule, then joins both. The rule goes through %s, so text in it
// is not read as a format.
bool failRule(SdpError* err, const char* id, const char* rule, const char* fmt, ...) {
    char detail[240];
    va_list args;
    va_start(args, fmt);
    // Detail that does not fit the buffer is cut, not written past its end.
    std::vsnprintf(detail, sizeof detail, fmt, args);
    va_end(args);
    return sdpFail(err, id, "%s (%s).", rule, detail);
}

// Adds a * b to a sum that stops growing past 2^31-1 (a, b <= 2^31 each).
int64_t addCapped(int64_t sum, int64_t a, int64_t b) {
    // The cap is the value 2^31, which means "too large" and then stays. With a and b within the
    // stated bounds the product is at most 2^62, so the int64_t arithmetic cannot overflow.
    if (sum > kMaxInt) return sum;
    return sum + a * b > kMaxInt ? kMaxInt + 1 : sum + a * b;
}

// ---- Layout and cost ----

bool checkLayout(const SdpProblem& p, Dims* D, SdpError* err) {
    // Reads the layout in stages: the four counts, the length they imply, and only then the size
    // entries. Each stage makes the reads of the next one valid.
    const char* rule = "layout must be a vector of non-negative integers";
    const double* v = p.layout;
    if (v == nullptr || p.layoutLength < 4)
        return failRule(err, "badLayout", rule, "it has %lld entries; the four counts need 4",
                        ll(v == nullptr || p.layoutLength < 0 ? 0 : p.layoutLength));
    for (int64_t i = 0; i < 4; ++i)
        if (!isCount(v[i])) return failRule(err, "badLayout", rule, "entry %lld is %.17g", ll(i + 1), v[i]);
    D->nSym = static_cast<int64_t>(v[0]);
    D->nSkew = static_cast<int64_t>(v[1]);
    D->nRect = static_cast<int64_t>(v[2]);
    D->nScalar = static_cast<int64_t>(v[3]);
    // A rectangular block has two size entries and a scalar none: counts 1, 1, 1, 2 need 4 + 1 + 1
    // + 2 = 8 entries.
    const int64_t want = 4 + D->nSym + D->nSkew + 2 * D->nRect;
    if (p.layoutLength != want)
        return sdpFail(err, "badLayout", "layout has %lld entries, its counts give %lld.", ll(p.layoutLength),
                       ll(want));
    for (int64_t i = 4; i < want; ++i)
        if (!isCount(v[i])) return failRule(err, "badLayout", rule, "entry %lld is %.17g", ll(i + 1), v[i]);
    // The entries lie as all symmetric orders, all skew orders, all rectangular row counts, then
    // all rectangular column counts.
    D->symOrder = v + 4;
    D->skewOrder = D->symOrder + D->nSym;
    D->rectRows = D->skewOrder + D->nSkew;
    D->rectCols = D->rectRows + D->nRect;
    int64_t NS = 0, NK = 0, NR = 0;
    // Stops as soon as the limit is passed. One term is below 2^61, so the sum cannot overflow
    // before the loop condition sees it.
    for (int64_t i = 0; i < D->nSym && NS <= kMaxInt; ++i) {
        const int64_t n = static_cast<int64_t>(D->symOrder[i]);
        // The triangle with its diagonal: order 3 takes 6 variables.
        NS += n * (n + 1) / 2;
    }
    for (int64_t i = 0; i < D->nSkew && NK <= kMaxInt; ++i) {
        const int64_t n = static_cast<int64_t>(D->skewOrder[i]);
        // The triangle without its diagonal: order 3 takes 3 variables, and orders 0 and 1 take
        // none.
        NK += n * (n - 1) / 2;
    }
    for (int64_t i = 0; i < D->nRect && NR <= kMaxInt; ++i)
        NR = addCapped(NR, static_cast<int64_t>(D->rectRows[i]), static_cast<int64_t>(D->rectCols[i]));
    // Each part is tested alone first, so the sum is formed only from values within the limit.
    if (NS > kMaxInt || NK > kMaxInt || NR > kMaxInt || NS + NK + NR + D->nScalar > kMaxInt)
        return sdpFail(err, "badLayout", "layout describes more than 2^31-1 packed variables.");
    D->NS = NS;
    D->NK = NK;
    D->NR = NR;
    D->N = NS + NK + NR + D->nScalar;
    return true;
}

bool checkCost(const SdpProblem& p, const Dims& D, SdpError* err) {
    char rule[96];
    std::snprintf(rule, sizeof rule, "c must be a real finite %lld x 1 vector", ll(D.N));
    // The shape, when held, is compared before the pointer, so a vector of the wrong length is
    // reported by its size.
    if (!shapeFits(p.cShape, D.N, 1))
        return failRule(err, "badCost", rule, "it is %lld x %lld", ll(p.cShape.rows), ll(p.cShape.cols));
    // With no variables a null c is fine, and the loop below does not run.
    if (D.N > 0 && p.c == nullptr) return failRule(err, "badCost", rule, "it is missing");
    for (int64_t i = 0; i < D.N; ++i)
        if (!std::isfinite(p.c[i])) return failRule(err, "badCost", rule, "entry %lld is %.17g", ll(i + 1), p.c[i]);
    return true;
}

// ---- Sparse matrices ----

// Column starts from 0 and not decreasing, row indices in range and
// increasing within a column, values finite. `rule` is the message's start.
bool checkSparse(const SdpSparse& S, const char* id, const char* rule, SdpError* err) {
    // The order of the tests protects the reads: the column starts are verified as a whole before
    // any of them is used to reach a row index or a value.
    if (S.rows < 0 || S.cols < 0) return failRule(err, id, rule, "it is %lld x %lld", ll(S.rows), ll(S.cols));
    // A matrix without column starts counts as having no entries; atAgrees treats it the same way.
    if (S.colStart == nullptr || S.cols == 0) return true;
    if (S.colStart[0] != 0) return failRule(err, id, rule, "its column starts do not begin at 0");
    for (int64_t j = 0; j < S.cols; ++j)
        if (S.colStart[j + 1] < S.colStart[j])
            return failRule(err, id, rule, "its column starts decrease at column %lld", ll(j + 1));
    // The last start is the number of entries. When it is 0, null index and value arrays are
    // accepted.
    if (S.colStart[S.cols] > 0 && (S.rowIndex == nullptr || S.value == nullptr))
        return failRule(err, id, rule, "its row indices or values are missing");
    for (int64_t j = 0; j < S.cols; ++j)
        for (SdpIndex k = S.colStart[j]; k < S.colStart[j + 1]; ++k) {
            // Indices are held from 0 and reported from 1.
            const SdpIndex r = S.rowIndex[k];
            if (r < 0 || r >= S.rows)
                return failRule(err, id, rule, "row index %lld in column %lld is outside 1..%lld", ll(r + 1), ll(j + 1),
                                ll(S.rows));
            // Strictly increasing, so a duplicate is refused too: rows 0, 2, 2 in one column fail
            // at the third entry. The first entry of a column has no predecessor to compare with.
            if (k > S.colStart[j] && r <= S.rowIndex[k - 1])
                return failRule(err, id, rule, "the row indices of column %lld are not increasing", ll(j + 1));
            if (!std::isfinite(S.value[k]))
                return failRule(err, id, rule, "entry (%lld, %lld) is %.17g", ll(r + 1), ll(j + 1), S.value[k]);
        }
    return true;
}

// A dense vector of `want` entries as held in `shape` (any shape when
// !column) with finite values; a held empty one is none when `emptyOk`.
bool checkVector(const double* v, const SdpShape& shape, int64_t want, bool column, const char* id, const char* rule,
                 const char* name, SdpError* err) {
    if (shape.held) {
        // With column set the shape must be want x 1; otherwise any shape with want elements will
        // do, such as 1 x 5 for five entries.
        const bool fits = column ? shapeFits(shape, want, 1) : (numelOf(shape) == want);
        if (!fits && !(want == 0 && numelOf(shape) == 0))
            return failRule(err, id, rule, "%s is %lld x %lld", name, ll(shape.rows), ll(shape.cols));
    }
    // Needed also when the shape is not held, where the pointer is all there is to test.
    if (want > 0 && v == nullptr) return failRule(err, id, rule, "%s is missing", name);
    for (int64_t i = 0; i < want; ++i)
        if (!std::isfinite(v[i])) return failRule(err, id, rule, "%s(%lld) is %.17g", name, ll(i + 1), v[i]);
    return true;
}

// ---- LMI blocks ----

const char* const kFactorNames[8] = {"symPlusFactors", "symMinusFactors", "symPairLeft",  "symPairRight",
                                     "skewPairLeft",   "skewPairRight",   "rectPairLeft", "rectPairRight"};

// The index k means the same factor here, in kFactorNames, factorRows, L.factorShape and the want
// array of checkLmi. A change of order in one has to be made in all of them.
const double* factorData(const SdpLmi& L, int k) {
    const double* f[8] = {L.symPlusFactors, L.symMinusFactors, L.symPairLeft,  L.symPairRight,
                          L.skewPairLeft,   L.skewPairRight,   L.rectPairLeft, L.rectPairRight};
    return f[k];
}

// Rows of factor k as the block terms read it: a factor held without columns has none.
int64_t factorRows(const SdpLmi& L, int k) {
    // The two sides of a symmetric or skew pair share one row count; the sides of a rectangular
    // pair have their own.
    const int64_t r[8] = {L.symPlusRows,  L.symMinusRows, L.symPairRows,  L.symPairRows,
                          L.skewPairRows, L.skewPairRows, L.rectLeftRows, L.rectRightRows};
    if (L.factorShape[k].held && L.factorShape[k].cols == 0) return 0;
    return r[k];
}

// Settles the order d of the block, against which checkLmi measures everything else.
bool checkConstTerm(const SdpLmi& L, int b, SdpError* err) {
    char rule[96];
    std::snprintf(rule, sizeof rule, "lmi{%d}.constTerm must be a real finite square matrix", b);
    const SdpShape& s = L.constTermShape;
    // A held shape must be square and agree with d, since d is what the reads below use as
    // dimension and stride.
    if (s.held && (s.rows != s.cols || s.rows != L.d))
        return failRule(err, "badConstTerm", rule, "it is %lld x %lld", ll(s.rows), ll(s.cols));
    if (L.d < 1) return failRule(err, "badConstTerm", rule, "it is empty");
    if (L.constTerm == nullptr) return failRule(err, "badConstTerm", rule, "it is missing");
    const int64_t d = L.d;
    const double* C = L.constTerm;
    // The largest magnitude, used as the scale so that squaring large entries cannot overflow.
    double big = 0;
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = 0; i < d; ++i) {
            const double v = C[i + j * d];
            if (!std::isfinite(v))
                return failRule(err, "badConstTerm", rule, "entry (%lld, %lld) is %.17g", ll(i + 1), ll(j + 1), v);
            big = std::fmax(big, std::fabs(v));
        }
    // A zero matrix is symmetric, and returning here avoids dividing by zero below.
    if (big == 0) return true;
    // ||C - C'||_F > 1e-12 max(1, ||C||_F), both sides scaled by the largest entry.
    double asym = 0, norm = 0;
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = 0; i < d; ++i) {
            // An entry and its mirror image. The loop visits both orders, so each off-diagonal
            // pair counts twice, as in the Frobenius norm.
            const double a = C[i + j * d] / big, t = C[j + i * d] / big;
            asym += (a - t) * (a - t);
            norm += a * a;
        }
    // In scaled units the 1 of the tolerance becomes 1 / big. For [0 1; 1+1e-9 0] the difference
    // is about 1.4e-9 and the limit about 1.4e-12, so it is refused.
    if (std::sqrt(asym) > 1e-12 * std::fmax(1 / big, std::sqrt(norm)))
        return sdpFail(err, "badConstTerm", "lmi{%d}.constTerm is not symmetric.", b);
    return true;
}

// A count table of rows x cols whole counts, null for none.
bool checkCountTable(const double* t, const SdpShape& shape, int64_t rows, int64_t cols, int b, const char* name,
                     SdpError* err) {
    char rule[128];
    std::snprintf(rule, sizeof rule, "lmi{%d}.%s is not %lld x %lld non-negative integers", b, name, ll(rows),
                  ll(cols));
    if (!shapeFits(shape, rows, cols))
        return failRule(err, "badCounts", rule, "it is %lld x %lld", ll(shape.rows), ll(shape.cols));
    if (t == nullptr) {
        // A shape that claims entries without any values behind it is an error; a null table
        // otherwise passes here and stands for zero counts.
        if (numelOf(shape) > 0) return failRule(err, "badCounts", rule, "its values are missing");
        return true;
    }
    // The table is column-major, so entry (i, j) is at i + j * rows.
    for (int64_t j = 0; j < cols; ++j)
        for (int64_t i = 0; i < rows; ++i)
            if (!isCount(t[i + j * rows]))
                return failRule(err, "badCounts", rule, "entry (%lld, %lld) is %.17g", ll(i + 1), ll(j + 1),
                                t[i + j * rows]);
    return true;
}

// Sum over blocks of count[i] * size[i] (null counts: 0), capped past 2^31-1.
int64_t termRows(const double* counts, const double* sizes, int64_t n) {
    // Gives the factor rows that the counts call for: counts {2, 1} on sizes {3, 4} need 2 * 3 + 1
    // * 4 = 10. A result past 2^31-1 stays at 2^31 and is refused by the caller.
    int64_t s = 0;
    if (counts == nullptr) return 0;
    for (int64_t i = 0; i < n; ++i) s = addCapped(s, static_cast<int64_t>(counts[i]), static_cast<int64_t>(sizes[i]));
    return s;
}

// Every scalar term takes one column, so this is termRows with all sizes equal to 1.
int64_t columnTotal(const double* counts, int64_t n) {
    int64_t s = 0;
    if (counts == nullptr) return 0;
    for (int64_t i = 0; i < n; ++i) s = addCapped(s, static_cast<int64_t>(counts[i]), 1);
    return s;
}

// The orders that the factors of a block give: the columns of every factor
// held with its shape and the rows of the scalar columns. When all of them
// agree on one order other than d, it is the constant term that has the
// wrong size (with scalar columns alone only a smaller order counts: they
// may have more rows than d, of which the first d are read).
bool factorsAgreeOnOtherOrder(const SdpLmi& L, int64_t* order) {
    // A value of -1 means no order seen yet; the first usable factor sets it and the rest must
    // match.
    int64_t o = -1;
    bool matrixFactor = false;
    for (int k = 0; k < 8; ++k) {
        // Factors without rows, or whose shape is not held, have no say.
        if (factorRows(L, k) <= 0 || !L.factorShape[k].held) continue;
        if (o >= 0 && L.factorShape[k].cols != o) return false;
        o = L.factorShape[k].cols;
        matrixFactor = true;
    }
    const int64_t cols[2] = {L.scalarPlusCols, L.scalarMinusCols};
    const int64_t lds[2] = {L.scalarPlusLd, L.scalarMinusLd};
    for (int k = 0; k < 2; ++k) {
        if (cols[k] <= 0) continue;
        // The row count of the scalar columns is compared exactly here, although checkLmi itself
        // accepts more rows than d.
        if (o >= 0 && lds[k] != o) return false;
        o = lds[k];
    }
    *order = o;
    // With d = 4 and every factor of order 3 this is true. Scalar columns alone with 6 rows give
    // false, as 6 is not below 4. The caller uses the order only when the result is true.
    return o >= 0 && o != L.d && (matrixFactor || o < L.d);
}

// Finite values in the first `rows` rows of a column-major array of column stride ld.
bool finiteValues(const double* a, int64_t rows, int64_t cols, int64_t ld, int64_t* badRow, int64_t* badCol) {
    // Reports the first bad entry in column order, with indices from 0; both outputs stay
    // untouched when all values are finite. Rows beyond `rows` in a longer stride are not looked
    // at.
    for (int64_t j = 0; j < cols; ++j)
        for (int64_t i = 0; i < rows; ++i)
            if (!std::isfinite(a[i + j * ld])) {
                *badRow = i;
                *badCol = j;
                return false;
            }
    return true;
}

// Checks one block from its order outwards: constant term, count tables, factor dimensions,
// values, then the form of At. The dimensions come before the values because they bound the loops
// that read them.
bool checkLmi(const SdpLmi& L, int b, const Dims& D, SdpError* err) {
    if (!checkConstTerm(L, b, err)) return false;
    const int64_t d = L.d;

    // Count tables.
    if (!checkCountTable(L.symCounts, L.symCountsShape, D.nSym, 3, b, "symCounts", err) ||
        !checkCountTable(L.skewCounts, L.skewCountsShape, D.nSkew, 1, b, "skewCounts", err) ||
        !checkCountTable(L.rectCounts, L.rectCountsShape, D.nRect, 1, b, "rectCounts", err) ||
        !checkCountTable(L.scalarCounts, L.scalarCountsShape, D.nScalar, 2, b, "scalarCounts", err))
        return false;
    // The three columns of symCounts are the plus terms, the minus terms and the pairs, each nSym
    // long.
    const double* sc = L.symCounts;
    int64_t want[8];
    // For orders {2, 3} and plus counts {1, 2} the factor must have 1 * 2 + 2 * 3 = 8 rows.
    want[0] = termRows(sc, D.symOrder, D.nSym);
    // The test on sc avoids an offset from a null pointer; termRows takes null as zero counts.
    want[1] = termRows(sc ? sc + D.nSym : nullptr, D.symOrder, D.nSym);
    want[2] = want[3] = termRows(sc ? sc + 2 * D.nSym : nullptr, D.symOrder, D.nSym);
    want[4] = want[5] = termRows(L.skewCounts, D.skewOrder, D.nSkew);
    // In a rectangular pair the left factor follows the blocks' row sizes and the right factor
    // their column sizes.
    want[6] = termRows(L.rectCounts, D.rectRows, D.nRect);
    want[7] = termRows(L.rectCounts, D.rectCols, D.nRect);
    // Added scalar columns are counted in the first column of scalarCounts, subtracted ones in the
    // second.
    const int64_t plus = columnTotal(L.scalarCounts, D.nScalar);
    const int64_t minus = columnTotal(L.scalarCounts ? L.scalarCounts + D.nScalar : nullptr, D.nScalar);
    // Symmetric and skew pairs count twice, for their left and right factors. Each part is capped
    // near 2^31, so these sums stay well inside int64_t.
    const int64_t symRows = want[0] + want[1] + 2 * want[2], skewRows = 2 * want[4], rectRows = want[6] + want[7];
    if (symRows > kMaxInt || skewRows > kMaxInt || rectRows > kMaxInt || plus + minus > kMaxInt ||
        symRows + skewRows + rectRows + plus + minus > kMaxInt)
        return sdpFail(err, "badCounts", "lmi{%d}: the counts need more than 2^31-1 factor rows or columns.", b);

    // A table that is not there while the factors it counts are.
    const struct {
        const double* table;
        const SdpShape* shape;
        int64_t blocks;
        const char* name;
        int first, last;  // its factors
    } kinds[3] = {{L.symCounts, &L.symCountsShape, D.nSym, "symCounts", 0, 3},
                  {L.skewCounts, &L.skewCountsShape, D.nSkew, "skewCounts", 4, 5},
                  {L.rectCounts, &L.rectCountsShape, D.nRect, "rectCounts", 6, 7}};
    for (const auto& k : kinds) {
        // Only a table that is neither given nor held, for a kind the layout does have, is of
        // interest. Its counts are read as zero, and the row test below would then blame the
        // factor instead of the absent table.
        if (k.table != nullptr || k.shape->held || k.blocks == 0) continue;
        for (int f = k.first; f <= k.last; ++f)
            if (factorRows(L, f) > 0)
                return sdpFail(err, "badCounts",
                               "lmi{%d}.%s is missing, but %s has %lld rows: the counts say which blocks its rows "
                               "belong to.",
                               b, k.name, kFactorNames[f], ll(factorRows(L, f)));
    }
    // The same case for the scalar columns, whose two totals would otherwise be expected to be
    // zero.
    if (L.scalarCounts == nullptr && !L.scalarCountsShape.held && D.nScalar > 0 &&
        (L.scalarPlusCols > 0 || L.scalarMinusCols > 0))
        return sdpFail(err, "badCounts",
                       "lmi{%d}.scalarCounts is missing, but the block has %lld added and %lld subtracted scalar "
                       "columns: the counts say which variable each column belongs to.",
                       b, ll(L.scalarPlusCols), ll(L.scalarMinusCols));

    // Factor rows and scalar column counts against the counts.
    char rule[160];
    for (int k = 0; k < 8; ++k) {
        // With a row count equal to want, the blocks' terms fill the factor exactly, with no row
        // left over and none short.
        const int64_t r = factorRows(L, k);
        if (r != want[k]) {
            std::snprintf(rule, sizeof rule, "lmi{%d}.%s must be a real finite %lld x %lld matrix", b, kFactorNames[k],
                          ll(want[k]), ll(d));
            return failRule(err, "badFactors", rule, "it has %lld rows", ll(r));
        }
    }
    std::snprintf(rule, sizeof rule, "lmi{%d}: scalar columns must be d x %lld (added) and d x %lld (subtracted)", b,
                  ll(plus), ll(minus));
    if (L.scalarPlusCols != plus)
        return failRule(err, "badFactors", rule, "scalarPlusColumns has %lld columns", ll(L.scalarPlusCols));
    if (L.scalarMinusCols != minus)
        return failRule(err, "badFactors", rule, "scalarMinusColumns has %lld columns", ll(L.scalarMinusCols));

    // Orders: d columns for every factor, d rows at least for the scalar columns.
    bool orderFits = L.scalarPlusCols == 0 || L.scalarPlusLd >= d;
    orderFits = orderFits && (L.scalarMinusCols == 0 || L.scalarMinusLd >= d);
    for (int k = 0; k < 8; ++k)
        if (factorRows(L, k) > 0 && L.factorShape[k].held && L.factorShape[k].cols != d) orderFits = false;
    if (!orderFits) {
        int64_t other = 0;
        // Tried before any single factor is blamed: with a 4 x 4 constant term and all factors of
        // order 3, the message points at the constant term.
        if (factorsAgreeOnOtherOrder(L, &other))
            return sdpFail(err, "badConstTerm",
                           "lmi{%d}.constTerm is %lld x %lld, but every factor of the block is of order %lld: the "
                           "constant term has the wrong size.",
                           b, ll(d), ll(d), ll(other));
        // Without a common other order, the first factor whose column count differs from d is
        // named.
        for (int k = 0; k < 8; ++k)
            if (factorRows(L, k) > 0 && L.factorShape[k].held && L.factorShape[k].cols != d) {
                std::snprintf(rule, sizeof rule, "lmi{%d}.%s must be a real finite %lld x %lld matrix", b,
                              kFactorNames[k], ll(want[k]), ll(d));
                return failRule(err, "badFactors", rule, "it has %lld columns", ll(L.factorShape[k].cols));
            }
        std::snprintf(rule, sizeof rule, "lmi{%d}: scalar columns must be d x %lld (added) and d x %lld (subtracted)",
                      b, ll(plus), ll(minus));
        // Reached when the matrix factors fit, so one of the scalar arrays is too short; the added
        // columns are named first if both are.
        const bool plusShort = L.scalarPlusCols > 0 && L.scalarPlusLd < d;
        return failRule(err, "badFactors", rule, "%s has %lld rows; constTerm makes d = %lld",
                        plusShort ? "scalarPlusColumns" : "scalarMinusColumns",
                        ll(plusShort ? L.scalarPlusLd : L.scalarMinusLd), ll(d));
    }
    // bindBlock casts these strides to int. A stride without columns is not used there and is not
    // tested here.
    if ((L.scalarPlusCols > 0 && L.scalarPlusLd > kMaxInt) || (L.scalarMinusCols > 0 && L.scalarMinusLd > kMaxInt))
        return sdpFail(err, "badFactors", "lmi{%d}: the scalar columns have more than 2^31-1 rows.", b);

    // Values.
    int64_t bi = 0, bj = 0;
    for (int k = 0; k < 8; ++k) {
        const int64_t r = factorRows(L, k);
        // A factor without rows is not read, so its pointer may be null.
        if (r == 0) continue;
        const double* a = factorData(L, k);
        if (a == nullptr) return sdpFail(err, "badFactors", "lmi{%d}.%s is missing.", b, kFactorNames[k]);
        // The row count r is also the column stride of a factor, which is why it is passed twice.
        if (!finiteValues(a, r, d, r, &bi, &bj))
            return sdpFail(err, "badFactors",
                           "lmi{%d}.%s holds %.17g at row %lld, column %lld; factor values must be finite.", b,
                           kFactorNames[k], a[bi + bj * r], ll(bi + 1), ll(bj + 1));
    }
    const struct {
        const double* a;
        int64_t cols, ld;
        const char* name;
    } columns[2] = {{L.scalarPlusColumns, L.scalarPlusCols, L.scalarPlusLd, "scalarPlusColumns"},
                    {L.scalarMinusColumns, L.scalarMinusCols, L.scalarMinusLd, "scalarMinusColumns"}};
    for (const auto& c : columns) {
        if (c.cols == 0) continue;
        if (c.a == nullptr) return sdpFail(err, "badFactors", "lmi{%d}.%s is missing.", b, c.name);
        // Only the first d rows of each column are tested; the stride steps over the others.
        if (!finiteValues(c.a, d, c.cols, c.ld, &bi, &bj))
            return sdpFail(err, "badFactors",
                           "lmi{%d}.%s holds %.17g at row %lld, column %lld; scalar columns must be finite.", b, c.name,
                           c.a[bi + bj * c.ld], ll(bi + 1), ll(bj + 1));
    }

    // At: its shape and entries here, its agreement with the factors at the end.
    const SdpSparse& At = L.At;
    // A 0 x 0 At means that none was given, which is allowed.
    if (At.rows != 0 || At.cols != 0) {
        std::snprintf(rule, sizeof rule, "lmi{%d}.At must be a real finite %lld x %lld matrix", b, ll(d * d), ll(D.N));
        // One row for each entry of the d x d block and one column for each variable: d = 3 and N
        // = 7 need 9 x 7.
        if (At.rows != d * d || At.cols != D.N)
            return failRule(err, "badAt", rule, "it is %lld x %lld", ll(At.rows), ll(At.cols));
        if (!checkSparse(At, "badAt", rule, err)) return false;
    }
    return true;
}

// ---- LP rows, bounds, equalities ----

bool checkLp(const SdpProblem& p, const Dims& D, SdpError* err) {
    char rule[96];
    std::snprintf(rule, sizeof rule, "lp.G must be nl x %lld and lp.h nl x 1, real and finite", ll(D.N));
    const SdpSparse& G = p.G;
    if (G.rows < 0 || G.cols < 0) return failRule(err, "badLp", rule, "lp.G is %lld x %lld", ll(G.rows), ll(G.cols));
    // A G without rows passes with any number of columns.
    if (G.rows > 0 && G.cols != D.N) return failRule(err, "badLp", rule, "lp.G is %lld x %lld", ll(G.rows), ll(G.cols));
    if (!checkSparse(G, "badLp", rule, err)) return false;
    // h must be a true column of G.rows entries, unlike f in checkEquality.
    return checkVector(p.h, p.hShape, G.rows, true, "badLp", rule, "lp.h", err);
}

bool checkEquality(const SdpProblem& p, const Dims& D, SdpError* err) {
    char rule[96];
    std::snprintf(rule, sizeof rule, "E must be ne x %lld and f ne x 1, real and finite", ll(D.N));
    const SdpSparse& E = p.E;
    if (E.rows < 0 || E.cols < 0) return failRule(err, "badEquality", rule, "E is %lld x %lld", ll(E.rows), ll(E.cols));
    if (E.rows > 0 && E.cols != D.N)
        return failRule(err, "badEquality", rule, "E is %lld x %lld", ll(E.rows), ll(E.cols));
    if (!checkSparse(E, "badEquality", rule, err)) return false;
    // Here the column flag is false, so f may lie as a row or a column as long as it has E.rows
    // entries.
    return checkVector(p.f, p.fShape, E.rows, false, "badEquality", rule, "f", err);
}

// lo and up: nScalar entries each or none (null, or held empty); counts the
// finite ones into *finite.
bool checkBounds(const SdpProblem& p, const Dims& D, int64_t* finite, SdpError* err) {
    char rule[128];
    std::snprintf(rule, sizeof rule,
                  "lo and up must hold %lld entries each with lo < up (+-Inf for none; [] for no bounds at all)",
                  ll(D.nScalar));
    const double* v[2] = {p.lo, p.up};
    const SdpShape* s[2] = {&p.loShape, &p.upShape};
    const char* name[2] = {"lo", "up"};
    for (int k = 0; k < 2; ++k) {
        // [] : no bounds of the kind, as a null pointer says it to the solver.
        if (s[k]->held && numelOf(*s[k]) == 0) {
            // The loop below decides by the pointer alone, so an empty array with a non-null
            // pointer would be read past its end.
            if (v[k] != nullptr && D.nScalar > 0)
                return failRule(err, "badBounds", rule, "%s is empty but not null", name[k]);
            continue;
        }
        // A bound that is given must cover all scalars; there is no partial list.
        if (s[k]->held && numelOf(*s[k]) != D.nScalar)
            return failRule(err, "badBounds", rule, "%s has %lld entries", name[k], ll(numelOf(*s[k])));
        if (s[k]->held && v[k] == nullptr) return failRule(err, "badBounds", rule, "%s is missing", name[k]);
    }
    *finite = 0;
    for (int64_t i = 0; i < D.nScalar; ++i) {
        // An absent side becomes an infinite bound, so the tests below need no special case for
        // it.
        const double lo = v[0] ? v[0][i] : -HUGE_VAL, up = v[1] ? v[1][i] : HUGE_VAL;
        // A lower bound of -Inf passes as "none", while +Inf and NaN are refused; the upper bound
        // mirrors this.
        if (std::isnan(lo) || lo == HUGE_VAL) return failRule(err, "badBounds", rule, "lo(%lld) is %g", ll(i + 1), lo);
        if (std::isnan(up) || up == -HUGE_VAL) return failRule(err, "badBounds", rule, "up(%lld) is %g", ll(i + 1), up);
        // Equal bounds are refused as well: lo = up = 2 fails. With lo = 0 and up = Inf the
        // variable passes and adds 1 to the count of finite bounds.
        if (lo >= up)
            return failRule(err, "badBounds", rule, "lo(%lld) = %.17g is not below up(%lld) = %.17g", ll(i + 1), lo,
                            ll(i + 1), up);
        *finite += (std::isfinite(lo) ? 1 : 0) + (std::isfinite(up) ? 1 : 0);
    }
    return true;
}

// ---- Hermitian bounds ----

bool checkHermBound(const SdpHermBound& H, const char* kind, int t, const Dims& D, SdpError* err) {
    // The first letter of kind separates "floor" from "ceil", the two values passed by sdpCheck,
    // and picks the field names for the messages.
    const bool isFloor = kind[0] == 'f';
    const char* symName = isFloor ? "Lsym" : "Usym";
    const char* skewName = isFloor ? "Lskew" : "Uskew";
    // The indices start at 0 here and at 1 in the message. They are tested before they reach into
    // the order tables just below.
    if (H.symIndex < 0 || H.symIndex >= D.nSym || H.skewIndex < 0 || H.skewIndex >= D.nSkew)
        return sdpFail(err, "badFloor", "prob.%s(%d): symIndex must be 1..%lld and skewIndex 1..%lld.", kind, t,
                       ll(D.nSym), ll(D.nSkew));
    const int64_t n = static_cast<int64_t>(D.symOrder[H.symIndex]);
    const int64_t nk = static_cast<int64_t>(D.skewOrder[H.skewIndex]);
    // The symmetric and the skew block are the two parts of one Hermitian matrix, so their orders
    // must agree.
    if (n != nk)
        return sdpFail(err, "badFloor", "prob.%s(%d): the symmetric block has order %lld, the skew block %lld.", kind,
                       t, ll(n), ll(nk));
    if (H.n != n)
        return sdpFail(err, "badFloor", "prob.%s(%d): its order n is %d, its blocks have order %lld.", kind, t, H.n,
                       ll(n));
    // Keeps the doubled order within int: n may be at most 1073741823.
    if (2 * n > kMaxInt)
        return sdpFail(err, "badFloor", "prob.%s(%d): its block of order 2n = %lld is past 2^31-1.", kind, t,
                       ll(2 * n));
    char rule[160];
    std::snprintf(rule, sizeof rule, "prob.%s(%d): %s and %s must be real finite with %lld rows and columns", kind, t,
                  symName, skewName, ll(n));
    const SdpShape& S = H.symShape;
    const SdpShape& K = H.skewShape;
    // The bound may be held in a larger array than n x n, but its row count must equal the stride
    // ld by which it is read.
    if (S.held && (S.rows < n || S.cols < n || S.rows != H.ld))
        return failRule(err, "badFloor", rule, "%s is %lld x %lld", symName, ll(S.rows), ll(S.cols));
    if (K.held && (K.rows != H.ld || K.cols < n))
        return failRule(err, "badFloor", rule, "%s is %lld x %lld", skewName, ll(K.rows), ll(K.cols));
    // Nothing is read for blocks of order 0, so null pointers and any stride are accepted from
    // here on.
    if (n == 0) return true;
    if (H.ld < n) return failRule(err, "badFloor", rule, "their column stride is %lld", ll(H.ld));
    if (H.boundSym == nullptr || H.boundSkew == nullptr)
        return failRule(err, "badFloor", rule, "%s is missing", H.boundSym == nullptr ? symName : skewName);
    // What is read: the upper triangle of the symmetric bound, the strict
    // upper triangle of the skew one.
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i <= j; ++i) {
            // Both parts are read with the same stride, which is why both held shapes were
            // compared with H.ld.
            const double a = H.boundSym[i + j * H.ld];
            if (!std::isfinite(a))
                return failRule(err, "badFloor", rule, "%s(%lld, %lld) is %g", symName, ll(i + 1), ll(j + 1), a);
            const double k = H.boundSkew[i + j * H.ld];
            // The diagonal of the skew part is not tested, so a NaN at i = j does not cause a
            // refusal.
            if (i < j && !std::isfinite(k))
                return failRule(err, "badFloor", rule, "%s(%lld, %lld) is %g", skewName, ll(i + 1), ll(j + 1), k);
        }
    return true;
}

bool checkHermBounds(const SdpHermBound* list, int count, const char* kind, const Dims& D, SdpError* err) {
    if (count < 0 || (count > 0 && list == nullptr))
        return sdpFail(err, "badFloor", "prob.%s must be a struct array.", kind);
    // The position is passed on from 1, for the messages only.
    for (int t = 0; t < count; ++t)
        if (!checkHermBound(list[t], kind, t + 1, D, err)) return false;
    return true;
}

// ---- At against the factors ----

// A fixed test point: magnitudes in [0.5, 1], signs mixed (splitmix64 of
// the index), so that no two columns can cancel by construction.
double testValue(int64_t j) {
    // The mixing steps below map 0 to 0, so the index is shifted by one to give column 0 a mixed
    // value as well.
    uint64_t z = static_cast<uint64_t>(j + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits, scaled by 2^-53, give u in [0, 1) without rounding.
    const double u = static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    // The lowest bit, which is not part of u, chooses the sign. The magnitude is never below 0.5,
    // so no variable drops out of the test.
    return (z & 1) ? 0.5 + 0.5 * u : -(0.5 + 0.5 * u);
}

// Euclidean norm of n entries, scaled against overflow.
double norm2(const double* v, int64_t n) {
    // Dividing by the largest entry first keeps the squares in range: {3e200, 4e200} gives 4e200 *
    // sqrt(0.5625 + 1) = 5e200, where plain squares would overflow.
    double big = 0;
    for (int64_t i = 0; i < n; ++i) big = std::fmax(big, std::fabs(v[i]));
    // Returns before a division by zero or by infinity.
    if (big == 0 || !std::isfinite(big)) return big;
    double s = 0;
    for (int64_t i = 0; i < n; ++i) s += (v[i] / big) * (v[i] / big);
    return big * std::sqrt(s);
}

// The oxcore description of LMI block L over the whole layout, for A alone
// at the values r (ints: the layout tables, then the term counts), with a
// zero constant term so that A is the terms alone.
void bindBlock(const SdpLmi& L, const Dims& D, const double* p4, const double* r, const double* zero, int* ints,
               CoreProblem* P) {
    BlockLayout& B = P->L;
    // The casts to int lose nothing because checkLayout has limited every count and packed length
    // to 2^31-1.
    B.nSym = static_cast<int>(D.nSym);
    B.nSkew = static_cast<int>(D.nSkew);
    B.nRect = static_cast<int>(D.nRect);
    B.nScalar = static_cast<int>(D.nScalar);
    B.sizes = p4;
    // Fills the order tables in ints that the loops below read, so it comes before them.
    setLayoutTables(&B, ints);
    B.NS = static_cast<int>(D.NS);
    B.NK = static_cast<int>(D.NK);
    B.NR = static_cast<int>(D.NR);
    B.N = static_cast<int>(D.N);
    B.maxSymOrder = B.maxSkewOrder = B.maxRectDim = 0;
    for (int i = 0; i < B.nSym; ++i) B.maxSymOrder = std::max(B.maxSymOrder, B.symOrder[i]);
    for (int i = 0; i < B.nSkew; ++i) B.maxSkewOrder = std::max(B.maxSkewOrder, B.skewOrder[i]);
    for (int i = 0; i < 2 * B.nRect; ++i) B.maxRectDim = std::max(B.maxRectDim, B.rectDims[i]);

    TermCounts& T = P->T;
    // The term counts follow the layout tables in the same array; checkAtAgreement reserves room
    // for both.
    int* c = ints + layoutTableSize(B);
    setTermCountTables(B, c, &T);
    // Runs over 3 * nSym entries starting at symPlus, so it counts on symMinus and symPair
    // following in one stretch, in the column order of symCounts.
    for (int i = 0; i < 3 * B.nSym; ++i) T.symPlus[i] = L.symCounts ? truncateCount(L.symCounts[i]) : 0;
    for (int i = 0; i < B.nSkew; ++i) T.skewPair[i] = L.skewCounts ? truncateCount(L.skewCounts[i]) : 0;
    for (int i = 0; i < B.nRect; ++i) T.rectPair[i] = L.rectCounts ? truncateCount(L.rectCounts[i]) : 0;
    // Covers scalarPlus and then scalarMinus in the same way.
    for (int i = 0; i < 2 * B.nScalar; ++i) T.scalarPlus[i] = L.scalarCounts ? truncateCount(L.scalarCounts[i]) : 0;
    // Blocks without factor rows add nothing whatever their count (oxcore's rule).
    for (int i = 0; i < B.nSym; ++i)
        if (B.symOrder[i] == 0) T.symPlus[i] = T.symMinus[i] = T.symPair[i] = 0;
    for (int i = 0; i < B.nSkew; ++i)
        if (B.skewOrder[i] == 0) T.skewPair[i] = 0;
    // Both dimensions must be 0 here: a 0 x 3 block still has 3 rows per pair in the right factor.
    for (int i = 0; i < B.nRect; ++i)
        if (B.rectRows[i] == 0 && B.rectCols[i] == 0) T.rectPair[i] = 0;
    T.scalarPlusTotal = T.scalarMinusTotal = 0;
    for (int v = 0; v < B.nScalar; ++v) {
        T.scalarPlusTotal += T.scalarPlus[v];
        T.scalarMinusTotal += T.scalarMinus[v];
    }

    CoreFactors& F = P->F;
    // The factors are borrowed from the caller's problem, not copied.
    F.symPlusFactors = L.symPlusFactors;
    F.symMinusFactors = L.symMinusFactors;
    F.symPairLeft = L.symPairLeft;
    F.symPairRight = L.symPairRight;
    // Taken through factorRows, so a factor held without columns counts as absent here too, as it
    // did in checkLmi.
    F.symPlusRows = static_cast<int>(factorRows(L, 0));
    F.symMinusRows = static_cast<int>(factorRows(L, 1));
    F.symPairRows = static_cast<int>(factorRows(L, 2));
    F.skewPairLeft = L.skewPairLeft;
    F.skewPairRight = L.skewPairRight;
    F.skewPairRows = static_cast<int>(factorRows(L, 4));
    F.rectPairLeft = L.rectPairLeft;
    F.rectPairRight = L.rectPairRight;
    F.rectLeftRows = static_cast<int>(factorRows(L, 6));
    F.rectRightRows = static_cast<int>(factorRows(L, 7));
    F.scalarPlusColumns = L.scalarPlusColumns;
    F.scalarMinusColumns = L.scalarMinusColumns;
    // Without columns the caller's stride was never checked, so d stands in for it.
    F.scalarPlusLd = L.scalarPlusCols > 0 ? static_cast<int>(L.scalarPlusLd) : L.d;
    F.scalarMinusLd = L.scalarMinusCols > 0 ? static_cast<int>(L.scalarMinusLd) : L.d;
    F.scalarColumns = nullptr;
    F.scalarRows = nullptr;
    F.rScalar = T.scalarPlusTotal + T.scalarMinusTotal;

    // The values lie packed in the order symmetric, skew, rectangular, scalar. With NS = 6, NK = 3
    // and NR = 4 the parts start at 0, 6, 9 and 13.
    P->symValues = r;
    P->skewValues = r + D.NS;
    P->rectValues = r + D.NS + D.NK;
    P->scalarValues = r + D.NS + D.NK + D.NR;
    P->constTerm = zero;
    P->d = L.d;
    P->matrixOnly = true;
    P->crossBlocks = false;
    // The largest dimension among rectangular blocks that have terms; blocks without terms do not
    // enlarge it.
    int panel = 0;
    for (int i = 0; i < B.nRect; ++i)
        if (T.rectPair[i] > 0) panel = std::max(panel, std::max(B.rectRows[i], B.rectCols[i]));
    P->rectPanel = panel;
}

// At r against the terms at r for one block, r_j = testValue(j) / ||At_j||
// (1 / 1 for a zero column) so that every column weighs alike. Work arrays:
// r (N), M, zero (all zeros) and Atr (d^2 each), ints; the kernel's scratch
// from pool.
bool atAgrees(const SdpLmi& L, int b, const Dims& D, const double* p4, double* r, double* M, double* zero, double* Atr,
              int* ints, SdpPool* pool, SdpError* err) {
    const SdpSparse& At = L.At;
    const int64_t dd = static_cast<int64_t>(L.d) * L.d;
    // Builds the test point. A column of norm 4 with test value 0.5 gets r = 0.125, so its
    // contribution has norm 0.5 whatever the scale of the column.
    for (int64_t j = 0; j < D.N; ++j) {
        double w = 1;
        if (At.colStart != nullptr) {
            const SdpIndex k0 = At.colStart[j], n = At.colStart[j + 1] - k0;
            const double c = n > 0 ? norm2(At.value + k0, n) : 0;
            if (c > 0) w = 1 / c;
        }
        r[j] = testValue(j) * w;
    }
    // The array is shared by all blocks and still holds the previous one's product.
    for (int64_t i = 0; i < dd; ++i) Atr[i] = 0;
    // Adds up At * r column by column. The row indices stay below d^2 because checkSparse has
    // tested them against At.rows.
    if (At.colStart != nullptr)
        for (int64_t j = 0; j < D.N; ++j)
            for (SdpIndex k = At.colStart[j]; k < At.colStart[j + 1]; ++k) Atr[At.rowIndex[k]] += At.value[k] * r[j];
    CoreProblem P;
    bindBlock(L, D, p4, r, zero, ints, &P);
    evaluateCore(P, kernelScratch(pool), M, nullptr, nullptr);
    // Both norms are taken now, because the next loop overwrites M with the difference.
    const double nM = norm2(M, dd), nA = norm2(Atr, dd);
    for (int64_t i = 0; i < dd; ++i) M[i] -= Atr[i];
    const double diff = norm2(M, dd);
    // Relative to both sizes: norms of 2 and 2 allow a difference of 4e-9. If both sides are zero
    // the test holds as 0 <= 0, so the division in the message below is not reached with a zero
    // sum.
    if (diff <= 1e-9 * (nM + nA)) return true;
    return sdpFail(err, "badAt",
                   "lmi{%d}.At does not agree with the block's factors: at a test point they differ by %.2g relative "
                   "to their size. Give At formed from the same terms, or leave it out.",
                   b, diff / (nM + nA));
}

// Memory for the comparison through the solver's pool (malloc, as sdpSolve
// without an SdpMemory of the caller's), the kernel's scratch included.
bool checkAtAgreement(const SdpProblem& p, const Dims& D, SdpError* err) {
    // The work arrays are sized once, for the largest block that has an At, and reused for the
    // smaller ones.
    int64_t maxD = 0;
    for (int b = 0; b < p.nLmi; ++b)
        if (p.lmi[b].At.rows != 0 || p.lmi[b].At.cols != 0) maxD = std::max<int64_t>(maxD, p.lmi[b].d);
    // Without any At there is nothing to compare and no memory is taken.
    if (maxD == 0) return true;
    const int64_t dd = maxD * maxD;
    // The first three terms are the layout tables (orders, then rows and columns), the rest the
    // term counts that bindBlock places after them.
    const int64_t ints = D.nSym + D.nSkew + 2 * D.nRect + 3 * D.nSym + D.nSkew + D.nRect + 2 * D.nScalar;
    SdpPool pool;
    pool.limit = freeMemoryBytes();
    bool ok = true;
    // Running out of memory arrives as an exception from the pool; it is turned into an ordinary
    // error here, so sdpCheck still answers with false.
    try {
        double* r = poolArray<double>(&pool, D.N);
        double* M = poolArray<double>(&pool, dd);
        double* zero = poolArray<double>(&pool, dd);
        double* Atr = poolArray<double>(&pool, dd);
        int* tables = poolArray<int>(&pool, ints);
        for (int b = 0; b < p.nLmi && ok; ++b) {
            const SdpLmi& L = p.lmi[b];
            if (L.At.rows == 0 && L.At.cols == 0) continue;
            // The offset of 4 skips the counts, so that bindBlock gets the size entries alone.
            ok = atAgrees(L, b + 1, D, p.layout + 4, r, M, zero, Atr, tables, &pool, err);
        }
    } catch (const SdpOutOfMemory& e) {
        ok = sdpFail(err, "outOfMemory",
                     "checking At against the factors needs a block of %.0f bytes, which is not free.", e.bytes);
    }
    // Placed after the handler so that success, disagreement and lack of memory all give the
    // blocks back.
    poolReleaseAll(&pool);
    return ok;
}

}  // namespace

bool sdpCheck(const SdpProblem& p, SdpError* err) {
    Dims D;
    // The second check runs only if the first succeeds, as D is complete only then.
    if (!checkLayout(p, &D, err) || !checkCost(p, D, err)) return false;
    // A count without a list is refused before the loop below indexes into it.
    if (p.nLmi < 0 || (p.nLmi > 0 && p.lmi == nullptr))
        return sdpFail(err, "badLmi", "prob.lmi must be a cell of structs.");
    for (int b = 0; b < p.nLmi; ++b)
        if (!checkLmi(p.lmi[b], b + 1, D, err)) return false;
    int64_t finiteBounds = 0;
    if (!checkLp(p, D, err) || !checkBounds(p, D, &finiteBounds, err) || !checkEquality(p, D, err)) return false;
    if (!checkHermBounds(p.floors, p.nFloor, "floor", D, err) || !checkHermBounds(p.ceils, p.nCeil, "ceil", D, err))
        return false;
    // Equalities do not count as a cone, and neither do bounds that are all infinite, which is why
    // checkBounds counts the finite ones.
    if (p.nLmi == 0 && p.G.rows == 0 && finiteBounds == 0 && p.nFloor == 0 && p.nCeil == 0)
        return sdpFail(err, "noCone", "the problem has no inequality (no LMI, LP row or bound).");
    // Comes last because it reads all factors and At through indices and sizes that the checks
    // above have established.
    return checkAtAgreement(p, D, err);
}
