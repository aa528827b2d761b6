// oxsdpa: an SDPA sparse file read for ox_read_sdpa,
//   prob = oxsdpa(file)
//   [c, F, blockSizes] = oxsdpa(file)
// With one output, the solver's problem struct of the file as sdpaToProblem
// builds it (sdpa/to_problem.h), the one the command line solves, with the
// fields of ox_sdpa's struct (prob.name ''). With three, the data as read:
// c m x 1, F 1 x (m + 1) cell of sparse symmetric n x n matrices (F{1} =
// F_0), blockSizes 1 x nBlocks. A file that does not read ends the call with
// ox_read_sdpa:<reason> and "ox_read_sdpa: FILE, line L: reason".
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gateway/export.h"
#include "gateway/inputs.h"
#include "gateway/outputs.h"
#include "mex.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

// The reader's arrays come from the host, which takes them back itself when
// the call ends in an error.
void* hostAllocate(size_t bytes, void*) { return mxMalloc(bytes ? bytes : 1); }
void hostRelease(void* p, void*) { mxFree(p); }

// The conversion's arrays come from the host too. A block large enough to
// fail is first asked of malloc, so that a size the machine cannot give is
// refused by the conversion with its own message (naming the block) before
// the host is asked for it.
void* probedAllocate(size_t bytes, void*) {
    if (bytes >= (size_t(1) << 26)) {
        void* probe = std::malloc(bytes);
        if (!probe) return nullptr;
        std::free(probe);
    }
    return mxMalloc(bytes ? bytes : 1);
}

void* probedAllocateZeroed(size_t bytes, void*) {
    if (bytes >= (size_t(1) << 26)) {
        void* probe = std::malloc(bytes);
        if (!probe) return nullptr;
        std::free(probe);
    }
    return mxCalloc(bytes ? bytes : 1, 1);
}

mxArray* doubles(int64_t rows, int64_t cols, const double* from) {
    // A new array is all zeros already.
    mxArray* a = mxCreateDoubleMatrix(static_cast<size_t>(rows), static_cast<size_t>(cols), mxREAL);
    const int64_t n = rows * cols;
    if (n > 0 && from) std::memcpy(mxGetPr(a), from, static_cast<size_t>(n) * sizeof(double));
    return a;
}

// A sparse rows x cols copy of s (null column starts: all zeros).
mxArray* sparseCopy(const SdpSparse& s, int64_t rows, int64_t cols) {
    const int64_t nz = s.colStart ? s.colStart[cols] : 0;
    mxArray* a = mxCreateSparse(static_cast<size_t>(rows), static_cast<size_t>(cols),
                                static_cast<size_t>(nz > 0 ? nz : 1), mxREAL);
    mwIndex* jc = mxGetJc(a);
    mwIndex* ir = mxGetIr(a);
    double* pr = mxGetPr(a);
    for (int64_t j = 0; j <= cols; ++j) jc[j] = static_cast<mwIndex>(s.colStart ? s.colStart[j] : 0);
    for (int64_t k = 0; k < nz; ++k) {
        ir[k] = static_cast<mwIndex>(s.rowIndex[k]);
        pr[k] = s.value[k];
    }
    return a;
}

