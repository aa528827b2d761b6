#include "core/oxcore_bind.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "gateway/checks.h"
#include "gateway/inputs.h"

namespace {

const char* const kModule = "oxcore";
const int64_t kMaxInt = 2147483647;

const char* const kInputNames[23] = {"layout",
                                     "symCounts",
                                     "symPlusFactors",
                                     "symMinusFactors",
                                     "symPairLeft",
                                     "symPairRight",
                                     "symValues",
                                     "skewCounts",
                                     "skewPairLeft",
                                     "skewPairRight",
                                     "skewValues",
                                     "rectCounts",
                                     "rectPairLeft",
                                     "rectPairRight",
                                     "rectValues",
                                     "scalarCounts",
                                     "scalarPlusColumns",
                                     "scalarMinusColumns",
                                     "scalarValues",
                                     "scalarColumns",
                                     "scalarColumnsT",
                                     "constTerm",
                                     "control"};

// Rows of a factor input as the block terms read it: no columns counts 0 rows.
int64_t factorRows(const InputView& a) { return a.cols == 0 ? 0 : a.rows; }

// Checks a count table: at least `need` entries, each a whole count.
void checkCounts(const InputView& a, int index, int64_t need, const char* why) {
    requireMinNumel(a, need, kModule, index, kInputNames[index], why);
    const double* v = realData(a);
    char what[48];
    for (int64_t i = 0; i < need; ++i) {
        std::snprintf(what, sizeof what, "entry %lld", static_cast<long long>(i));
        requireCount(v[i], 0, kMaxInt, kModule, index, kInputNames[index], what);
    }
}

// A factor input: exactly `need` rows (counting 0 for no columns) and, with rows, d columns.
void checkFactor(const InputView& a, int index, int64_t need, int64_t d) {
    // With d = 0 every factor has no columns, and its rows carry nothing.
    if (d == 0 && a.cols == 0) return;
    int64_t r = factorRows(a);
    if (r != need)
        failInput(kModule, errBadSize, "input %d (%s) has %lld rows; the layout and term counts need %lld.", index,
                  kInputNames[index], static_cast<long long>(r), static_cast<long long>(need));
    if (r > 0 && a.cols != d)
        failInput(kModule, errBadSize, "input %d (%s) has %lld columns; constTerm makes d = %lld.", index,
                  kInputNames[index], static_cast<long long>(a.cols), static_cast<long long>(d));
}

// Scalar columns input: exactly `need` columns and, with columns, at least d rows.
void checkColumns(const InputView& a, int index, int64_t need, int64_t d) {
    if (a.cols != need)
        failInput(kModule, errBadSize, "input %d (%s) has %lld columns; scalarCounts need %lld.", index,
                  kInputNames[index], static_cast<long long>(a.cols), static_cast<long long>(need));
    if (need > 0 && a.rows < d)
        failInput(kModule, errBadSize, "input %d (%s) has %lld rows; constTerm makes d = %lld, so it needs at least d.",
                  index, kInputNames[index], static_cast<long long>(a.rows), static_cast<long long>(d));
    if (need > 0 && a.rows > kMaxInt)
        failInput(kModule, errTooLarge, "input %d (%s) has more than 2^31-1 rows.", index, kInputNames[index]);
}

// Sum over blocks of count[i] * size[i], with sizes from the layout's size entries.
int64_t termRows(const double* counts, const double* sizes, int64_t nBlocks) {
    int64_t s = 0;
    for (int64_t i = 0; i < nBlocks; ++i) s += static_cast<int64_t>(truncateCount(counts[i])) * truncateCount(sizes[i]);
    return s;
}

void requireRows(int64_t r, const char* what) {
    if (r > kMaxInt) failInput(kModule, errTooLarge, "%s has more than 2^31-1 factor rows.", what);
}

// Copies the truncated counts into T's tables (in `ints`) and applies the rules
// for blocks without rows: a block without factor rows (order 0, or 0 x 0)
// adds nothing whatever its count, and its count is bounded by no input, so
// it gets 0 and no term loop runs up to 2^31 times for nothing; with d = 0, A
// is empty and so is every term, and every count is 0.
void bindCounts(const InputView* in, const BlockLayout& L, int64_t d, int* ints, TermCounts* out) {
    TermCounts& T = *out;
    setTermCountTables(L, ints, &T);
    const int total = 3 * L.nSym + L.nSkew + L.nRect + 2 * L.nScalar;
    for (int i = 0; i < 3 * L.nSym; ++i) T.symPlus[i] = truncateCount(realData(in[1])[i]);
    for (int i = 0; i < L.nSkew; ++i) T.skewPair[i] = truncateCount(realData(in[7])[i]);
    for (int i = 0; i < L.nRect; ++i) T.rectPair[i] = truncateCount(realData(in[11])[i]);
    for (int i = 0; i < 2 * L.nScalar; ++i) T.scalarPlus[i] = truncateCount(realData(in[15])[i]);
    for (int i = 0; i < L.nSym; ++i)
        if (L.symOrder[i] == 0) T.symPlus[i] = T.symMinus[i] = T.symPair[i] = 0;
    for (int i = 0; i < L.nSkew; ++i)
        if (L.skewOrder[i] == 0) T.skewPair[i] = 0;
    for (int i = 0; i < L.nRect; ++i)
        if (L.rectRows[i] == 0 && L.rectCols[i] == 0) T.rectPair[i] = 0;
    if (d == 0)
        for (int i = 0; i < total; ++i) ints[i] = 0;
    T.scalarPlusTotal = T.scalarMinusTotal = 0;
    for (int v = 0; v < L.nScalar; ++v) {
        T.scalarPlusTotal += T.scalarPlus[v];
        T.scalarMinusTotal += T.scalarMinus[v];
    }
}

}  // namespace

