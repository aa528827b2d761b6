// The substitute host's array, memory, error, console and operator services.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include "common/lapack.h"
#include "host_state.h"
#include "mex.h"

// Models mxArray values on the C heap and lets a module's calls act on them. Creation functions
// pass through newArray, which enters the finished array both in a process-wide live set, guarded
// by a mutex, and in the record of the call running on this thread. The reference returned here is
// how that thread-local record is set, and null means no call is in progress. Storing an array in
// a cell or struct takes it off the record, and destroying the parent destroys it too. Errors
// leave as a thrown HostError, so code holding raw memory has to release it first.
CallRecord*& currentCall() {
    static thread_local CallRecord* record = nullptr;
    return record;
}

namespace {

// Every live array, to turn a double free or a foreign pointer into an error
// report instead of heap corruption.
std::unordered_set<mxArray*>& liveArrays() {
    // Built on first use and shared by every thread, so each access below holds liveMutex.
    static std::unordered_set<mxArray*> live;
    return live;
}
std::mutex& liveMutex() {
    static std::mutex m;
    return m;
}

// Throws and does not return: a caller that owns raw blocks frees them before calling this or
// catches and rethrows, as operatorInv and newArray do.
[[noreturn]] void hostFail(const char* id, const std::string& text) { throw HostError{id, text}; }

// Counts an allocation of the call in progress and fails it when asked to.
void countAllocation() {
    // Runs before any memory is taken, so a requested failure leaves nothing behind from the
    // failing request. The count starts at 1: with failAllocation = 3 the first two allocations
    // succeed and the third throws. Outside a call nothing is counted.
    CallRecord* call = currentCall();
    if (!call) return;
    ++call->allocations;
    if (call->failAllocation > 0 && call->allocations == call->failAllocation)
        hostFail("oxhost:outOfMemory", "Out of memory (allocation failure requested by the test).");
}

// Bytes per element as newArray allocates them. Cells and structs hold pointers to child arrays,
// and a class not listed gets 8.
size_t classSize(mxClassID c) {
    switch (c) {
        case mxDOUBLE_CLASS:
        case mxINT64_CLASS:
        case mxUINT64_CLASS:
            return 8;
        case mxSINGLE_CLASS:
        case mxINT32_CLASS:
        case mxUINT32_CLASS:
            return 4;
        case mxINT16_CLASS:
        case mxUINT16_CLASS:
        case mxCHAR_CLASS:
            return 2;
        case mxINT8_CLASS:
        case mxUINT8_CLASS:
        case mxLOGICAL_CLASS:
            return 1;
        case mxCELL_CLASS:
        case mxSTRUCT_CLASS:
            return sizeof(void*);
        default:
            return 8;
    }
}

void* zeroedBlock(size_t count, size_t size) {
    // The division tests the product without forming it. With a 64-bit size_t, count = 2^61 and
    // size = 16 would wrap to 0 bytes and yield a block far too small.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        hostFail("oxhost:outOfMemory", "Out of memory: requested size overflows.");
    size_t bytes = count * size;
    // A request for zero bytes still gets one, so a null result here means failure only.
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) hostFail("oxhost:outOfMemory", "Out of memory.");
    return p;
}

// An uninitialised block: malloc (fresh pages for a large one, untouched);
// up to 1 MiB filled with NaN bytes, the garbage a module must not read.
void* uninitBlock(size_t count, size_t size) {
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        hostFail("oxhost:outOfMemory", "Out of memory: requested size overflows.");
    size_t bytes = count * size;
    // As in zeroedBlock, at least one byte is asked for, which keeps null as the sign of failure.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) hostFail("oxhost:outOfMemory", "Out of memory.");
    if (bytes <= (size_t(1) << 20)) std::memset(p, 0xff, bytes);  // all-ones bytes: a NaN double
    return p;
}