// One LMI block with the fields of ox_sdpa's lmi{b}: the empty term tables
// of the other kinds, the scalar columns (also side by side and
// transposed, as oxcore takes them), constTerm and At.
mxArray* lmiStruct(const SdpLmi& L, int64_t m) {
    static const char* const names[] = {
        "symCounts",         "symPlusFactors",     "symMinusFactors", "symPairLeft",    "symPairRight",  "skewCounts",
        "skewPairLeft",      "skewPairRight",      "rectCounts",      "rectPairLeft",   "rectPairRight", "scalarCounts",
        "scalarPlusColumns", "scalarMinusColumns", "scalarColumns",   "scalarColumnsT", "constTerm",     "At"};
    const int nf = sizeof names / sizeof names[0];
    mxArray* s = mxCreateStructMatrix(1, 1, nf, const_cast<const char**>(names));
    const int64_t d = L.d;
    const int64_t nPlus = L.scalarPlusCols, nMinus = L.scalarMinusCols, nAll = nPlus + nMinus;
    mxSetField(s, 0, "symCounts", doubles(0, 3, nullptr));
    for (const char* f : {"symPlusFactors", "symMinusFactors", "symPairLeft", "symPairRight", "skewPairLeft",
                          "skewPairRight", "rectPairLeft", "rectPairRight"})
        mxSetField(s, 0, f, doubles(0, d, nullptr));
    mxSetField(s, 0, "skewCounts", doubles(0, 1, nullptr));
    mxSetField(s, 0, "rectCounts", doubles(0, 1, nullptr));
    mxSetField(s, 0, "scalarCounts", doubles(m, 2, L.scalarCounts));
    mxSetField(s, 0, "scalarPlusColumns", doubles(d, nPlus, L.scalarPlusColumns));
    mxSetField(s, 0, "scalarMinusColumns", doubles(d, nMinus, L.scalarMinusColumns));
    mxArray* all = doubles(d, nAll, nullptr);
    mxArray* allT = doubles(nAll, d, nullptr);
    double* a = mxGetPr(all);
    double* t = mxGetPr(allT);
    for (int64_t k = 0; k < nAll; ++k) {
        const double* col = k < nPlus ? L.scalarPlusColumns + k * d : L.scalarMinusColumns + (k - nPlus) * d;
        for (int64_t i = 0; i < d; ++i) {
            a[i + k * d] = col[i];
            t[k + i * nAll] = col[i];
        }
    }
    mxSetField(s, 0, "scalarColumns", all);
    mxSetField(s, 0, "scalarColumnsT", allT);
    mxSetField(s, 0, "constTerm", doubles(d, d, L.constTerm));
    mxSetField(s, 0, "At", sparseCopy(L.At, d * d, m));
    return s;
}

// The problem struct of ox_sdpa(c, F, blockSizes) from the conversion.
mxArray* problemStruct(const SdpaFile& f, const SdpaProblem& sp) {
    static const char* const names[] = {"layout", "c",     "lmi",  "lp",   "E", "f",         "lo",
                                        "up",     "floor", "ceil", "name", "m", "blockSizes"};
    const int nf = sizeof names / sizeof names[0];
    const SdpProblem& q = sp.problem;
    const int64_t m = f.m, nl = q.G.rows;
    mxArray* p = mxCreateStructMatrix(1, 1, nf, const_cast<const char**>(names));
    mxSetField(p, 0, "layout", doubles(1, 4, sp.layout));
    mxSetField(p, 0, "c", doubles(m, 1, q.c));
    mxArray* lmi = mxCreateCellMatrix(q.nLmi > 0 ? 1 : 0, static_cast<size_t>(q.nLmi));
    for (int b = 0; b < q.nLmi; ++b) mxSetCell(lmi, static_cast<size_t>(b), lmiStruct(q.lmi[b], m));
    mxSetField(p, 0, "lmi", lmi);
    static const char* const lpNames[] = {"G", "h"};
    mxArray* lp = mxCreateStructMatrix(1, 1, 2, const_cast<const char**>(lpNames));
    mxSetField(lp, 0, "G", sparseCopy(q.G, nl, m));
    mxSetField(lp, 0, "h", doubles(nl, 1, q.h));
    mxSetField(p, 0, "lp", lp);
    mxSetField(p, 0, "E", sparseCopy(SdpSparse(), 0, m));
    mxSetField(p, 0, "f", doubles(0, 1, nullptr));
    mxSetField(p, 0, "lo", doubles(0, 0, nullptr));
    mxSetField(p, 0, "up", doubles(0, 0, nullptr));
    static const char* const floorNames[] = {"symIndex", "skewIndex", "Lsym", "Lskew"};
    static const char* const ceilNames[] = {"symIndex", "skewIndex", "Usym", "Uskew"};
    mxSetField(p, 0, "floor", mxCreateStructMatrix(0, 0, 4, const_cast<const char**>(floorNames)));
    mxSetField(p, 0, "ceil", mxCreateStructMatrix(0, 0, 4, const_cast<const char**>(ceilNames)));
    mxSetField(p, 0, "name", mxCreateString(""));
    const double md = static_cast<double>(m);
    mxSetField(p, 0, "m", doubles(1, 1, &md));
    mxArray* bs = mxCreateDoubleMatrix(1, static_cast<size_t>(f.nBlocks), mxREAL);
    for (int64_t b = 0; b < f.nBlocks; ++b) mxGetPr(bs)[b] = static_cast<double>(f.blockSizes[b]);
    mxSetField(p, 0, "blockSizes", bs);
    return p;
}

