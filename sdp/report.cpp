// The header and the closing line of a verbose solve (report.h). Only
// counts and orders of a problem that sdpCheck accepted are read.
#include "sdp/report.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A line being built in a fixed buffer; text past its end is cut.
struct Line {
    char text[512];
    // Length of the text without its terminating zero, at most 511; add() appends from this
    // offset.
    size_t used = 0;
};

// Declared apart from its definition because GCC takes the attribute only on a declaration. With
// it the compiler checks each call's arguments (from the third on) against fmt.
void add(Line* l, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void add(Line* l, const char* fmt, ...) {
    // Only the terminator's place is left, so later pieces are dropped whole.
    if (l->used + 1 >= sizeof l->text) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(l->text + l->used, sizeof l->text - l->used, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, which can exceed what was stored;
    // strlen gives the stored length, so `used` stays inside the buffer after a cut.
    if (n > 0) l->used = std::strlen(l->text);
}

// The text goes out without a newline and lives in the caller's local Line, so a receiver that
// wants to keep it must copy it during the call.
void emit(const SdpOutput& out, const Line& l) {
    if (out.line != nullptr) out.line(l.text, out.context);
}

// ", " before every item but the first of a line's list.
void item(Line* l, bool* first, const char* fmt, const char* text) {
    add(l, "%s", *first ? "" : ", ");
    add(l, fmt, text);
    *first = false;
}

// Zero takes the plural, as in "0 iterations".
const char* plural(int64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// The orders of layout entries [from, from + n) as ints (sdpCheck holds them below 2^31).
void layoutOrders(const double* v, int64_t n, int* to) {
    for (int64_t i = 0; i < n; ++i) to[i] = static_cast<int>(v[i]);
}

// One kind of block: "2 symmetric blocks (orders 3, 2)" into the list of *l.
// Long lists go through a buffer of at most kListed orders.
const int kListed = 64;

void blockKind(Line* l, bool* first, int64_t count, const char* one, const char* many, const int* orders) {
    // Returning before item() leaves *first untouched, so a kind with no blocks adds no comma and
    // a line with no items can still end in "none".
    if (count == 0) return;
    char list[160];
    // The caller's table holds at most kListed orders, so the count is capped before it is used as
    // the table's length.
    formatOrders(orders, static_cast<int>(count < kListed ? count : kListed), 6, list, sizeof list);
    char part[256];
    std::snprintf(part, sizeof part, "%lld %s (%s %s%s)", static_cast<long long>(count), plural(count, one, many),
                  plural(count, "order", "orders"), list, count > kListed ? ", ..." : "");
    item(l, first, "%s", part);
}

}  // namespace

// Only neighbours are merged: 2, 1, 2 stays three runs. With maxRuns 2, the orders 5, 4, 3, 9 give
// "5, 4, ... (largest 9)".
void formatOrders(const int* orders, int n, int maxRuns, char* buf, size_t size) {
    Line l;
    int runs = 0, largest = 0;
    // Taken over all n orders first, since the largest may lie in a run that is not printed.
    for (int i = 0; i < n; ++i) largest = orders[i] > largest ? orders[i] : largest;
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && orders[j] == orders[i]) ++j;
        if (runs == maxRuns) {
            add(&l, ", ... (largest %d)", largest);
            break;
        }
        add(&l, runs == 0 ? "%d" : ", %d", orders[i]);
        if (j - i > 1) add(&l, " (x%d)", j - i);
        ++runs;
        i = j;
    }
    if (size == 0) return;
    // A result longer than buf is cut to size - 1 characters: "2 (x3)" into 5 bytes becomes "2
    // (x".
    const size_t len = l.used < size - 1 ? l.used : size - 1;
    std::memcpy(buf, l.text, len);
    buf[len] = '\0';
}