// Builds the header first, then its blocks, and registers the array only when it is complete. A
// throw on the way therefore leaves no half-built array in the live set.
mxArray* newArray(size_t m, size_t n, mxClassID c, bool complex, bool sparse, size_t nzmax, bool uninit = false) {
    countAllocation();
    // Guards the product m * n used below; the test on n keeps the division from dividing by zero.
    if (n != 0 && m > std::numeric_limits<size_t>::max() / n)
        hostFail("oxhost:outOfMemory", "Out of memory: array dimensions overflow.");
    // The zeroed header makes every block pointer null, which is what lets the handler below free
    // all of them wherever the failure happened.
    mxArray* a = static_cast<mxArray*>(zeroedBlock(1, sizeof(mxArray)));
    a->classId = c;
    a->complex = complex;
    a->sparse = sparse;
    a->m = m;
    a->n = n;
    // For a sparse array this is the room for entries, at least 1, and not the number of
    // positions: a 100 x 100 array with nzmax = 5 gets 5.
    a->count = sparse ? (nzmax ? nzmax : 1) : m * n;
    a->elementSize = classSize(c);
    try {
        a->data = uninit ? uninitBlock(a->count, a->elementSize) : zeroedBlock(a->count, a->elementSize);
        if (complex) a->imag = uninit ? uninitBlock(a->count, a->elementSize) : zeroedBlock(a->count, a->elementSize);
        if (sparse) {
            a->ir = static_cast<mwIndex*>(zeroedBlock(a->count, sizeof(mwIndex)));
            // One start per column plus the end. All zeros already describe a valid matrix without
            // entries.
            a->jc = static_cast<mwIndex*>(zeroedBlock(n + 1, sizeof(mwIndex)));
        }
    } catch (...) {
        std::free(a->data);
        std::free(a->imag);
        std::free(a->ir);
        std::free(a->jc);
        std::free(a);
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        liveArrays().insert(a);
    }
    // The record belongs to this thread, so it needs no lock.
    if (CallRecord* call = currentCall()) call->arrays.insert(a);
    return a;
}

// Formats in two passes, first to learn the length and then to write. The first pass uses up its
// argument list, hence the copy.
std::string format(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int len = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting error gives a negative length and ends as an empty string.
    std::string s(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0) std::vsnprintf(&s[0], s.size() + 1, fmt, ap);
    return s;
}

}  // namespace

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
    return newArray(m, n, mxDOUBLE_CLASS, c == mxCOMPLEX, false, 0);
}
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
    return newArray(m, n, cls, c == mxCOMPLEX, false, 0);
}
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
    return newArray(m, n, cls, c == mxCOMPLEX, false, 0, true);
}
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
    return newArray(m, n, mxDOUBLE_CLASS, c == mxCOMPLEX, true, nzmax);
}
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) { return newArray(m, n, mxLOGICAL_CLASS, false, false, 0); }
mxArray* mxCreateString(const char* text) {
    size_t len = text ? std::strlen(text) : 0;
    // Empty or null text gives a 0 x 0 array, other text a 1 x len row.
    mxArray* a = newArray(len ? 1 : 0, len, mxCHAR_CLASS, false, false, 0);
    auto* chars = static_cast<uint16_t*>(a->data);
    // The cast to unsigned char stops sign extension: byte 0xE9 becomes 233, not 0xFFE9.
    for (size_t i = 0; i < len; ++i) chars[i] = static_cast<unsigned char>(text[i]);
    return a;
}
mxArray* mxCreateCellMatrix(mwSize m, mwSize n) { return newArray(m, n, mxCELL_CLASS, false, false, 0); }
// Starts without fields and grows by one mxAddField per name, so a repeated name, which mxAddField
// refuses, adds no second field.
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames) {
    mxArray* a = newArray(m, n, mxSTRUCT_CLASS, false, false, 0);
    for (int k = 0; k < nfields; ++k) mxAddField(a, fieldnames[k]);
    return a;
}

