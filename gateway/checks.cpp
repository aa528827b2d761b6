// Input checks shared by the gateways.
#include "gateway/checks.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Formats into a 512-byte buffer, so a body longer than 511 characters is cut, not overrun. The
// finished text then goes through "%s", so a percent sign in it is not read as a format again.
void failInput(const char* module, ErrorReason reason, const char* fmt, ...) {
    char id[96];
    errorId(id, sizeof id, module, reason);
    char body[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(body, sizeof body, fmt, ap);
    va_end(ap);
    mexErrMsgIdAndTxt(id, "%s: %s", module, body);
    std::abort();  // not reached: the error report ends the call
}

// Reports directly rather than through failInput, which would put "module: " in front of the text.
void requireInputCount(int nrhs, int needed, const char* module, const char* text) {
    if (nrhs < needed) {
        char id[96];
        errorId(id, sizeof id, module, errNargin);
        mexErrMsgIdAndTxt(id, "%s", text);
        std::abort();
    }
}

void requireOutputCount(int nlhs, int most, const char* module) {
    if (nlhs > most) failInput(module, errNargout, "%d outputs requested; it returns at most %d.", nlhs, most);
}

namespace {
const char* className(mxClassID c) {
    switch (c) {
        case mxDOUBLE_CLASS:
            return "double";
        case mxSINGLE_CLASS:
            return "single";
        case mxLOGICAL_CLASS:
            return "logical";
        case mxCHAR_CLASS:
            return "char";
        case mxCELL_CLASS:
            return "cell";
        case mxSTRUCT_CLASS:
            return "struct";
        case mxINT8_CLASS:
            return "int8";
        case mxUINT8_CLASS:
            return "uint8";
        case mxINT16_CLASS:
            return "int16";
        case mxUINT16_CLASS:
            return "uint16";
        case mxINT32_CLASS:
            return "int32";
        case mxUINT32_CLASS:
            return "uint32";
        case mxINT64_CLASS:
            return "int64";
        case mxUINT64_CLASS:
            return "uint64";
        default:
            return "non-numeric";
    }
}
}  // namespace

void requireRealDouble(const InputView& a, const char* module, int index, const char* name) {
    // An absent input has to be caught first: its view has isDouble false and mxUNKNOWN_CLASS, so
    // the next check would call it a non-numeric array.
    if (!a.array) failInput(module, errNotDouble, "input %d (%s) is missing.", index, name);
    if (!a.isDouble)
        failInput(module, errNotDouble, "input %d (%s) is a %s array; expected a real full double array.", index, name,
                  className(a.classId));
    if (a.isComplex)
        failInput(module, errComplex, "input %d (%s) is complex; expected a real full double array.", index, name);
    if (a.isSparse)
        failInput(module, errSparse, "input %d (%s) is sparse; expected a real full double array.", index, name);
}

int requireCount(double v, int64_t lo, int64_t hi, const char* module, int index, const char* name, const char* what) {
    // NaN compares false with both bounds below and would slip through the range check, so it is
    // stopped here.
    if (!std::isfinite(v))
        failInput(module, errBadCount, "input %d (%s), %s, is %g; expected a finite whole number.", index, name, what,
                  v);
    double t = std::trunc(v);
    // The range is compared in double, before the cast, since converting a double outside int's
    // range is undefined; lo and hi must themselves fit int. With lo = 0, 2.9 gives 2 and -0.5
    // gives 0, while -1 fails.
    if (t < static_cast<double>(lo) || t > static_cast<double>(hi))
        failInput(module, errBadCount, "input %d (%s), %s, is %g; expected a whole number from %lld to %lld.", index,
                  name, what, v, static_cast<long long>(lo), static_cast<long long>(hi));
    return static_cast<int>(t);
}

int requireFlag(double v, const char* module, int index, const char* name, const char* what) {
    // Truncation comes before the comparison, so 2147483647.5 still passes, as 2147483647.
    if (!std::isfinite(v) || std::trunc(v) < -2147483648.0 || std::trunc(v) > 2147483647.0)
        failInput(module, errBadCount, "input %d (%s), %s, is %g; expected a finite number within 32-bit range.", index,
                  name, what, v);
    return static_cast<int>(std::trunc(v));
}

// Works in stages, each making the next one's reads valid: four entries before the counts are
// read, the counts before the needed length is computed, that length before the sizes are walked.
// *out is written only after the last check, so a failed call leaves it untouched.
void readLayout(const InputView& layout, const char* module, BlockLayout* out) {
    const int64_t kMax = 2147483647;
    requireRealDouble(layout, module, 0, "layout");
    int64_t len = layout.numel;
    if (len < 4)
        failInput(module, errLayoutShort, "input 0 (layout) has %lld entries; it needs at least 4 (the four counts).",
                  static_cast<long long>(len));
    const double* v = realData(layout);
    const char* countNames[4] = {"entry 0 (nSym)", "entry 1 (nSkew)", "entry 2 (nRect)", "entry 3 (nScalar)"};
    int c[4];
    for (int i = 0; i < 4; ++i) c[i] = requireCount(v[i], 0, kMax, module, 0, "layout", countNames[i]);
    int64_t need = layoutLength(c[0], c[1], c[2]);
    if (len < need)
        failInput(module, errLayoutShort, "input 0 (layout) has %lld entries; its counts need %lld.",
                  static_cast<long long>(len), static_cast<long long>(need));
    int64_t NS = 0, NK = 0, NR = 0;
    int maxSym = 0, maxSkew = 0, maxRect = 0;
    char what[64];
    // Symmetric orders come first, then skew orders, row counts and column counts. With counts 1,
    // 1, 1, 2 and sizes 3, 4, 2, 5: NS = 3*4/2 = 6, NK = 4*3/2 = 6, NR = 2*5 = 10, and N = 24 once
    // the 2 scalars are added.
    for (int64_t i = 4; i < need; ++i) {
        std::snprintf(what, sizeof what, "entry %lld", static_cast<long long>(i));
        const int64_t s = requireCount(v[i], 0, kMax, module, 0, "layout", what);
        if (i < 4 + c[0]) {
            NS += s * (s + 1) / 2;
            if (s > maxSym) maxSym = static_cast<int>(s);
        } else if (i < 4 + c[0] + c[1]) {
            NK += s * (s - 1) / 2;
            if (s > maxSkew) maxSkew = static_cast<int>(s);
        } else if (i < 4 + c[0] + c[1] + c[2]) {
            // Row counts and column counts are two runs of c[2] entries, so the partner of row
            // entry i sits c[2] further on.
            const int64_t q = requireCount(v[i + c[2]], 0, kMax, module, 0, "layout", "a column count");
            NR += s * q;
            if (s > maxRect) maxRect = static_cast<int>(s);
            if (q > maxRect) maxRect = static_cast<int>(q);
        }
        // Stopping at the first oversized total keeps the 64-bit sums from overflowing: one term
        // is below 2^62, added to a total of at most 2^31-1. The oversized total then fails the
        // check after the loop.
        if (NS > kMax || NK > kMax || NR > kMax) break;
    }
    int64_t N = NS + NK + NR + c[3];
    if (NS > kMax || NK > kMax || NR > kMax || N > kMax)
        failInput(module, errTooLarge, "input 0 (layout) describes more than 2^31-1 packed variables.");
    BlockLayout& L = *out;
    L.nSym = c[0];
    L.nSkew = c[1];
    L.nRect = c[2];
    L.nScalar = c[3];
    // Points into the input's own doubles, not a copy, so the layout is usable only while that
    // array lives, and a size such as 2.7 is still untruncated there.
    L.sizes = v + 4;
    L.symOrder = L.skewOrder = L.rectDims = L.rectRows = L.rectCols = nullptr;
    L.NS = static_cast<int>(NS);
    L.NK = static_cast<int>(NK);
    L.NR = static_cast<int>(NR);
    L.N = static_cast<int>(N);
    L.maxSymOrder = maxSym;
    L.maxSkewOrder = maxSkew;
    L.maxRectDim = maxRect;
}

void requireNumel(const InputView& a, int64_t expected, const char* module, int index, const char* name,
                  const char* why) {
    // Compares element counts only: 2 x 3 and 3 x 2 both pass for 6.
    if (a.numel != expected)
        failInput(module, errBadSize, "input %d (%s) has %lld entries; %s need %lld.", index, name,
                  static_cast<long long>(a.numel), why, static_cast<long long>(expected));
}

void requireMinNumel(const InputView& a, int64_t expected, const char* module, int index, const char* name,
                     const char* why) {
    if (a.numel < expected)
        failInput(module, errBadSize, "input %d (%s) has %lld entries; %s need at least %lld.", index, name,
                  static_cast<long long>(a.numel), why, static_cast<long long>(expected));
}