void bindCore(const mxArray* const prhs[], CoreProblem* P) {
    // Every input is read through its view from here on (gateway/inputs.h).
    InputView in[23];
    viewInputs(23, prhs, in);
    for (int k = 0; k < 23; ++k)
        if (k != 19 && k != 20) requireRealDouble(in[k], kModule, k, kInputNames[k]);

    // Layout, control and d.
    BlockLayout& L = P->L;
    readLayout(in[0], kModule, &L);
    const double* symOrd = L.sizes;
    const double* skewOrd = symOrd + L.nSym;
    const double* rectP = skewOrd + L.nSkew;
    const double* rectQ = rectP + L.nRect;

    requireMinNumel(in[22], 2, kModule, 22, "control", "the two control values");
    const int matrixOnly = requireFlag(realData(in[22])[0], kModule, 22, "control", "entry 0");
    const int crossBlocks = requireFlag(realData(in[22])[1], kModule, 22, "control", "entry 1");

    const InputView& A0in = in[21];
    if (A0in.rows != A0in.cols)
        failInput(kModule, errBadSize, "input 21 (constTerm) is %lld x %lld; expected a square matrix.",
                  static_cast<long long>(A0in.rows), static_cast<long long>(A0in.cols));
    if (A0in.rows > kMaxInt)
        failInput(kModule, errTooLarge, "input 21 (constTerm) has %lld rows; at most 2^31-1 are supported.",
                  static_cast<long long>(A0in.rows));
    const int64_t d = A0in.rows;

    // Term counts and the factor rows they prescribe.
    checkCounts(in[1], 1, 3 * static_cast<int64_t>(L.nSym), "3 x nSym term counts");
    checkCounts(in[7], 7, L.nSkew, "nSkew term counts");
    checkCounts(in[11], 11, L.nRect, "nRect term counts");
    checkCounts(in[15], 15, 2 * static_cast<int64_t>(L.nScalar), "2 x nScalar column counts");
    const double* symC = realData(in[1]);
    const int64_t symPlusRows = termRows(symC, symOrd, L.nSym);
    const int64_t symMinusRows = termRows(symC + L.nSym, symOrd, L.nSym);
    const int64_t symPairRows = termRows(symC + 2 * static_cast<int64_t>(L.nSym), symOrd, L.nSym);
    const int64_t skewPairRows = termRows(realData(in[7]), skewOrd, L.nSkew);
    const int64_t rectLeftRows = termRows(realData(in[11]), rectP, L.nRect);
    const int64_t rectRightRows = termRows(realData(in[11]), rectQ, L.nRect);
    int64_t plusTotal = 0, minusTotal = 0;
    for (int64_t v = 0; v < L.nScalar; ++v) {
        plusTotal += truncateCount(realData(in[15])[v]);
        minusTotal += truncateCount(realData(in[15])[L.nScalar + v]);
    }
    requireRows(symPlusRows + symMinusRows + 2 * symPairRows, "the symmetric kind");
    requireRows(2 * skewPairRows, "the skew kind");
    requireRows(rectLeftRows + rectRightRows, "the rectangular kind");
    requireRows(plusTotal + minusTotal, "the scalar kind");
    requireRows(symPlusRows + symMinusRows + 2 * symPairRows + 2 * skewPairRows + rectLeftRows + rectRightRows +
                    plusTotal + minusTotal,
                "the stack of all kinds");

    checkFactor(in[2], 2, symPlusRows, d);
    checkFactor(in[3], 3, symMinusRows, d);
    checkFactor(in[4], 4, symPairRows, d);
    checkFactor(in[5], 5, symPairRows, d);
    checkFactor(in[8], 8, skewPairRows, d);
    checkFactor(in[9], 9, skewPairRows, d);
    checkFactor(in[12], 12, rectLeftRows, d);
    checkFactor(in[13], 13, rectRightRows, d);
    requireNumel(in[6], L.NS, kModule, 6, "symValues", "the symmetric blocks (NS)");
    requireNumel(in[10], L.NK, kModule, 10, "skewValues", "the skew blocks (NK)");
    requireNumel(in[14], L.NR, kModule, 14, "rectValues", "the rectangular blocks (NR)");
    requireNumel(in[18], L.nScalar, kModule, 18, "scalarValues", "the scalar variables (nScalar)");
    checkColumns(in[16], 16, plusTotal, d);
    checkColumns(in[17], 17, minusTotal, d);

    const int64_t rScalar = plusTotal + minusTotal;
    if (matrixOnly == 0) {
        requireRealDouble(in[19], kModule, 19, "scalarColumns");
        requireRealDouble(in[20], kModule, 20, "scalarColumnsT");
        if (rScalar > 0 && (in[19].rows != d || in[19].cols != rScalar))
            failInput(kModule, errBadSize,
                      "input 19 (scalarColumns) is %lld x %lld; expected d x rScalar = %lld x %lld.",
                      static_cast<long long>(in[19].rows), static_cast<long long>(in[19].cols),
                      static_cast<long long>(d), static_cast<long long>(rScalar));
        if (rScalar > 0 && (in[20].rows != rScalar || in[20].cols != d))
            failInput(kModule, errBadSize,
                      "input 20 (scalarColumnsT) is %lld x %lld; expected rScalar x d = %lld x %lld.",
                      static_cast<long long>(in[20].rows), static_cast<long long>(in[20].cols),
                      static_cast<long long>(rScalar), static_cast<long long>(d));
        if (rScalar == 0 && (in[19].numel != 0 || in[20].numel != 0))
            failInput(kModule, errBadSize,
                      "inputs 19 and 20 (scalarColumns, scalarColumnsT) must be empty when "
                      "there are no scalar columns.");
    }

    // Everything is checked: one block of ints for the layout tables and the counts.
    const int64_t tableInts = layoutTableSize(L);
    const int64_t countInts =
        3 * static_cast<int64_t>(L.nSym) + L.nSkew + L.nRect + 2 * static_cast<int64_t>(L.nScalar);
    int* ints = static_cast<int*>(mxCalloc(static_cast<size_t>(tableInts + countInts) + 1, sizeof(int)));
    setLayoutTables(&L, ints);
    bindCounts(in, L, d, ints + tableInts, &P->T);

    CoreFactors& F = P->F;
    F.symPlusFactors = realData(in[2]);
    F.symMinusFactors = realData(in[3]);
    F.symPairLeft = realData(in[4]);
    F.symPairRight = realData(in[5]);
    F.skewPairLeft = realData(in[8]);
    F.skewPairRight = realData(in[9]);
    F.rectPairLeft = realData(in[12]);
    F.rectPairRight = realData(in[13]);
    F.scalarPlusColumns = realData(in[16]);
    F.scalarMinusColumns = realData(in[17]);
    F.scalarPlusLd = static_cast<int>(in[16].rows);
    F.scalarMinusLd = static_cast<int>(in[17].rows);
    F.scalarColumns = matrixOnly == 0 ? realData(in[19]) : nullptr;
    F.scalarRows = matrixOnly == 0 ? realData(in[20]) : nullptr;
    // With d = 0 the kernels get no factor rows either (a factor input without
    // columns may have any row count then).
    const bool empty = d == 0;
    F.symPlusRows = empty ? 0 : static_cast<int>(symPlusRows);
    F.symMinusRows = empty ? 0 : static_cast<int>(symMinusRows);
    F.symPairRows = empty ? 0 : static_cast<int>(symPairRows);
    F.skewPairRows = empty ? 0 : static_cast<int>(skewPairRows);
    F.rectLeftRows = empty ? 0 : static_cast<int>(rectLeftRows);
    F.rectRightRows = empty ? 0 : static_cast<int>(rectRightRows);
    F.rScalar = empty ? 0 : static_cast<int>(rScalar);

    P->symValues = realData(in[6]);
    P->skewValues = realData(in[10]);
    P->rectValues = realData(in[14]);
    P->scalarValues = realData(in[18]);
    P->constTerm = realData(A0in);
    P->d = static_cast<int>(d);
    P->matrixOnly = matrixOnly != 0;
    P->crossBlocks = crossBlocks == 1;

    // The rectangular panel is sized by the blocks that have terms: a p x 0
    // block without terms has a p that no input bounds.
    int panel = 0;
    for (int i = 0; i < L.nRect; ++i)
        if (P->T.rectPair[i] > 0) panel = std::max(panel, std::max(L.rectRows[i], L.rectCols[i]));
    P->rectPanel = panel;
}

void releaseCore(CoreProblem* P) {
    mxFree(P->L.symOrder);  // the start of the block of ints
    P->L.symOrder = nullptr;
}