// Frees an array with all it contains. Null is accepted, which lets the recursion meet unset
// slots.
void mxDestroyArray(mxArray* a) {
    if (!a) return;
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        // The pointer is looked up before anything is read through it, so a stale one is reported
        // without touching freed memory.
        if (liveArrays().erase(a) == 0)
            hostFail("oxhost:badDestroy", "mxDestroyArray: not a live array (double destroy or foreign pointer).");
    }
    if (CallRecord* call = currentCall()) call->arrays.erase(a);
    if (a->classId == mxCELL_CLASS || a->classId == mxSTRUCT_CLASS) {
        mxArray** child = static_cast<mxArray**>(a->data);
        // Counted from nFields rather than count, because a struct without fields still has m * n
        // allocated slots. A 2 x 3 struct with 2 fields has 12 children.
        size_t slots = a->m * a->n * (a->classId == mxSTRUCT_CLASS ? static_cast<size_t>(a->nFields) : 1);
        for (size_t i = 0; i < slots; ++i) mxDestroyArray(child[i]);
    }
    for (int k = 0; k < a->nFields; ++k) std::free(a->fieldNames[k]);
    std::free(a->fieldNames);
    std::free(a->data);
    std::free(a->imag);
    std::free(a->ir);
    std::free(a->jc);
    std::free(a);
}