void reportHeader(const SdpProblem& p, const SdpSettings& s, const char* method, bool chosen, const SdpOutput& out) {
    if (out.line == nullptr) return;
    const double* v = p.layout;
    // The layout vector holds four counts, then the symmetric orders, the skew orders, all
    // rectangular row counts and all column counts; each pointer below starts where the previous
    // table ends.
    const int64_t nSym = static_cast<int64_t>(v[0]), nSkew = static_cast<int64_t>(v[1]);
    const int64_t nRect = static_cast<int64_t>(v[2]), nScalar = static_cast<int64_t>(v[3]);
    const double* symOrder = v + 4;
    const double* skewOrder = symOrder + nSym;
    const double* rectRows = skewOrder + nSkew;
    const double* rectCols = rectRows + nRect;
    // Length of the packed variable vector, the same sum as fullLayout's N. A symmetric block of
    // order 3 adds 6, a skew block of order 3 adds 3, a 2 x 3 rectangle adds 6 and a scalar adds
    // 1. Factors are widened before multiplying so that large orders do not overflow int.
    int64_t N = nScalar;
    for (int64_t i = 0; i < nSym; ++i)
        N += static_cast<int64_t>(symOrder[i]) * (static_cast<int64_t>(symOrder[i]) + 1) / 2;
    for (int64_t i = 0; i < nSkew; ++i)
        N += static_cast<int64_t>(skewOrder[i]) * (static_cast<int64_t>(skewOrder[i]) - 1) / 2;
    for (int64_t i = 0; i < nRect; ++i) N += static_cast<int64_t>(rectRows[i]) * static_cast<int64_t>(rectCols[i]);

    Line title;
    add(&title, "ox: interior-point method for a semidefinite program");
    emit(out, title);

    // One table serves every kind in turn: blockKind has turned the orders into text before the
    // next kind overwrites them.
    int orders[kListed];
    Line vars;
    bool first = true;
    add(&vars, "variables   %lld: ", static_cast<long long>(N));
    layoutOrders(symOrder, nSym < kListed ? nSym : kListed, orders);
    blockKind(&vars, &first, nSym, "symmetric block", "symmetric blocks", orders);
    layoutOrders(skewOrder, nSkew < kListed ? nSkew : kListed, orders);
    blockKind(&vars, &first, nSkew, "skew block", "skew blocks", orders);
    if (nRect > 0) {
        char part[200];
        int at = std::snprintf(part, sizeof part, "%lld rect %s (", static_cast<long long>(nRect),
                               plural(nRect, "block", "blocks"));
        // At most four pairs are listed, each up to 25 characters for sizes below 2^31, so `at`
        // stays below the 200 bytes of part and the remaining size passed to snprintf stays
        // positive.
        for (int64_t i = 0; i < nRect && i < 4 && at < 180; ++i)
            at += std::snprintf(part + at, sizeof part - static_cast<size_t>(at), "%s%lld x %lld", i ? ", " : "",
                                static_cast<long long>(rectRows[i]), static_cast<long long>(rectCols[i]));
        std::snprintf(part + at, sizeof part - static_cast<size_t>(at), "%s)", nRect > 4 ? ", ..." : "");
        item(&vars, &first, "%s", part);
    }
    if (nScalar > 0) {
        char part[64];
        std::snprintf(part, sizeof part, "%lld %s", static_cast<long long>(nScalar),
                      plural(nScalar, "scalar", "scalars"));
        item(&vars, &first, "%s", part);
    }
    // Still true only when no kind added an item.
    if (first) add(&vars, "none");
    emit(out, vars);

    Line cons;
    first = true;
    add(&cons, "constraints ");
    for (int b = 0; b < p.nLmi && b < kListed; ++b) orders[b] = p.lmi[b].d;
    blockKind(&cons, &first, p.nLmi, "LMI block", "LMI blocks", orders);
    char part[96];
    if (p.G.rows > 0) {
        std::snprintf(part, sizeof part, "%lld LP %s", static_cast<long long>(p.G.rows),
                      plural(p.G.rows, "row", "rows"));
        item(&cons, &first, "%s", part);
    }
    if (p.E.rows > 0) {
        std::snprintf(part, sizeof part, "%lld %s", static_cast<long long>(p.E.rows),
                      plural(p.E.rows, "equality", "equalities"));
        item(&cons, &first, "%s", part);
    }
    // Counts finite bounds by the same test as setupWork; a null array means no bounds on that
    // side. A scalar bounded on both sides counts twice: 0 <= x <= 1 gives "2 bounds (1 lower, 1
    // upper)".
    int64_t lower = 0, upper = 0;
    for (int64_t i = 0; i < nScalar; ++i) {
        lower += p.lo != nullptr && std::isfinite(p.lo[i]);
        upper += p.up != nullptr && std::isfinite(p.up[i]);
    }
    if (lower + upper > 0) {
        std::snprintf(part, sizeof part, "%lld scalar %s (%lld lower, %lld upper)",
                      static_cast<long long>(lower + upper), plural(lower + upper, "bound", "bounds"),
                      static_cast<long long>(lower), static_cast<long long>(upper));
        item(&cons, &first, "%s", part);
    }
    // The order shown is the n of the Hermitian matrix, not the 2n of the real block that
    // bindHermBlock builds from it.
    for (int b = 0; b < p.nFloor && b < kListed; ++b) orders[b] = p.floors[b].n;
    blockKind(&cons, &first, p.nFloor, "Hermitian lower bound", "Hermitian lower bounds", orders);
    for (int b = 0; b < p.nCeil && b < kListed; ++b) orders[b] = p.ceils[b].n;
    blockKind(&cons, &first, p.nCeil, "Hermitian upper bound", "Hermitian upper bounds", orders);
    if (first) add(&cons, "none");
    emit(out, cons);

    // Zero in a separate tolerance means tol, so the line shows the values in effect: with tol
    // 1e-8 and gapTol 1e-6, relgap reads 1e-06 and the other two 1e-08.
    const double gapTol = s.gapTol > 0 ? s.gapTol : s.tol;
    const double presTol = s.presTol > 0 ? s.presTol : s.tol;
    const double dresTol = s.dresTol > 0 ? s.dresTol : s.tol;
    Line how;
    add(&how, "method      %s%s, %d iterations at most, step %.2f", method, chosen ? " (chosen by method auto)" : "",
        s.maxIter, s.step);
    emit(out, how);
    Line tols;
    add(&tols, "tolerances  relgap %.0e, pres %.0e, dres %.0e; reduced %.0e", gapTol, presTol, dresTol, s.reducedTol);
    emit(out, tols);
}

void reportClosing(const SdpResult& r, const SdpOutput& out) {
    if (out.line == nullptr) return;
    Line l;
    add(&l, "ox: %s after %d %s, %.2f s: primal %.10e, dual %.10e, relgap %.2e, pres %.2e, dres %.2e",
        sdpStatusName(r.status), r.iterations, plural(r.iterations, "iteration", "iterations"), r.time, r.primal,
        r.dual, r.relgap, r.pres, r.dres);
    // An empty reason adds nothing, not even the parentheses.
    if (r.reason[0] != '\0') add(&l, " (%s)", r.reason);
    emit(out, l);
}
