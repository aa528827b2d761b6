// oxsdpa: an SDPA sparse file read for ox_read_sdpa,
//   [c, F, blockSizes] = oxsdpa(file)
// c m x 1, F 1 x (m + 1) cell of sparse symmetric n x n matrices (F{1} = F_0),
// blockSizes 1 x nBlocks. A file that does not read ends the call with
// ox_read_sdpa:<reason> and "ox_read_sdpa: FILE, line L: reason".
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gateway/export.h"
#include "gateway/inputs.h"
#include "gateway/outputs.h"
#include "mex.h"
#include "sdpa/reader.h"

namespace {

// The reader's arrays come from the host, which takes them back itself when
// the call ends in an error.
void* hostAllocate(size_t bytes, void*) { return mxMalloc(bytes ? bytes : 1); }
void hostRelease(void* p, void*) { mxFree(p); }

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