double* mxGetPr(const mxArray* a) { return static_cast<double*>(a->data); }
double* mxGetPi(const mxArray* a) { return static_cast<double*>(a->imag); }
void* mxGetData(const mxArray* a) { return a->data; }
size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
mxClassID mxGetClassID(const mxArray* a) { return a->classId; }
bool mxIsDouble(const mxArray* a) { return a->classId == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsEmpty(const mxArray* a) { return a->m == 0 || a->n == 0; }

mwIndex* mxGetJc(const mxArray* a) { return a->jc; }
mwIndex* mxGetIr(const mxArray* a) { return a->ir; }
// For a full array this is the number of elements; for a sparse one, the room reserved, however
// many entries are in use.
size_t mxGetNzmax(const mxArray* a) { return a->sparse ? a->count : a->m * a->n; }
mxLogical* mxGetLogicals(const mxArray* a) {
    return a->classId == mxLOGICAL_CLASS ? static_cast<mxLogical*>(a->data) : nullptr;
}
// Returns 0 only if the whole text fitted. With len = 4, "abc" is copied and gives 0, while
// "abcde" is cut to "abc" and gives 1. For a wrong class or len = 0 the buffer is left as it was.
int mxGetString(const mxArray* a, char* buf, size_t len) {
    if (!a || a->classId != mxCHAR_CLASS || len == 0) return 1;
    const auto* chars = static_cast<const uint16_t*>(a->data);
    size_t n = a->m * a->n, i = 0;
    for (; i < n && i + 1 < len; ++i) buf[i] = static_cast<char>(chars[i]);
    buf[i] = '\0';
    return i < n ? 1 : 0;
}

namespace {

// A negative k asks for a cell, any other k for a struct field. The fields of one struct element
// lie side by side: with 3 fields, element 2 and field 1 are at slot 2 * 3 + 1 = 7.
mxArray** childSlot(const mxArray* a, mwIndex i, int k, const char* what) {
    if (!a || a->classId != (k < 0 ? mxCELL_CLASS : mxSTRUCT_CLASS))
        hostFail("oxhost:badAccess", std::string(what) + ": not a " + (k < 0 ? "cell" : "struct") + " array.");
    if (i >= a->m * a->n || k >= a->nFields) hostFail("oxhost:badAccess", std::string(what) + ": index out of range.");
    return static_cast<mxArray**>(a->data) + (k < 0 ? i : i * static_cast<size_t>(a->nFields) + static_cast<size_t>(k));
}

// The value passes to its parent: no longer an array of the call on its own.
void adopt(mxArray* value) {
    if (value)
        if (CallRecord* call = currentCall()) call->arrays.erase(value);
}

}  // namespace

int mxGetNumberOfFields(const mxArray* a) { return a && a->classId == mxSTRUCT_CLASS ? a->nFields : 0; }
const char* mxGetFieldNameByNumber(const mxArray* a, int k) {
    return a && a->classId == mxSTRUCT_CLASS && k >= 0 && k < a->nFields ? a->fieldNames[k] : nullptr;
}
// A null or non-struct array reports zero fields, so the loop does not run and the answer is -1.
int mxGetFieldNumber(const mxArray* a, const char* name) {
    for (int k = 0; k < mxGetNumberOfFields(a); ++k)
        if (std::strcmp(a->fieldNames[k], name) == 0) return k;
    return -1;
}
mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex i, int k) {
    // Catches the -1 of an unknown name, which childSlot would otherwise take as a request for a
    // cell.
    if (k < 0) return nullptr;
    return *childSlot(a, i, k, "mxGetFieldByNumber");
}
mxArray* mxGetField(const mxArray* a, mwIndex i, const char* name) {
    return mxGetFieldByNumber(a, i, mxGetFieldNumber(a, name));
}
// Overwrites the slot without destroying its former child; a caller that replaces a value has to
// destroy the old one itself.
void mxSetFieldByNumber(mxArray* a, mwIndex i, int k, mxArray* value) {
    if (k < 0) hostFail("oxhost:badAccess", "mxSetFieldByNumber: no such field.");
    *childSlot(a, i, k, "mxSetFieldByNumber") = value;
    adopt(value);
}
void mxSetField(mxArray* a, mwIndex i, const char* name, mxArray* value) {
    mxSetFieldByNumber(a, i, mxGetFieldNumber(a, name), value);
}
int mxAddField(mxArray* a, const char* name) {
    if (!a || a->classId != mxSTRUCT_CLASS || !name || mxGetFieldNumber(a, name) >= 0) return -1;
    const size_t elements = a->m * a->n, old = static_cast<size_t>(a->nFields);
    auto** names = static_cast<char**>(std::realloc(a->fieldNames, (old + 1) * sizeof(char*)));
    if (!names) hostFail("oxhost:outOfMemory", "Out of memory.");
    // Stored at once, since realloc may have released the old table. The extra entry stays out of
    // use until nFields rises at the end.
    a->fieldNames = names;
    auto** grown = static_cast<mxArray**>(zeroedBlock(elements * (old + 1), sizeof(mxArray*)));
    const auto* was = static_cast<mxArray* const*>(a->data);
    // Moves the children to the wider layout: two elements with one field, [a, b], become [a,
    // null, b, null].
    for (size_t i = 0; i < elements; ++i)
        for (size_t k = 0; k < old; ++k) grown[i * (old + 1) + k] = was[i * old + k];
    names[old] = static_cast<char*>(zeroedBlock(std::strlen(name) + 1, 1));
    std::memcpy(names[old], name, std::strlen(name));
    // Only the old slot table goes; the children live on in the new one.
    std::free(a->data);
    a->data = grown;
    a->count = elements * (old + 1);
    a->nFields = static_cast<int>(old + 1);
    return a->nFields - 1;
}
void mxRemoveField(mxArray* a, int k) {
    if (!a || a->classId != mxSTRUCT_CLASS || k < 0 || k >= a->nFields) return;
    const size_t elements = a->m * a->n, old = static_cast<size_t>(a->nFields), drop = static_cast<size_t>(k);
    auto** slots = static_cast<mxArray**>(a->data);
    // The dropped children are destroyed while the old slot positions still hold.
    for (size_t i = 0; i < elements; ++i) mxDestroyArray(slots[i * old + drop]);
    // Compacted in place: every kept slot moves to an index no later than its own.
    size_t to = 0;
    // With 2 elements, 3 fields and drop = 1, slots 0, 2, 3 and 5 move to 0, 1, 2 and 3.
    for (size_t i = 0; i < elements; ++i)
        for (size_t f = 0; f < old; ++f)
            if (f != drop) slots[to++] = slots[i * old + f];
    std::free(a->fieldNames[k]);
    for (size_t f = drop; f + 1 < old; ++f) a->fieldNames[f] = a->fieldNames[f + 1];
    a->nFields = static_cast<int>(old - 1);
    a->count = elements * (old - 1);
}
mxArray* mxGetCell(const mxArray* a, mwIndex i) { return *childSlot(a, i, -1, "mxGetCell"); }
void mxSetCell(mxArray* a, mwIndex i, mxArray* value) {
    *childSlot(a, i, -1, "mxSetCell") = value;
    adopt(value);
}