// Column starts of F past this count are refused before any is allocated:
// (m + 1) sparse n x n matrices hold (m + 1)(n + 1) of them, 8 bytes each.
const double kMaxColumnStarts = 2147483648.0;

// Ends the call (some hosts do not declare their error call noreturn).
void refuse(const char* file, const SdpaError& e) {
    char id[48];
    std::snprintf(id, sizeof id, "ox_read_sdpa:%s", e.id);
    if (e.line > 0)
        mexErrMsgIdAndTxt(id, "ox_read_sdpa: %s, line %" PRId64 ": %s", file, e.line, e.text);
    else
        mexErrMsgIdAndTxt(id, "ox_read_sdpa: %s: %s", file, e.text);
}

// F_k for the entries es[0..count) of one matrix (sorted by block, col, row;
// upper triangle), both triangles, zeros left out. offset[b] is where block
// b starts in the whole matrix. Column j takes first its own upper entries
// (rows <= j, visited in row order) and then the mirrors of row j's entries
// (rows > j, visited later in column order), so rows increase as written.
mxArray* matrixOf(const SdpaEntry* es, int64_t count, const int64_t* offset, int64_t n) {
    int64_t nnz = 0;
    for (int64_t t = 0; t < count; ++t)
        if (es[t].value != 0) nnz += es[t].row == es[t].col ? 1 : 2;
    const size_t nn = static_cast<size_t>(n);
    mxArray* F = mxCreateSparse(nn, nn, static_cast<size_t>(nnz > 0 ? nnz : 1), mxREAL);
    mwIndex* jc = mxGetJc(F);
    mwIndex* ir = mxGetIr(F);
    double* pr = mxGetPr(F);
    for (size_t j = 0; j <= nn; ++j) jc[j] = 0;
    for (int64_t t = 0; t < count; ++t) {
        const SdpaEntry& e = es[t];
        if (e.value == 0) continue;
        ++jc[offset[e.block] + e.col + 1];
        if (e.row != e.col) ++jc[offset[e.block] + e.row + 1];
    }
    for (size_t j = 0; j < nn; ++j) jc[j + 1] += jc[j];
    // jc[j] serves as column j's write position, then is shifted back.
    for (int64_t t = 0; t < count; ++t) {
        const SdpaEntry& e = es[t];
        if (e.value == 0) continue;
        const int64_t r = offset[e.block] + e.row, c = offset[e.block] + e.col;
        ir[jc[c]] = static_cast<mwIndex>(r);
        pr[jc[c]++] = e.value;
        if (r != c) {
            ir[jc[r]] = static_cast<mwIndex>(c);
            pr[jc[r]++] = e.value;
        }
    }
    for (size_t j = nn; j > 0; --j) jc[j] = jc[j - 1];
    jc[0] = 0;
    return F;
}

}  // namespace

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nlhs > 3) mexErrMsgIdAndTxt("ox_read_sdpa:badInput", "ox_read_sdpa: %d outputs requested; at most 3", nlhs);
    if (nlhs == 2)
        mexErrMsgIdAndTxt("ox_read_sdpa:badInput",
                          "ox_read_sdpa: ask for one output (prob) or three (c, F, blockSizes)");
    InputView name = viewInput(nrhs == 1 ? prhs[0] : nullptr);
    if (nrhs != 1 || name.classId != mxCHAR_CLASS || name.rows != 1)
        mexErrMsgIdAndTxt("ox_read_sdpa:badInput", "ox_read_sdpa: the file name must be a character vector");
    const size_t len = static_cast<size_t>(name.numel);
    // Room for a multibyte encoding of every character; fewer bytes than
    // characters can only come from a NUL inside the name.
    char* path = static_cast<char*>(mxCalloc(4 * len + 1, 1));
    if (mxGetString(prhs[0], path, 4 * len + 1) != 0 || std::strlen(path) < len)
        mexErrMsgIdAndTxt("ox_read_sdpa:badInput",
                          "ox_read_sdpa: the file name must be a character vector "
                          "without NUL characters");

    SdpaAllocator alloc;
    alloc.allocate = hostAllocate;
    alloc.release = hostRelease;
    SdpaFile f;
    SdpaError e;
    if (!readSdpaFile(path, &alloc, &f, &e)) {
        refuse(path, e);
        return;
    }

    if (nlhs <= 1) {
        SdpaAllocator hostProbed;
        hostProbed.allocate = probedAllocate;
        hostProbed.release = hostRelease;
        hostProbed.allocateZeroed = probedAllocateZeroed;
        SdpaProblem sp;
        if (!sdpaToProblem(f, &sp, &e, &hostProbed)) {
            refuse(path, e);
            return;
        }
        plhs[0] = problemStruct(f, sp);
        releaseSdpaProblem(&sp);
        releaseSdpa(&f);
        mxFree(path);
        return;
    }

    const int64_t m = f.m, n = f.order;
    if ((static_cast<double>(m) + 1) * (static_cast<double>(n) + 1) > kMaxColumnStarts)
        mexErrMsgIdAndTxt("ox_read_sdpa:tooLarge",
                          "ox_read_sdpa: %s: %" PRId64 " sparse matrices of order %" PRId64
                          " need %.3g GB for their column starts alone",
                          path, m + 1, n, 8e-9 * (static_cast<double>(m) + 1) * (static_cast<double>(n) + 1));
    int64_t* offset = static_cast<int64_t*>(mxCalloc(static_cast<size_t>(f.nBlocks), sizeof(int64_t)));
    for (int64_t b = 1; b < f.nBlocks; ++b)
        offset[b] = offset[b - 1] + (f.blockSizes[b - 1] < 0 ? -f.blockSizes[b - 1] : f.blockSizes[b - 1]);

    mxArray* out[3];
    out[0] = mxCreateDoubleMatrix(static_cast<size_t>(m), 1, mxREAL);
    std::memcpy(mxGetPr(out[0]), f.c, static_cast<size_t>(m) * sizeof(double));
    out[1] = mxCreateCellMatrix(1, static_cast<size_t>(m + 1));
    int64_t t = 0;
    for (int64_t k = 0; k <= m; ++k) {
        int64_t u = t;
        while (u < f.nEntries && f.entries[u].matrix == k) ++u;
        mxSetCell(out[1], static_cast<size_t>(k), matrixOf(f.entries + t, u - t, offset, n));
        t = u;
    }
    out[2] = mxCreateDoubleMatrix(1, static_cast<size_t>(f.nBlocks), mxREAL);
    double* bs = mxGetPr(out[2]);
    for (int64_t b = 0; b < f.nBlocks; ++b) bs[b] = static_cast<double>(f.blockSizes[b]);
    releaseSdpa(&f);
    mxFree(offset);
    mxFree(path);
    handOutputs(nlhs, plhs, out, 3);
}
