// oxsdp: the solver's MEX gateway, what ox_sdp calls.
//
//   [x, info] = oxsdp(prob, opts)
//
// Reads the problem struct of ox_sdp (fields layout, c, lmi, lp, E, f, lo,
// up, floor, ceil) into an SdpProblem that points into the host's arrays:
// sparse At, G and E through their column starts and row indices, full
// double arrays in place; a dense At, G or E, a sparse matrix where the
// solver reads a dense one and an array of another numeric class are
// converted into blocks of mxCalloc. Here: the class and kind of every
// field (struct, cell, real numeric), the fields a struct must have, and
// what SdpProblem cannot express (the two factors of a pair term with one
// row count). Every field of opts goes through sdpSetOption; the shapes as
// held go with the problem, and sdpCheck checks them and every value, size
// and count. Octave's block indices from 1 (symIndex, skewIndex) become
// indices from 0. sdpSolve then writes its results straight into the
// output arrays, made before the solve.
//
// Errors are ox_sdp:<reason> with the text "ox_sdp: ...". The solver's own
// memory comes from malloc and it gives all of it back before it returns,
// and nothing is allocated with malloc across a call that can end in a host
// error. Every input array's data is taken before its shape
// (gateway/inputs.h).
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gateway/export.h"
#include "gateway/inputs.h"
#include "mex.h"
#include "sdp/solver.h"
#include "sdp/warm_start.h"

static_assert(sizeof(mwIndex) == sizeof(SdpIndex), "sparse indices are read in place as SdpIndex");

namespace {

#if defined(__GNUC__)
#define OXSDP_FORMAT __attribute__((format(printf, 2, 3)))
#else
#define OXSDP_FORMAT
#endif

// Ends the call: identifier ox_sdp:<reason>, text "ox_sdp: " and the message.
[[noreturn]] void fail(const char* reason, const char* fmt, ...) OXSDP_FORMAT;
void fail(const char* reason, const char* fmt, ...) {
    char id[48], text[600];
    std::snprintf(id, sizeof id, "ox_sdp:%s", reason);
    int n = std::snprintf(text, sizeof text, "ox_sdp: ");
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), fmt, ap);
    va_end(ap);
    mexErrMsgIdAndTxt(id, "%s", text);
    std::abort();  // not reached: the error report ends the call
}

[[noreturn]] void failWith(const SdpError& e) {
    char id[48];
    std::snprintf(id, sizeof id, "ox_sdp:%s", e.id);
    mexErrMsgIdAndTxt(id, "ox_sdp: %s", e.message);
    std::abort();  // not reached
}

const int64_t kMaxInt = 2147483647;

// Entry k of the stored values of a numeric array, as a double.
double storedValue(const void* data, mxClassID c, int64_t k) {
    switch (c) {
        case mxDOUBLE_CLASS:
            return static_cast<const double*>(data)[k];
        case mxSINGLE_CLASS:
            return static_cast<const float*>(data)[k];
        case mxLOGICAL_CLASS:
            return static_cast<const mxLogical*>(data)[k] ? 1.0 : 0.0;
        case mxINT8_CLASS:
            return static_cast<const int8_t*>(data)[k];
        case mxUINT8_CLASS:
            return static_cast<const uint8_t*>(data)[k];
        case mxINT16_CLASS:
            return static_cast<const int16_t*>(data)[k];
        case mxUINT16_CLASS:
            return static_cast<const uint16_t*>(data)[k];
        case mxINT32_CLASS:
            return static_cast<const int32_t*>(data)[k];
        case mxUINT32_CLASS:
            return static_cast<const uint32_t*>(data)[k];
        case mxINT64_CLASS:
            return static_cast<double>(static_cast<const int64_t*>(data)[k]);
        case mxUINT64_CLASS:
            return static_cast<double>(static_cast<const uint64_t*>(data)[k]);
        default:
            return 0;
    }
}

// The blocks of one call (mxCalloc), linked through a header before each, so
// that a call that returns gives them all back (an error leaves them to the
// host, which frees them).
struct HostBlocks {
    void* last = nullptr;
};
const size_t kHeader = 16;  // keeps the blocks 16-byte aligned

