// oxcore: evaluates the affine matrix inequality A(x) and, unless asked for A
// alone, the gradient and Hessian of -log det A(x) over the packed variables.
//
//   [A, status, grad, hess] = oxcore(layout, symCounts, symPlusFactors,
//       symMinusFactors, symPairLeft, symPairRight, symValues, skewCounts,
//       skewPairLeft, skewPairRight, skewValues, rectCounts, rectPairLeft,
//       rectPairRight, rectValues, scalarCounts, scalarPlusColumns,
//       scalarMinusColumns, scalarValues, scalarColumns, scalarColumnsT,
//       constTerm, control)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include "common/checks.h"
#include "common/export.h"
#include "common/layout.h"
#include "common/outputs.h"
#include "core/block_terms.h"
#include "core/core_types.h"
#include "core/second_phase.h"

namespace {

const char* const kModule = "oxcore";
const int64_t kMaxInt = 2147483647;

const char* const kInputNames[23] = {
    "layout",          "symCounts",          "symPlusFactors", "symMinusFactors", "symPairLeft",
    "symPairRight",    "symValues",          "skewCounts",     "skewPairLeft",    "skewPairRight",
    "skewValues",      "rectCounts",         "rectPairLeft",   "rectPairRight",   "rectValues",
    "scalarCounts",    "scalarPlusColumns",  "scalarMinusColumns", "scalarValues", "scalarColumns",
    "scalarColumnsT",  "constTerm",          "control"};

// Rows of a factor input as the block terms read it: no columns counts 0 rows.
int64_t factorRows(const mxArray* a) { return cols(a) == 0 ? 0 : rows(a); }

// Checks a count table: at least `need` entries, each a whole count.
void checkCounts(const mxArray* a, int index, int64_t need, const char* why) {
    requireMinNumel(a, need, kModule, index, kInputNames[index], why);
    const double* v = mxGetPr(a);
    char what[48];
    for (int64_t i = 0; i < need; ++i) {
        std::snprintf(what, sizeof what, "entry %lld", static_cast<long long>(i));
        requireCount(v[i], 0, kMaxInt, kModule, index, kInputNames[index], what);
    }
}

// A factor input: exactly `need` rows (counting 0 for no columns) and, with rows, d columns.
void checkFactor(const mxArray* a, int index, int64_t need, int64_t d) {
    // With d = 0 every factor has no columns, and its rows carry nothing.
    if (d == 0 && cols(a) == 0) return;
    int64_t r = factorRows(a);
    if (r != need)
        failInput(kModule, "badSize", "input %d (%s) has %lld rows; the layout and term counts need %lld.", index,
                  kInputNames[index], static_cast<long long>(r), static_cast<long long>(need));
    if (r > 0 && cols(a) != d)
        failInput(kModule, "badSize", "input %d (%s) has %lld columns; constTerm makes d = %lld.", index,
                  kInputNames[index], static_cast<long long>(cols(a)), static_cast<long long>(d));
}

// Scalar columns input: exactly `need` columns and, with columns, at least d rows.
void checkColumns(const mxArray* a, int index, int64_t need, int64_t d) {
    if (cols(a) != need)
        failInput(kModule, "badSize", "input %d (%s) has %lld columns; scalarCounts need %lld.", index,
                  kInputNames[index], static_cast<long long>(cols(a)), static_cast<long long>(need));
    if (need > 0 && rows(a) < d)
        failInput(kModule, "badSize", "input %d (%s) has %lld rows; constTerm makes d = %lld, so it needs at least d.",
                  index, kInputNames[index], static_cast<long long>(rows(a)), static_cast<long long>(d));
    if (need > 0 && rows(a) > kMaxInt)
        failInput(kModule, "tooLarge", "input %d (%s) has more than 2^31-1 rows.", index, kInputNames[index]);
}

// Sum over blocks of count[i] * size[i], with sizes from the raw layout entries.
int64_t termRows(const double* counts, const double* sizes, int64_t nBlocks) {
    int64_t s = 0;
    for (int64_t i = 0; i < nBlocks; ++i)
        s += static_cast<int64_t>(truncateCount(counts[i])) * truncateCount(sizes[i]);
    return s;
}

void requireRows(int64_t r, const char* what) {
    if (r > kMaxInt) failInput(kModule, "tooLarge", "%s has more than 2^31-1 factor rows.", what);
}

}  // namespace

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    requireInputCount(nrhs, 23, kModule, "Expecting 23 input arguments.");
    requireOutputCount(nlhs, 4, kModule);
    for (int k = 0; k < 23; ++k)
        if (k != 19 && k != 20) requireRealDouble(prhs[k], kModule, k, kInputNames[k]);

    // Layout, control and d.
    LayoutSizes S;
    checkLayout(prhs[0], kModule, &S);
    const double* lay = mxGetPr(prhs[0]);
    const double* symOrd = lay + 4;
    const double* skewOrd = symOrd + S.nSym;
    const double* rectP = skewOrd + S.nSkew;
    const double* rectQ = rectP + S.nRect;

    requireMinNumel(prhs[22], 2, kModule, 22, "control", "the two control values");
    const int f0 = requireFlag(mxGetPr(prhs[22])[0], kModule, 22, "control", "entry 0");
    const int f1 = requireFlag(mxGetPr(prhs[22])[1], kModule, 22, "control", "entry 1");

    const mxArray* A0in = prhs[21];
    if (rows(A0in) != cols(A0in))
        failInput(kModule, "badSize", "input 21 (constTerm) is %lld x %lld; expected a square matrix.",
                  static_cast<long long>(rows(A0in)), static_cast<long long>(cols(A0in)));
    if (rows(A0in) > kMaxInt)
        failInput(kModule, "tooLarge", "input 21 (constTerm) has %lld rows; at most 2^31-1 are supported.",
                  static_cast<long long>(rows(A0in)));
    const int64_t d = rows(A0in);

    // Term counts and the factor rows they prescribe.
    checkCounts(prhs[1], 1, 3 * static_cast<int64_t>(S.nSym), "3 x nSym term counts");
    checkCounts(prhs[7], 7, S.nSkew, "nSkew term counts");
    checkCounts(prhs[11], 11, S.nRect, "nRect term counts");
    checkCounts(prhs[15], 15, 2 * static_cast<int64_t>(S.nScalar), "2 x nScalar column counts");
    const double* symC = mxGetPr(prhs[1]);
    const int64_t m2 = termRows(symC, symOrd, S.nSym);
    const int64_t m3 = termRows(symC + S.nSym, symOrd, S.nSym);
    const int64_t m4 = termRows(symC + 2 * static_cast<int64_t>(S.nSym), symOrd, S.nSym);
    const int64_t m8 = termRows(mxGetPr(prhs[7]), skewOrd, S.nSkew);
    const int64_t m12 = termRows(mxGetPr(prhs[11]), rectP, S.nRect);
    const int64_t m13 = termRows(mxGetPr(prhs[11]), rectQ, S.nRect);
    int64_t plusTotal = 0, minusTotal = 0;
    for (int64_t v = 0; v < S.nScalar; ++v) {
        plusTotal += truncateCount(mxGetPr(prhs[15])[v]);
        minusTotal += truncateCount(mxGetPr(prhs[15])[S.nScalar + v]);
    }
    requireRows(m2 + m3 + 2 * m4, "the symmetric kind");
    requireRows(2 * m8, "the skew kind");
    requireRows(m12 + m13, "the rectangular kind");
    requireRows(plusTotal + minusTotal, "the scalar kind");
    requireRows(m2 + m3 + 2 * m4 + 2 * m8 + m12 + m13 + plusTotal + minusTotal, "the stack of all kinds");

    checkFactor(prhs[2], 2, m2, d);
    checkFactor(prhs[3], 3, m3, d);
    checkFactor(prhs[4], 4, m4, d);
    checkFactor(prhs[5], 5, m4, d);
    checkFactor(prhs[8], 8, m8, d);
    checkFactor(prhs[9], 9, m8, d);
    checkFactor(prhs[12], 12, m12, d);
    checkFactor(prhs[13], 13, m13, d);
    requireNumel(prhs[6], S.NS, kModule, 6, "symValues", "the symmetric blocks (NS)");
    requireNumel(prhs[10], S.NK, kModule, 10, "skewValues", "the skew blocks (NK)");
    requireNumel(prhs[14], S.NR, kModule, 14, "rectValues", "the rectangular blocks (NR)");
    requireNumel(prhs[18], S.nScalar, kModule, 18, "scalarValues", "the scalar variables (nScalar)");
    checkColumns(prhs[16], 16, plusTotal, d);
    checkColumns(prhs[17], 17, minusTotal, d);

    const int64_t rScalar = plusTotal + minusTotal;
    if (f0 == 0) {
        requireRealDouble(prhs[19], kModule, 19, "scalarColumns");
        requireRealDouble(prhs[20], kModule, 20, "scalarColumnsT");
        if (rScalar > 0 && (rows(prhs[19]) != d || cols(prhs[19]) != rScalar))
            failInput(kModule, "badSize", "input 19 (scalarColumns) is %lld x %lld; expected d x rScalar = %lld x %lld.",
                      static_cast<long long>(rows(prhs[19])), static_cast<long long>(cols(prhs[19])),
                      static_cast<long long>(d), static_cast<long long>(rScalar));
        if (rScalar > 0 && (rows(prhs[20]) != rScalar || cols(prhs[20]) != d))
            failInput(kModule, "badSize",
                      "input 20 (scalarColumnsT) is %lld x %lld; expected rScalar x d = %lld x %lld.",
                      static_cast<long long>(rows(prhs[20])), static_cast<long long>(cols(prhs[20])),
                      static_cast<long long>(rScalar), static_cast<long long>(d));
        if (rScalar == 0 && (numel(prhs[19]) != 0 || numel(prhs[20]) != 0))
            failInput(kModule, "badSize", "inputs 19 and 20 (scalarColumns, scalarColumnsT) must be empty when "
                                          "there are no scalar columns.");
    }

    // Everything is checked: decode, allocate and compute.
    BlockLayout L;
    int* tables = static_cast<int*>(mxCalloc(static_cast<size_t>(layoutTableSize(S.nSym, S.nSkew, S.nRect)) + 1,
                                             sizeof(int)));
    decodeLayout(lay, tables, &L);

    TermCounts T;
    int* counts = static_cast<int*>(
        mxCalloc(static_cast<size_t>(3 * S.nSym + S.nSkew + S.nRect + 2 * static_cast<int64_t>(S.nScalar)) + 1,
                 sizeof(int)));
    T.symPlus = counts;
    T.symMinus = T.symPlus + L.nSym;
    T.symPair = T.symMinus + L.nSym;
    T.skewPair = T.symPair + L.nSym;
    T.rectPair = T.skewPair + L.nSkew;
    T.scalarPlus = T.rectPair + L.nRect;
    T.scalarMinus = T.scalarPlus + L.nScalar;
    for (int i = 0; i < 3 * L.nSym; ++i) T.symPlus[i] = truncateCount(symC[i]);
    for (int i = 0; i < L.nSkew; ++i) T.skewPair[i] = truncateCount(mxGetPr(prhs[7])[i]);
    for (int i = 0; i < L.nRect; ++i) T.rectPair[i] = truncateCount(mxGetPr(prhs[11])[i]);
    for (int i = 0; i < 2 * L.nScalar; ++i) T.scalarPlus[i] = truncateCount(mxGetPr(prhs[15])[i]);
    // A block without factor rows (order 0, or 0 x 0) adds nothing whatever its
    // count, and its count is bounded by no input: give the kernels 0, so that
    // no term loop runs up to 2^31 times for nothing.
    for (int i = 0; i < L.nSym; ++i)
        if (L.symOrder[i] == 0) T.symPlus[i] = T.symMinus[i] = T.symPair[i] = 0;
    for (int i = 0; i < L.nSkew; ++i)
        if (L.skewOrder[i] == 0) T.skewPair[i] = 0;
    for (int i = 0; i < L.nRect; ++i)
        if (L.rectRows[i] == 0 && L.rectCols[i] == 0) T.rectPair[i] = 0;
    T.scalarPlusTotal = static_cast<int>(plusTotal);
    T.scalarMinusTotal = static_cast<int>(minusTotal);
    // With d = 0, A is empty and so is every term: the kernels get no terms and
    // no factor rows (counts that no input bounds then run no loop).
    if (d == 0) {
        for (int i = 0; i < 3 * L.nSym + L.nSkew + L.nRect + 2 * L.nScalar; ++i) counts[i] = 0;
        T.scalarPlusTotal = T.scalarMinusTotal = 0;
    }

    CoreFactors F;
    F.symPlusFactors = mxGetPr(prhs[2]);   F.m2 = static_cast<int>(m2);
    F.symMinusFactors = mxGetPr(prhs[3]);  F.m3 = static_cast<int>(m3);
    F.symPairLeft = mxGetPr(prhs[4]);      F.m4 = static_cast<int>(m4);
    F.symPairRight = mxGetPr(prhs[5]);     F.m5 = static_cast<int>(m4);
    F.skewPairLeft = mxGetPr(prhs[8]);     F.m8 = static_cast<int>(m8);
    F.skewPairRight = mxGetPr(prhs[9]);    F.m9 = static_cast<int>(m8);
    F.rectPairLeft = mxGetPr(prhs[12]);    F.m12 = static_cast<int>(m12);
    F.rectPairRight = mxGetPr(prhs[13]);   F.m13 = static_cast<int>(m13);
    F.scalarPlusColumns = mxGetPr(prhs[16]);  F.m16 = static_cast<int>(rows(prhs[16]));
    F.scalarMinusColumns = mxGetPr(prhs[17]); F.m17 = static_cast<int>(rows(prhs[17]));
    F.scalarColumns = f0 == 0 ? mxGetPr(prhs[19]) : nullptr;
    F.rScalar = static_cast<int>(rScalar);
    if (d == 0) F.m2 = F.m3 = F.m4 = F.m5 = F.m8 = F.m9 = F.m12 = F.m13 = F.rScalar = 0;

    // A: upper triangle of A0, the block terms kind by kind, then the mirror.
    const int dd = static_cast<int>(d);
    mxArray* Aout = mxCreateDoubleMatrix(d, d, mxREAL);
    double* A = mxGetPr(Aout);
    const double* A0 = mxGetPr(A0in);
    for (int64_t j = 0; j < d; ++j)
        for (int64_t i = 0; i <= j; ++i) A[i + j * d] = A0[i + j * d];
    if (L.nSym > 0) {
        double* W = static_cast<double*>(mxCalloc(static_cast<size_t>(d * L.maxSymOrder) + 1, sizeof(double)));
        symTerms(L, T, F, mxGetPr(prhs[6]), A, dd, W);
        mxFree(W);
    }
    if (L.nSkew > 0) {
        double* W = static_cast<double*>(mxCalloc(static_cast<size_t>(d * L.maxSkewOrder) + 1, sizeof(double)));
        skewTerms(L, T, F, mxGetPr(prhs[10]), A, dd, W);
        mxFree(W);
    }
    if (L.nRect > 0) {
        // Sized by the blocks that have terms: one without may be p x 0 with p
        // up to 2^31-1, and its size is bounded by no input.
        int64_t dim = 0;
        for (int i = 0; i < L.nRect; ++i)
            if (T.rectPair[i] > 0) dim = std::max<int64_t>(dim, std::max(L.rectRows[i], L.rectCols[i]));
        double* W = static_cast<double*>(mxCalloc(static_cast<size_t>(d * dim) + 1, sizeof(double)));
        rectTerms(L, T, F, mxGetPr(prhs[14]), A, dd, W);
        mxFree(W);
    }
    if (L.nScalar > 0) {
        double* W = static_cast<double*>(mxCalloc(static_cast<size_t>(d * rScalar) + 1, sizeof(double)));
        scalarTerms(L, T, F, mxGetPr(prhs[18]), A, dd, W);
        mxFree(W);
    }
    for (int64_t j = 1; j < d; ++j)
        for (int64_t i = 0; i < j; ++i) A[j + i * d] = A[i + j * d];

    mxArray* status = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(status)[0] = 1.0;

    // A alone was asked for, or the caller takes no derivative outputs.
    if (f0 != 0 || nlhs < 3) {
        mxFree(counts);
        mxFree(tables);
        mxArray* made[2] = {Aout, status};
        handOutputs(nlhs, plhs, made, 2);
        return;
    }

    mxArray* grad = mxCreateDoubleMatrix(L.N, 1, mxREAL);
    mxArray* hess = mxCreateDoubleMatrix(L.N, L.N, mxREAL);
    secondPhase(L, T, F, A, dd, f1 == 1, mxGetPr(grad), mxGetPr(hess));
    mxFree(counts);
    mxFree(tables);
    mxArray* made[4] = {Aout, status, grad, hess};
    handOutputs(nlhs, plhs, made, 4);
}