void* mxCalloc(size_t n, size_t size) {
    countAllocation();
    void* p = zeroedBlock(n, size);
    if (CallRecord* call = currentCall()) call->blocks.insert(p);
    return p;
}
// Shares mxCalloc's path, so these blocks are counted, recorded and zeroed too.
void* mxMalloc(size_t n) { return mxCalloc(n, 1); }
void mxFree(void* p) {
    if (!p) return;
    // During a call the block must be on its record, and is taken off before it is freed, so a
    // second mxFree is reported. Without a call there is no such test.
    if (CallRecord* call = currentCall()) {
        if (call->blocks.erase(p) == 0)
            hostFail("oxhost:badFree", "mxFree: not a block of this call (double free or foreign pointer).");
    }
    std::free(p);
}

void mexErrMsgTxt(const char* text) { throw HostError{"", text ? text : ""}; }
void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    // The message is complete and the argument list closed before the throw unwinds the module's
    // frames.
    throw HostError{id ? id : "", text};
}
void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    // A warning raised outside a call is dropped.
    if (CallRecord* call = currentCall()) call->warnings.push_back({id ? id : "", text});
}
void mexWarnMsgTxt(const char* text) {
    if (CallRecord* call = currentCall()) call->warnings.push_back({"", text ? text : ""});
}
int mexPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = format(fmt, ap);
    va_end(ap);
    if (CallRecord* call = currentCall())
        call->console += text;
    else
        std::fputs(text.c_str(), stdout);
    return static_cast<int>(text.size());
}

namespace {

// "inv": LU factorisation and inversion. A singular matrix warns and gives a
// matrix of infinities, as an interactive host does.
void operatorInv(mxArray** out, const mxArray* in) {
    if (!in || in->classId != mxDOUBLE_CLASS || in->complex || in->sparse || in->m != in->n)
        hostFail("oxhost:inv", "inv: expects one real full square double matrix.");
    size_t n = in->m;
    // The result array doubles as the workspace: the input is copied in, factorised and inverted
    // in place, so the input stays unchanged.
    mxArray* r = mxCreateDoubleMatrix(n, n, mxREAL);
    double* w = mxGetPr(r);
    if (n > 0) std::memcpy(w, in->data, n * n * sizeof(double));
    if (n > 0) {
        // dgetri needs a workspace of at least n; 64 * n gives it room to work on blocks of
        // columns.
        BlasInt nn = static_cast<BlasInt>(n), info = 0, lwork = static_cast<BlasInt>(64 * n);
        BlasInt* ipiv = static_cast<BlasInt*>(std::calloc(n, sizeof(BlasInt)));
        double* work = static_cast<double*>(std::calloc(static_cast<size_t>(lwork), sizeof(double)));
        if (!ipiv || !work) {
            // Freeing null does nothing, so both can be released whichever one failed. It must
            // happen here because hostFail throws.
            std::free(ipiv);
            std::free(work);
            mxDestroyArray(r);
            hostFail("oxhost:outOfMemory", "Out of memory.");
        }
        // A positive info means an exactly zero pivot. dgetri may run only on a complete
        // factorisation, hence the branch.
        dgetrf_(&nn, &nn, w, &nn, ipiv, &info);
        if (info == 0) {
            dgetri_(&nn, w, &nn, ipiv, work, &lwork, &info);
        } else {
            if (CallRecord* call = currentCall())
                call->warnings.push_back({"oxhost:singularMatrix", "Matrix is singular to working precision."});
            for (size_t i = 0; i < n * n; ++i) w[i] = std::numeric_limits<double>::infinity();
        }
        std::free(ipiv);
        std::free(work);
    }
    *out = r;
}

}  // namespace

// Knows "inv" with one input and at least one output, and fills only plhs[0]. Any other request
// throws, so a return value other than 0 does not occur.
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
    if (name && std::strcmp(name, "inv") == 0 && nrhs == 1 && nlhs >= 1) {
        operatorInv(&plhs[0], prhs[0]);
        return 0;
    }
    hostFail("oxhost:undefinedFunction",
             std::string("mexCallMATLAB: the substitute host does not provide '") + (name ? name : "") + "'.");
}