// A size the machine cannot give (a sparse matrix of order 10^5 made dense)
// is refused by name before the host is asked for it: the host's own error
// would not say what needed the memory.
void* hostBlock(HostBlocks* hb, size_t count, size_t size) {
    const double bytes = static_cast<double>(count) * static_cast<double>(size) + kHeader;
    if (bytes >= 9e18) fail("outOfMemory", "reading the problem needs %.0f bytes, which are not free.", bytes);
    if (bytes >= static_cast<double>(size_t(1) << 26)) {
        void* probe = std::malloc(static_cast<size_t>(bytes));
        if (!probe) fail("outOfMemory", "reading the problem needs %.0f bytes, which are not free.", bytes);
        std::free(probe);
    }
    void* p = mxCalloc(count * size + kHeader, 1);
    *static_cast<void**>(p) = hb->last;
    hb->last = p;
    return static_cast<char*>(p) + kHeader;
}

void releaseBlocks(HostBlocks* hb) {
    while (hb->last) {
        void* before = *static_cast<void**>(hb->last);
        mxFree(hb->last);
        hb->last = before;
    }
}

template <class T>
T* hostArray(HostBlocks* hb, int64_t count) {
    return static_cast<T*>(hostBlock(hb, static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
}

// A real numeric (or logical) array: its view, or false. The view takes the
// data before the shape (gateway/inputs.h).
bool readNumeric(const mxArray* a, InputView* out) {
    if (!a) return false;
    *out = viewInput(a);
    return isNumericClass(out->classId) && !out->isComplex;
}

// The entries of v, column-major, as doubles: the array itself when it is a
// full double array, else a converted copy (mxCalloc). Null for no entries.
const double* denseDoubles(const InputView& v, HostBlocks* hb) {
    const int64_t n = v.numel;
    if (n == 0) return nullptr;
    if (!v.isSparse && v.isDouble) return realData(v);
    double* out = hostArray<double>(hb, n);
    if (v.isSparse) {
        for (int64_t j = 0; j < v.cols; ++j)
            for (mwIndex k = v.jc[j]; k < v.jc[j + 1]; ++k)
                out[static_cast<int64_t>(v.ir[k]) + j * v.rows] =
                    storedValue(v.data, v.classId, static_cast<int64_t>(k));
    } else {
        for (int64_t k = 0; k < n; ++k) out[k] = storedValue(v.data, v.classId, k);
    }
    return out;
}

SdpShape shapeOf(const InputView& v) {
    SdpShape s;
    s.rows = v.rows;
    s.cols = v.cols;
    s.held = true;
    return s;
}

// v as a sparse matrix in compressed columns: a sparse double array in place,
// anything else converted (mxCalloc; a dense one keeps its nonzero entries).
SdpSparse sparseOf(const InputView& v, HostBlocks* hb) {
    SdpSparse s;
    s.rows = v.rows;
    s.cols = v.cols;
    if (v.isSparse) {
        s.colStart = reinterpret_cast<const SdpIndex*>(v.jc);
        s.rowIndex = reinterpret_cast<const SdpIndex*>(v.ir);
        if (v.isDouble) {
            s.value = realData(v);
        } else {
            const int64_t nz = static_cast<int64_t>(v.jc[v.cols]);
            double* val = hostArray<double>(hb, nz);
            for (int64_t k = 0; k < nz; ++k) val[k] = storedValue(v.data, v.classId, k);
            s.value = val;
        }
        return s;
    }
    const int64_t n = v.numel;
    int64_t nz = 0;
    for (int64_t k = 0; k < n; ++k)
        if (storedValue(v.data, v.classId, k) != 0) ++nz;
    auto* start = hostArray<SdpIndex>(hb, v.cols + 1);
    auto* row = hostArray<SdpIndex>(hb, nz);
    auto* val = hostArray<double>(hb, nz);
    int64_t at = 0;
    for (int64_t j = 0; j < v.cols; ++j) {
        start[j] = at;
        for (int64_t i = 0; i < v.rows; ++i) {
            const double x = storedValue(v.data, v.classId, i + j * v.rows);
            if (x != 0) {
                row[at] = i;
                val[at] = x;
                ++at;
            }
        }
    }
    start[v.cols] = at;
    s.colStart = start;
    s.rowIndex = row;
    s.value = val;
    return s;
}

const mxArray* field(const mxArray* s, mwIndex i, const char* name) {
    return mxGetFieldNumber(s, name) >= 0 ? mxGetField(s, i, name) : nullptr;
}
bool hasField(const mxArray* s, const char* name) { return mxGetFieldNumber(s, name) >= 0; }
bool isStruct(const mxArray* a) { return a && mxGetClassID(a) == mxSTRUCT_CLASS; }
bool isEmptyArray(const mxArray* a) { return !a || mxGetNumberOfElements(a) == 0; }

// A numeric field into *to and *shape (shape as held; null for no entries).
void readArray(const mxArray* a, const double** to, SdpShape* shape, const char* reason, const char* message,
               HostBlocks* hb) {
    InputView v;
    if (!readNumeric(a, &v)) fail(reason, "%s", message);
    *to = denseDoubles(v, hb);
    *shape = shapeOf(v);
}

// The oxcore term fields of element i of the struct (array) L, LMI block b
// (from 1). Shapes go to sdpCheck as held; the two factors of a pair term
// share one row count in SdpLmi, so a right factor with rows of its own is
// refused here.
void readLmi(const mxArray* L, mwIndex i, int b, SdpLmi* out, HostBlocks* hb) {
    char msg[200];
    if (!isStruct(L) || !hasField(L, "constTerm"))
        fail("badLmi", "lmi{%d} must be a struct with at least constTerm.", b);
    InputView C;
    std::snprintf(msg, sizeof msg, "lmi{%d}.constTerm must be a real finite square matrix.", b);
    if (!readNumeric(field(L, i, "constTerm"), &C)) fail("badConstTerm", "%s", msg);
    if (C.rows > kMaxInt) fail("badConstTerm", "lmi{%d}.constTerm has more than 2^31-1 rows.", b);
    const int64_t d = C.rows;
    out->d = static_cast<int>(d);
    out->constTerm = denseDoubles(C, hb);
    out->constTermShape = shapeOf(C);

    struct Table {
        const char* name;
        const double** to;
        SdpShape* shape;
    };
    const Table tables[4] = {{"symCounts", &out->symCounts, &out->symCountsShape},
                             {"skewCounts", &out->skewCounts, &out->skewCountsShape},
                             {"rectCounts", &out->rectCounts, &out->rectCountsShape},
                             {"scalarCounts", &out->scalarCounts, &out->scalarCountsShape}};
    for (const Table& t : tables) {
        const mxArray* a = field(L, i, t.name);
        if (!a) continue;  // absent: no terms of the kind
        std::snprintf(msg, sizeof msg, "lmi{%d}.%s must be a real numeric table of non-negative integers.", b, t.name);
        readArray(a, t.to, t.shape, "badCounts", msg, hb);
    }

    struct Factor {
        const char* name;
        const double** to;
        int64_t* rows;
    };
    const Factor factors[8] = {{"symPlusFactors", &out->symPlusFactors, &out->symPlusRows},
                               {"symMinusFactors", &out->symMinusFactors, &out->symMinusRows},
                               {"symPairLeft", &out->symPairLeft, &out->symPairRows},
                               {"symPairRight", &out->symPairRight, nullptr},
                               {"skewPairLeft", &out->skewPairLeft, &out->skewPairRows},
                               {"skewPairRight", &out->skewPairRight, nullptr},
                               {"rectPairLeft", &out->rectPairLeft, &out->rectLeftRows},
                               {"rectPairRight", &out->rectPairRight, &out->rectRightRows}};
    int64_t pairRows = 0;
    for (int k = 0; k < 8; ++k) {
        const Factor& f = factors[k];
        const mxArray* a = field(L, i, f.name);
        int64_t rows = 0;
        if (a) {
            InputView v;
            if (!readNumeric(a, &v))
                fail("badFactors", "lmi{%d}.%s must be a real finite matrix of d = %lld columns.", b, f.name,
                     static_cast<long long>(d));
            rows = v.cols == 0 ? 0 : v.rows;  // no columns: no rows to read
            out->factorShape[k] = shapeOf(v);
            *f.to = denseDoubles(v, hb);
        }
        if (f.rows) {
            *f.rows = rows;
            pairRows = rows;
        } else if (rows != pairRows) {
            fail("badFactors", "lmi{%d}.%s has %lld rows; %s has %lld.", b, f.name, static_cast<long long>(rows),
                 factors[k - 1].name, static_cast<long long>(pairRows));
        }
    }

    // Scalar columns: the first d rows of each column are read (column
    // stride: the rows as held).
    const char* colNames[2] = {"scalarPlusColumns", "scalarMinusColumns"};
    const double** colTo[2] = {&out->scalarPlusColumns, &out->scalarMinusColumns};
    int64_t* colCount[2] = {&out->scalarPlusCols, &out->scalarMinusCols};
    int64_t* colLd[2] = {&out->scalarPlusLd, &out->scalarMinusLd};
    for (int k = 0; k < 2; ++k) {
        *colCount[k] = 0;
        *colLd[k] = d;
        const mxArray* a = field(L, i, colNames[k]);
        if (!a) continue;
        InputView v;
        if (!readNumeric(a, &v))
            fail("badFactors", "lmi{%d}.%s must be a real finite matrix with d = %lld rows.", b, colNames[k],
                 static_cast<long long>(d));
        if (v.cols == 0) continue;
        *colCount[k] = v.cols;
        *colLd[k] = v.rows;
        *colTo[k] = denseDoubles(v, hb);
    }

    const mxArray* At = field(L, i, "At");
    if (!isEmptyArray(At)) {
        InputView v;
        if (!readNumeric(At, &v)) fail("badAt", "lmi{%d}.At must be a real finite d^2 x N matrix.", b);
        out->At = sparseOf(v, hb);
    }
}

// The order of symmetric block s (from 0) if the layout holds it, else 0
// (sdpCheck then refuses the layout or the index).
int symOrder(const SdpProblem& p, int s) {
    if (p.layoutLength < 4 || s < 0) return 0;
    const double nSym = p.layout[0];
    if (!(s < nSym) || 4 + static_cast<int64_t>(s) >= p.layoutLength) return 0;
    const double n = p.layout[4 + s];
    return std::isfinite(n) && n >= 0 && n <= kMaxInt ? static_cast<int>(n) : 0;
}

// prob.floor(t + 1) or prob.ceil(t + 1): block indices from 1 become indices
// from 0 (a value that is no whole number from 1 becomes -1, which sdpCheck
// refuses with its message); n is the order of the symmetric block.
void readBound(const mxArray* S, mwIndex t, bool isFloor, const SdpProblem& p, SdpHermBound* out, HostBlocks* hb) {
    const char* kind = isFloor ? "floor" : "ceil";
    const char* symName = isFloor ? "Lsym" : "Usym";
    const char* skewName = isFloor ? "Lskew" : "Uskew";
    const int k = static_cast<int>(t) + 1;
    if (!hasField(S, "symIndex") || !hasField(S, "skewIndex") || !hasField(S, symName) || !hasField(S, skewName))
        fail("badFloor", "prob.%s(%d) needs the fields symIndex, skewIndex, %s, %s.", kind, k, symName, skewName);
    int index[2];
    const char* names[2] = {"symIndex", "skewIndex"};
    for (int q = 0; q < 2; ++q) {
        InputView v;
        double x = -1;
        if (readNumeric(field(S, t, names[q]), &v) && v.numel == 1) x = denseDoubles(v, hb)[0];
        index[q] = std::isfinite(x) && x == std::floor(x) && x >= 1 && x <= kMaxInt ? static_cast<int>(x) - 1 : -1;
    }
    out->symIndex = index[0];
    out->skewIndex = index[1];
    out->n = symOrder(p, index[0]);
    char msg[200];
    std::snprintf(msg, sizeof msg, "prob.%s(%d): %s and %s must be real finite with %d rows and columns.", kind, k,
                  symName, skewName, out->n);
    readArray(field(S, t, symName), &out->boundSym, &out->symShape, "badFloor", msg, hb);
    readArray(field(S, t, skewName), &out->boundSkew, &out->skewShape, "badFloor", msg, hb);
    out->ld = out->symShape.rows;
}

// Everything of prob that the solver reads, into *p (tables of mxCalloc).
// Classes and kinds are checked here; values, sizes and counts by sdpCheck.
void readProblem(const mxArray* prob, SdpProblem* p, HostBlocks* hb) {
    if (!isStruct(prob) || mxGetNumberOfElements(prob) != 1) fail("badProblem", "prob must be a scalar struct.");
    for (const char* name : {"layout", "c"})
        if (!hasField(prob, name)) fail("missingField", "prob.%s is missing.", name);

    InputView lay;
    if (!readNumeric(field(prob, 0, "layout"), &lay) || (lay.rows != 1 && lay.cols != 1))
        fail("badLayout", "layout must be a vector of non-negative integers.");
    p->layout = denseDoubles(lay, hb);
    p->layoutLength = lay.numel;

    readArray(field(prob, 0, "c"), &p->c, &p->cShape, "badCost", "c must be a real finite N x 1 vector.", hb);

    // LMI blocks: a cell of structs, or a struct array.
    const mxArray* lmi = field(prob, 0, "lmi");
    if (!isEmptyArray(lmi)) {
        const mxClassID cls = mxGetClassID(lmi);
        if (cls != mxCELL_CLASS && cls != mxSTRUCT_CLASS) fail("badLmi", "prob.lmi must be a cell of structs.");
        const int64_t n = static_cast<int64_t>(mxGetNumberOfElements(lmi));
        if (n > kMaxInt) fail("badLmi", "prob.lmi has more than 2^31-1 blocks.");
        auto* blocks = hostArray<SdpLmi>(hb, n);
        for (int64_t b = 0; b < n; ++b) {
            blocks[b] = SdpLmi();
            const int number = static_cast<int>(b + 1);
            if (cls == mxCELL_CLASS) {
                const mxArray* one = mxGetCell(lmi, static_cast<mwIndex>(b));
                if (!isStruct(one) || mxGetNumberOfElements(one) != 1)
                    fail("badLmi", "lmi{%d} must be a struct with at least constTerm.", number);
                readLmi(one, 0, number, &blocks[b], hb);
            } else {
                readLmi(lmi, static_cast<mwIndex>(b), number, &blocks[b], hb);
            }
        }
        p->lmi = blocks;
        p->nLmi = static_cast<int>(n);
    }

    // LP rows: both empty is none.
    const mxArray* lp = field(prob, 0, "lp");
    if (!isEmptyArray(lp)) {
        if (!isStruct(lp) || mxGetNumberOfElements(lp) != 1 || !hasField(lp, "G") || !hasField(lp, "h"))
            fail("badLp", "prob.lp must be a struct with fields G and h.");
        const char* msg = "lp.G must be nl x N and lp.h nl x 1, real and finite.";
        InputView G, h;
        if (!readNumeric(field(lp, 0, "G"), &G) || !readNumeric(field(lp, 0, "h"), &h)) fail("badLp", "%s", msg);
        if (G.numel > 0 || h.numel > 0) {
            p->G = sparseOf(G, hb);
            p->h = denseDoubles(h, hb);
            p->hShape = shapeOf(h);
        }
    }

    // Equalities: both empty is none.
    const mxArray* E = field(prob, 0, "E");
    const mxArray* f = field(prob, 0, "f");
    if (!isEmptyArray(E) || !isEmptyArray(f)) {
        const char* msg = "E must be ne x N and f ne x 1, real and finite.";
        InputView Ev, fv;
        if ((E && !readNumeric(E, &Ev)) || (f && !readNumeric(f, &fv))) fail("badEquality", "%s", msg);
        if (E) p->E = sparseOf(Ev, hb);
        if (f) {
            p->f = denseDoubles(fv, hb);
            p->fShape = shapeOf(fv);
        } else {
            p->fShape.held = true;  // none: 0 x 0
        }
    }

    // Scalar bounds: empty or absent is no bound on that side.
    const char* boundText =
        "lo and up must each be empty (no bounds) or hold "
        "nScalar entries, with lo < up.";
    const mxArray* lo = field(prob, 0, "lo");
    if (!isEmptyArray(lo)) readArray(lo, &p->lo, &p->loShape, "badBounds", boundText, hb);
    const mxArray* up = field(prob, 0, "up");
    if (!isEmptyArray(up)) readArray(up, &p->up, &p->upShape, "badBounds", boundText, hb);
    // A non-numeric empty value is no more a bound than [] is, but it is not
    // what the message asks for either.
    for (const mxArray* a : {lo, up})
        if (a && isEmptyArray(a) && !isNumericClass(mxGetClassID(a))) fail("badBounds", "%s", boundText);

    // Hermitian bounds.
    for (int side = 0; side < 2; ++side) {
        const bool isFloor = side == 0;
        const char* kind = isFloor ? "floor" : "ceil";
        const mxArray* hbs = field(prob, 0, kind);
        if (isEmptyArray(hbs)) continue;
        if (!isStruct(hbs)) fail("badFloor", "prob.%s must be a struct array.", kind);
        const int64_t n = static_cast<int64_t>(mxGetNumberOfElements(hbs));
        if (n > kMaxInt) fail("badFloor", "prob.%s has more than 2^31-1 entries.", kind);
        auto* bounds = hostArray<SdpHermBound>(hb, n);
        for (int64_t t = 0; t < n; ++t) {
            bounds[t] = SdpHermBound();
            readBound(hbs, static_cast<mwIndex>(t), isFloor, *p, &bounds[t], hb);
        }
        if (isFloor) {
            p->floors = bounds;
            p->nFloor = static_cast<int>(n);
        } else {
            p->ceils = bounds;
            p->nCeil = static_cast<int>(n);
        }
    }
}

// An array of the start (x0, or a field of dual0): real numeric, as doubles;
// its shape is checked with the problem (sdpCheckStart).
void readStartArray(const mxArray* a, const char* name, const char* kind, const double** to, SdpShape* shape,
                    HostBlocks* hb) {
    InputView v;
    if (!readNumeric(a, &v))
        fail("badStart", "%s must be a real numeric %s%s.", name, kind,
             a && viewInput(a).isComplex ? " (it is complex)" : "");
    *to = denseDoubles(v, hb);
    *shape = shapeOf(v);
    // An empty vector stands for no entries, not for "not given".
    if (*to == nullptr) *to = hostArray<double>(hb, 1);
}

// opts.dual0: a struct with any of the fields Z, y, zlo, zup (as info has
// them; other fields, such as the rest of an info struct, are not read).
void readDualStart(const mxArray* d, SdpStart* st, HostBlocks* hb) {
    if (!isStruct(d) || mxGetNumberOfElements(d) != 1)
        fail("badStart", "opts.dual0 must be a struct with the fields Z, y, zlo, zup of info (the info of a solve).");
    const mxArray* Z = field(d, 0, "Z");
    if (!isEmptyArray(Z)) {
        if (mxGetClassID(Z) != mxCELL_CLASS)
            fail("badStart", "opts.dual0.Z must be a cell as info.Z: the dual matrices, then the LP duals.");
        const int64_t n = static_cast<int64_t>(mxGetNumberOfElements(Z));
        if (n > kMaxInt) fail("badStart", "opts.dual0.Z has more than 2^31-1 entries.");
        st->nZ = static_cast<int>(n - 1);
        auto** mats = hostArray<const double*>(hb, n);
        auto* shapes = hostArray<SdpShape>(hb, n);
        char name[48];
        for (int64_t k = 0; k < n; ++k) {
            std::snprintf(name, sizeof name, k + 1 == n ? "opts.dual0.Z{end}" : "opts.dual0.Z{%lld}",
                          static_cast<long long>(k + 1));
            readStartArray(mxGetCell(Z, static_cast<mwIndex>(k)), name, k + 1 == n ? "vector" : "matrix", &mats[k],
                           &shapes[k], hb);
        }
        st->Z = mats;
        st->ZShape = shapes;
        st->z = mats[n - 1];
        st->zShape = shapes[n - 1];
    }
    struct Part {
        const char* field;
        const char* name;
        const double** to;
        SdpShape* shape;
    };
    const Part parts[3] = {{"y", "opts.dual0.y", &st->y, &st->yShape},
                           {"zlo", "opts.dual0.zlo", &st->zlo, &st->zloShape},
                           {"zup", "opts.dual0.zup", &st->zup, &st->zupShape}};
    for (const Part& q : parts) {
        const mxArray* a = field(d, 0, q.field);
        if (a != nullptr) readStartArray(a, q.name, "vector", q.to, q.shape, hb);
    }
}

bool isOptionName(const char* name) {
    for (int k = 0; sdpOptionNames[k]; ++k)
        if (std::strcmp(sdpOptionNames[k], name) == 0) return true;
    return std::strcmp(name, "method") == 0;
}

// Every field of opts through sdpSetOption (a string for method); an empty
// value keeps the default.
// x0 and dual0 are data, read into *st (checked against the problem later).
void readOptions(const mxArray* opts, SdpSettings* s, SdpStart* st, HostBlocks* hb) {
    if (!opts || isEmptyArray(opts)) return;
    if (!isStruct(opts) || mxGetNumberOfElements(opts) != 1) fail("badOption", "opts must be a struct.");
    SdpError err;
    const int nf = mxGetNumberOfFields(opts);
    for (int k = 0; k < nf; ++k) {
        const char* name = mxGetFieldNameByNumber(opts, k);
        const bool isX0 = std::strcmp(name, "x0") == 0;
        if (isX0 || std::strcmp(name, "dual0") == 0) {
            const mxArray* v = mxGetFieldByNumber(opts, 0, k);
            if (isEmptyArray(v)) continue;  // [] keeps the cold start
            if (isX0)
                readStartArray(v, "opts.x0", "vector", &st->x, &st->xShape, hb);
            else
                readDualStart(v, st, hb);
            continue;
        }
        if (!isOptionName(name)) fail("badOption", "unknown option '%s'.", name);
        const mxArray* v = mxGetFieldByNumber(opts, 0, k);
        if (isEmptyArray(v)) continue;
        if (mxGetClassID(v) == mxCHAR_CLASS && std::strcmp(name, "method") == 0) {
            char text[32];
            if (mxGetString(v, text, sizeof text) != 0) text[0] = '\0';
            if (!sdpSetMethod(s, text, &err)) failWith(err);
            continue;
        }
        InputView x;
        if (!readNumeric(v, &x) || x.numel != 1 || x.isSparse)
            fail("badOption", "opts.%s must be a real number (a numeric or logical scalar)%s.", name,
                 std::strcmp(name, "method") == 0 ? " or the name of a method" : "");
        if (!sdpSetOption(s, name, denseDoubles(x, hb)[0], &err)) failWith(err);
    }
}

void printLine(const char* text, void*) {
    const size_t n = std::strlen(text);
    mexPrintf(n > 0 && text[n - 1] == '\n' ? "%s" : "%s\n", text);
}

mxArray* scalar(double v) {
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
}

const char* const kInfoFields[] = {"status",     "reason", "primal", "dual", "gap", "relgap", "pres",   "dres",
                                   "iterations", "time",   "Z",      "y",    "zlo", "zup",    "history"};
const int kInfoCount = sizeof kInfoFields / sizeof kInfoFields[0];

}  // namespace

OX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1 || nrhs > 2) mexErrMsgIdAndTxt("oxsdp:nargin", "Expecting 1 or 2 input arguments.");
    if (nlhs > 2) mexErrMsgIdAndTxt("oxsdp:nargout", "oxsdp: %d outputs requested; it returns at most 2.", nlhs);

    // The options first, as ox_sdp did: they are cheap to check, and the
    // problem's check may compare every At with its factors.
    HostBlocks hb;
    SdpSettings s;
    SdpStart start;
    readOptions(nrhs > 1 ? prhs[1] : nullptr, &s, &start, &hb);
    SdpProblem p;
    readProblem(prhs[0], &p, &hb);
    SdpError err;
    if (!sdpCheck(p, &err)) failWith(err);
    if (!sdpCheckStart(p, start, &err)) failWith(err);
    if (start.x || start.Z || start.y || start.zlo || start.zup) s.start = &start;

    // The outputs, made before the solve: the solver writes into them.
    const int nZ = p.nLmi + p.nFloor + p.nCeil;
    int* zOrder = hostArray<int>(&hb, nZ);
    SdpSizes sizes;
    sdpOutputSizes(p, zOrder, &sizes);
    mxArray* x = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.N), 1, mxREAL);
    SdpResult r;
    r.x = mxGetPr(x);
    const bool wantInfo = nlhs >= 2;
    mxArray *Z = nullptr, *y = nullptr, *zlo = nullptr, *zup = nullptr;
    if (wantInfo) {
        Z = mxCreateCellMatrix(1, static_cast<mwSize>(nZ) + 1);
        r.Z = hostArray<double*>(&hb, nZ);
        for (int k = 0; k < nZ; ++k) {
            mxArray* m = mxCreateDoubleMatrix(static_cast<mwSize>(zOrder[k]), static_cast<mwSize>(zOrder[k]), mxREAL);
            r.Z[k] = mxGetPr(m);
            mxSetCell(Z, static_cast<mwIndex>(k), m);
        }
        mxArray* z = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.nl), 1, mxREAL);
        mxSetCell(Z, static_cast<mwIndex>(nZ), z);
        r.z = mxGetPr(z);
        y = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.ne), 1, mxREAL);
        zlo = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.nScalar), 1, mxREAL);
        zup = mxCreateDoubleMatrix(static_cast<mwSize>(sizes.nScalar), 1, mxREAL);
        r.y = mxGetPr(y);
        r.zlo = mxGetPr(zlo);
        r.zup = mxGetPr(zup);
        // Room for maxIter + 1 rows; a size the machine cannot give is
        // refused by name before the host is asked for it.
        const double rows = static_cast<double>(s.maxIter) + 1;
        const double bytes = rows * sdpHistoryColumns * sizeof(double);
        void* probe = bytes < 9e18 ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
        if (!probe)
            fail("outOfMemory", "the history of maxIter = %d iterations needs %.0f bytes, which are not free.",
                 s.maxIter, bytes);
        std::free(probe);
        r.history = hostArray<double>(&hb, static_cast<int64_t>(rows) * sdpHistoryColumns);
    }

    SdpMemory mem;  // malloc and free: the solver gives back every block itself
    SdpOutput out;
    if (s.verbose) out.line = printLine;
    if (!sdpSolve(p, s, mem, out, &r, &err)) failWith(err);

    plhs[0] = x;
    if (wantInfo) {
        mxArray* info = mxCreateStructMatrix(1, 1, kInfoCount, const_cast<const char**>(kInfoFields));
        mxSetField(info, 0, "status", mxCreateString(sdpStatusName(r.status)));
        mxSetField(info, 0, "reason", mxCreateString(r.reason));
        const double figures[8] = {r.primal, r.dual, r.gap, r.relgap, r.pres, r.dres, static_cast<double>(r.iterations),
                                   r.time};
        for (int k = 0; k < 8; ++k) mxSetField(info, 0, kInfoFields[2 + k], scalar(figures[k]));
        mxSetField(info, 0, "Z", Z);
        mxSetField(info, 0, "y", y);
        mxSetField(info, 0, "zlo", zlo);
        mxSetField(info, 0, "zup", zup);
        // The solver's history is row by row; the output has one row per iteration.
        const int64_t rows = r.historyRows;
        mxArray* h = mxCreateDoubleMatrix(static_cast<mwSize>(rows), sdpHistoryColumns, mxREAL);
        double* hp = mxGetPr(h);
        for (int64_t i = 0; i < rows; ++i)
            for (int64_t j = 0; j < sdpHistoryColumns; ++j) hp[i + j * rows] = r.history[i * sdpHistoryColumns + j];
        mxSetField(info, 0, "history", h);
        plhs[1] = info;
    }
    releaseBlocks(&hb);
}
