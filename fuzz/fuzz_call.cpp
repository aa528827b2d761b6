// One fuzz call (fuzz_call.h): decodes the bytes into a call, calls the
// module's mexFunction through the loader and reports it when the call does not
// end in outputs or an identified error, or leaves something behind.
#include "fuzz_call.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/loader.h"

// Turns a byte string into one call of a module's mexFunction and judges how the call ends.
// fuzzCall reads the call's header from the front of the bytes and lets the module's planner build
// the inputs as ArraySpec values; mutate then damages some of them, reading its choices from the
// back. The two cursors share one range and yield 0 once they meet, so short data still gives a
// complete call. The specs become host arrays only after the last mutation. Array contents come
// from a generator seeded by one header byte, whose state advances with each draw, so the order of
// draws matters.
uint8_t takeByte(Bytes* b) { return b->front < b->back ? b->data[b->front++] : 0; }
uint8_t takeTail(Bytes* b) { return b->front < b->back ? b->data[--b->back] : 0; }

// A xorshift step, then the top 53 bits scaled to [-1, 1): 0 gives -1, and the largest, 2^53 - 1,
// gives 1 - 2^-52, with no rounding. The state must not be 0, because the shifts would keep it 0
// and each draw would return -1.
double nextValue(Values* v) {
    uint64_t x = v->state;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v->state = x;
    return static_cast<double>(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

ArraySpec matrix(size_t m, size_t n) {
    ArraySpec s;
    s.m = m;
    s.n = n;
    s.v.assign(m * n, 0.0);
    return s;
}

ArraySpec randomMatrix(size_t m, size_t n, Values* v) {
    ArraySpec s = matrix(m, n);
    for (double& x : s.v) x = nextValue(v);
    return s;
}

// A list shorter than m*n leaves the remaining entries at 0, and surplus values are ignored. The
// list is read in column-major order, as elsewhere here.
ArraySpec fromList(size_t m, size_t n, const std::vector<double>& v) {
    ArraySpec s = matrix(m, n);
    for (size_t i = 0; i < s.v.size() && i < v.size(); ++i) s.v[i] = v[i];
    return s;
}

namespace {

const size_t kMaxDim = 12;

// Values that layouts, counts, indices and flags must survive.
const double kHostile[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           -1.0,
                           -0.7,
                           0.5,
                           2.9,
                           0.0,
                           1.0,
                           2.0,
                           3.0,
                           7.0,
                           12.0,
                           2147483647.0,
                           2147483648.0,
                           -2147483648.0,
                           -2147483649.0,
                           4294967296.0,
                           46341.0,
                           65536.0,
                           3037000500.0,
                           1e10,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           -0.0,
                           9.5};
const int kHostileCount = sizeof kHostile / sizeof kHostile[0];

// mxDOUBLE_CLASS is not in the table, so a class mutation always leaves the input with a class
// other than double.
const mxClassID kClasses[] = {mxSINGLE_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,  mxINT8_CLASS,
                              mxUINT8_CLASS,  mxINT16_CLASS,   mxINT32_CLASS, mxUINT32_CLASS,
                              mxINT64_CLASS,  mxUINT64_CLASS,  mxCELL_CLASS,  mxSTRUCT_CLASS};
const int kClassCount = sizeof kClasses / sizeof kClasses[0];

// Takes a signed value so that a shrink below zero can be seen: 1 row with delta -2 arrives as -1
// and becomes 0, where size_t would wrap to a huge count. At the top, 11 + 2 = 13 becomes 12.
size_t clampDim(long v) { return v < 0 ? 0 : (v > static_cast<long>(kMaxDim) ? kMaxDim : static_cast<size_t>(v)); }

// Changes the shape, keeping what values fit (column-major) and zero-filling the rest.
void reshape(ArraySpec* s, size_t m, size_t n, bool keepLinear) {
    // The new values are built apart from the old ones because each lookup below still needs the
    // old shape and data; s changes only after the loops.
    std::vector<double> v(m * n, 0.0);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < m; ++i) {
            // With keepLinear an element keeps its position in the column-major list; otherwise it
            // keeps its row and column. Going from 2x3 to 3x3, the element at position 2 stays at
            // 2 in the first case and moves to 3, still row 0 of column 1, in the second. The old
            // size serves as the "no source" index, which the next test turns into a zero.
            size_t src = keepLinear ? i + j * m : (i < s->m && j < s->n ? i + j * s->m : s->v.size());
            if (src < s->v.size()) v[i + j * m] = s->v[src];
        }
    s->m = m;
    s->n = n;
    s->v.swap(v);
}

const char* const kMutationNames[] = {"class", "complex", "sparse",      "rows",         "cols",   "transpose",
                                      "empty", "entry",   "all entries", "random shape", "vector", "drop entry"};
const int kMutationKinds = sizeof kMutationNames / sizeof kMutationNames[0];

// Applies one change in place and returns its description for the report. It spends four bytes
// from the back: the input, the kind, and two parameters p and q whose meaning depends on the
// kind. An empty input list spends none. Repeated calls work on the same list, so changes can pile
// up on one input.
std::string mutate(const FuzzModule& module, std::vector<ArraySpec>* inputs, Bytes* b, Values* vals) {
    if (inputs->empty()) return "";
    const uint8_t w = takeTail(b);
    const std::vector<int>& counts = module.countInputs;
    int which = w % static_cast<int>(inputs->size());
    // Bytes from 160 up favour the inputs listed in countInputs. For oxcore, w = 200 would pick
    // input 200 % 23 = 16, but 200 % 6 = 2 selects the third listed input, 7. The bound check
    // keeps the first choice when the plan made too few inputs.
    if (w >= 160 && !counts.empty() && counts[w % counts.size()] < static_cast<int>(inputs->size()))
        which = counts[w % counts.size()];
    const int kind = takeTail(b) % kMutationKinds;
    const uint8_t p = takeTail(b), q = takeTail(b);
    ArraySpec& s = (*inputs)[which];
    const long delta[4] = {-2, -1, 1, 2};
    switch (kind) {
        case 0:
            s.cls = kClasses[p % kClassCount];
            break;
        case 1:
            s.complex = true;
            break;
        case 2:
            s.sparse = true;
            break;
        case 3:
            reshape(&s, clampDim(static_cast<long>(s.m) + delta[p % 4]), s.n, false);
            break;
        case 4:
            reshape(&s, s.m, clampDim(static_cast<long>(s.n) + delta[p % 4]), false);
            break;
        case 5: {
            // A separate spec receives the transposed values, since writing them into s.v directly
            // would overwrite entries not yet moved. Only shape and values go back, so the class
            // and the flags stay.
            ArraySpec t = matrix(s.n, s.m);
            for (size_t j = 0; j < s.n; ++j)
                for (size_t i = 0; i < s.m; ++i) t.v[j + i * s.n] = s.v[i + j * s.m];
            s.m = t.m;
            s.n = t.n;
            s.v.swap(t.v);
            break;
        }
        case 6: {
            // The remainder of p selects one of three empty shapes: 0x0, 0 x n or m x 0. The last
            // two keep the other dimension.
            const size_t keep = p % 3 == 0 ? 0 : (p % 3 == 1 ? s.n : s.m);
            if (p % 3 == 1)
                reshape(&s, 0, keep, false);
            else
                reshape(&s, keep, 0, false);
            break;
        }
        case 7:
            if (!s.v.empty()) s.v[p % s.v.size()] = kHostile[q % kHostileCount];
            break;
        case 8:
            for (double& x : s.v) x = kHostile[q % kHostileCount];
            break;
        case 9: {
            // The replacement may have any shape from 0x0 to 12x12. Only the class survives from
            // the old spec; its complex and sparse flags are replaced by those of a fresh one.
            ArraySpec t = randomMatrix(p % (kMaxDim + 1), q % (kMaxDim + 1), vals);
            t.cls = s.cls;
            s = t;
            break;
        }
        case 10:
            if (p & 1)
                reshape(&s, 1, s.v.size() <= kMaxDim ? s.v.size() : kMaxDim, true);
            else
                reshape(&s, s.v.size() <= kMaxDim ? s.v.size() : kMaxDim, 1, true);
            break;
        case 11:
            // Shortens the list by its last element and makes it a column: a 3x3 input becomes
            // 8x1. Longer lists are cut to 12 elements, and a list of one or none becomes 0x0.
            if (s.v.size() > 1)
                reshape(&s, s.v.size() - 1 <= kMaxDim ? s.v.size() - 1 : kMaxDim, 1, true);
            else
                reshape(&s, 0, 0, true);
            break;
    }
    char text[96];
    std::snprintf(text, sizeof text, " [mutation: input %d %s %u %u]", which, kMutationNames[kind], p, q);
    return text;
}

// Makes the array through the host (outside any call, so it is not counted).
mxArray* make(const ArraySpec& s, Values* vals) {
    mxArray* a;
    if (s.cls == mxCELL_CLASS) return mxCreateCellMatrix(s.m, s.n);
    if (s.cls == mxSTRUCT_CLASS) return mxCreateStructMatrix(s.m, s.n, 0, nullptr);
    const mxComplexity c = s.complex ? mxCOMPLEX : mxREAL;
    // Tested before the class, so a spec that is both sparse and, say, single yields this sparse
    // matrix. Its planned values are not used.
    if (s.sparse) {
        // A valid empty sparse matrix with room for one element: a module that
        // reads it as full reads past its data.
        return mxCreateSparse(s.m, s.n, 1, c);
    }
    if (s.cls == mxDOUBLE_CLASS) {
        a = mxCreateDoubleMatrix(s.m, s.n, c);
        double* p = mxGetPr(a);
        // Relies on s.v holding exactly m*n values, which matrix and reshape maintain; a spec
        // changed by hand must keep to that, or this loop runs past the array.
        for (size_t i = 0; i < s.v.size(); ++i) p[i] = s.v[i];
        if (s.complex) {
            double* pi = mxGetPi(a);
            for (size_t i = 0; i < s.v.size(); ++i) pi[i] = nextValue(vals);
        }
        return a;
    }
    a = mxCreateNumericMatrix(s.m, s.n, s.cls, c);
    unsigned char* raw = static_cast<unsigned char*>(mxGetData(a));
    // Starts as the element count, right for the one-byte classes, and is scaled by the element
    // width below. A class added to kClasses with wider elements needs a case here, or only part
    // of its data is filled.
    size_t bytes = s.m * s.n;
    switch (s.cls) {
        case mxSINGLE_CLASS:
        case mxINT32_CLASS:
        case mxUINT32_CLASS:
            bytes *= 4;
            break;
        case mxINT16_CLASS:
        case mxUINT16_CLASS:
        case mxCHAR_CLASS:
            bytes *= 2;
            break;
        case mxINT64_CLASS:
        case mxUINT64_CLASS:
            bytes *= 8;
            break;
        default:
            break;
    }
    // Maps [-1, 1) to bytes from 1 to 254, so no byte is 0. The planned values play no part for
    // these classes.
    for (size_t i = 0; i < bytes; ++i) raw[i] = static_cast<unsigned char>(nextValue(vals) * 127.0 + 128.0);
    return a;
}

std::string describe(const std::vector<ArraySpec>& in) {
    std::string s;
    char t[64];
    for (size_t k = 0; k < in.size(); ++k) {
        std::snprintf(t, sizeof t, "%s%zu:%zux%zu%s%s%s", k ? " " : "", k, in[k].m, in[k].n,
                      in[k].cls == mxDOUBLE_CLASS ? "" : "(class)", in[k].complex ? "(cplx)" : "",
                      in[k].sparse ? "(sparse)" : "");
        s += t;
    }
    return s;
}

// Plan, call and error text are joined as strings and appear in full; only the module name and the
// line of call results pass through the fixed buffers, where snprintf cuts what does not fit.
std::string failure(const char* module, const char* what, const Plan& plan, const std::string& call,
                    const CallResult& r) {
    char head[64];
    std::snprintf(head, sizeof head, "\n%s fuzz: ", module);
    char tail[256];
    std::snprintf(tail, sizeof tail, "\n  failed=%d id='%s' leaked=%d overrun=%d inputsModified=%d allocations=%ld\n",
                  r.failed, r.errorId.c_str(), r.leakedArrays, r.slotOverrun, r.inputsModified, r.allocations);
    return head + std::string(what) + "\n  plan: " + plan.summary + "\n  call: " + call + "\n  text: '" + r.errorText +
           "'" + tail;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// The result points into a static table and stays valid until the program ends; an unknown name
// gives null.
const FuzzModule* fuzzModule(const std::string& name) {
    static const FuzzModule modules[] = {
        {"oxcore", 23, 4, {0, 1, 7, 11, 15, 22}, planOxcore},
        {"oxfloor", 8, 4, {0, 2, 3}, planBound},
        {"oxceil", 8, 4, {0, 2, 3}, planBound},
        {"oxbox", 6, 5, {0}, planOxbox},
    };
    for (const FuzzModule& m : modules)
        if (name == m.name) return &m;
    return nullptr;
}

// Returns an empty string when the call behaved, otherwise the report of the first check that
// failed. The header bytes are taken in a fixed order, so adding or moving a read changes what
// stored inputs mean. Exhausted data reads as zeros, which select no outputs, the exact input
// count, no allocation failure and no mutation.
std::string fuzzCall(const FuzzModule& module, MexEntry entry, const uint8_t* data, size_t size, bool verbose) {
    const char* const kModule = module.name;
    Bytes b{data, 0, size};
    const int needed = module.inputCount;
    const int nlhs = takeByte(&b) % 7;
    const uint8_t countByte = takeByte(&b);
    int nrhs = needed;
    // Most bytes keep the exact count. From 248 up there are one or two inputs too many; 224 to
    // 247 give too few, for example 230 gives 6 inputs to a module that needs 8.
    if (countByte >= 248)
        nrhs = needed + 1 + (countByte & 1);
    else if (countByte >= 224)
        nrhs = (countByte - 224) % needed;
    const uint8_t failByte = takeByte(&b);
    // Bytes 232 to 255 ask for a failure at allocation 1 to 24; 0 means none.
    const long failAllocation = failByte < 232 ? 0 : failByte - 231;
    const uint8_t mutByte = takeByte(&b);
    const int mutations = mutByte < 128 ? 0 : 1 + mutByte % 6;
    // The product stays below 2^48, so the top bits of the constant survive the xor and the state
    // cannot start at 0, as nextValue requires.
    Values vals{0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(takeByte(&b)) * 0x100000001b3ull)};

    Plan plan;
    module.plan(&b, &vals, &plan);
    std::string call;
    char head[96];
    std::snprintf(head, sizeof head, "nlhs %d, nrhs %d, failAllocation %ld;", nlhs, nrhs, failAllocation);
    call = head;
    for (int i = 0; i < mutations; ++i) call += mutate(module, &plan.inputs, &b, &vals);
    std::vector<ArraySpec>& planned = plan.inputs;
    while (static_cast<int>(planned.size()) < nrhs) planned.push_back(randomMatrix(2, 2, &vals));
    // Cuts the list when too few inputs are wanted. This follows the mutations, so a mutated input
    // may be dropped although its text remains in the report.
    planned.resize(static_cast<size_t>(nrhs));
    call += " inputs " + describe(planned);

    // arrays owns the inputs while list only borrows their pointers, so arrays has to outlive the
    // call.
    std::vector<ArrayPtr> arrays;
    std::vector<const mxArray*> list;
    for (const ArraySpec& s : planned) {
        arrays.emplace_back(make(s, &vals));
        list.push_back(arrays.back().get());
    }

    if (verbose) std::fprintf(stderr, "%s: %s | %s\n", kModule, plan.summary.c_str(), call.c_str());
    Module host;
    host.entry = entry;
    CallOptions options;
    options.failAllocation = failAllocation;
    CallResult r = host.call(list, nlhs, options);

    // These three checks come before the outcome is looked at, because they hold for calls that
    // fail as well as for those that return.
    if (r.leakedArrays != 0) return failure(kModule, "arrays left unreleased", plan, call, r);
    if (r.slotOverrun) return failure(kModule, "wrote past the output slots", plan, call, r);
    if (r.inputsModified) return failure(kModule, "wrote into an input", plan, call, r);
    // Only such a call must succeed. With mutations, a wrong input count or too many outputs,
    // either an identified error or valid outputs will do.
    const bool wellFormed = mutations == 0 && nrhs == needed && nlhs <= module.outputCount;
    if (r.failed) {
        const bool ownId = startsWith(r.errorId, std::string(kModule) + ":");
        // The host's out-of-memory error is accepted only if a failure was requested, and the
        // check below also wants the allocation count to equal the requested number.
        const bool outOfMemory = failAllocation > 0 && r.errorId == "oxhost:outOfMemory";
        if (!ownId && !outOfMemory) return failure(kModule, "error without the module's identifier", plan, call, r);
        if (r.errorText.empty()) return failure(kModule, "error without a message", plan, call, r);
        if (outOfMemory && r.allocations != failAllocation)
            return failure(kModule, "out of memory at another allocation", plan, call, r);
        if (wellFormed && !outOfMemory) return failure(kModule, "a well-formed call was rejected", plan, call, r);
        // Applies to the out-of-memory error too: with too few inputs, a module that reaches the
        // failing allocation before rejecting the count is reported.
        if (nrhs < needed && r.errorId != std::string(kModule) + ":nargin")
            return failure(kModule, "too few inputs without the nargin error", plan, call, r);
    } else {
        // A call that made fewer allocations than the requested number never met the failure, so
        // its success is fine.
        if (failAllocation > 0 && r.allocations >= failAllocation)
            return failure(kModule, "the requested allocation failure did not end the call", plan, call, r);
        if (nrhs < needed) return failure(kModule, "too few inputs accepted", plan, call, r);
        // The first output is required even when nlhs is 0; later ones may be null and are skipped
        // below.
        if (r.outputs.empty() || !r.outputs[0]) return failure(kModule, "no output", plan, call, r);
        double sum = 0;
        for (const ArrayPtr& a : r.outputs) {
            if (!a) continue;
            if (!mxIsDouble(a.get()) || mxIsComplex(a.get()) || mxIsSparse(a.get()))
                return failure(kModule, "an output is not a real full double array", plan, call, r);
            // Read only after the type check, since the loop takes one double per element, which a
            // sparse or narrower array does not hold.
            const double* p = mxGetPr(a.get());
            for (size_t i = 0; i < mxGetNumberOfElements(a.get()); ++i) sum += p[i];
        }
        if (sum == 12345.678) std::fputs("", stderr);  // keeps the reads of every output
    }
    if (verbose) std::fprintf(stderr, "  -> %s %s\n", r.failed ? "error" : "ok", r.errorId.c_str());
    return "";
}
