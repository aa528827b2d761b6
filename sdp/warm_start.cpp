// The check of a start point (warm_start.h) against a checked problem.
#include "sdp/warm_start.h"

#include <cmath>
#include <cstdio>

#include "sdp/error.h"
#include "sdp/solver.h"

namespace {

// The order of dual matrix k: the LMI entries, then floors, then ceils.
int64_t dualOrder(const SdpProblem& p, int k) {
    if (k < p.nLmi) return p.lmi[k].d;
    if (k < p.nLmi + p.nFloor) return 2 * static_cast<int64_t>(p.floors[k - p.nLmi].n);
    return 2 * static_cast<int64_t>(p.ceils[k - p.nLmi - p.nFloor].n);
}

bool allFinite(const double* a, int64_t n, int64_t* at) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) {
            *at = i;
            return false;
        }
    return true;
}

// NaN, Inf or -Inf, as Octave and MATLAB print them.
const char* nonFinite(double v) { return std::isnan(v) ? "NaN" : v > 0 ? "Inf" : "-Inf"; }

// A vector field of n entries: held as a vector (or empty when n is 0) of
// that length, every entry finite.
bool checkVector(const double* a, const SdpShape& shape, int64_t n, const char* name, const char* what, SdpError* err) {
    if (a == nullptr) return true;
    if (shape.held) {
        const bool vector = shape.rows == 1 || shape.cols == 1 || shape.rows * shape.cols == 0;
        if (!vector || shape.rows * shape.cols != n)
            return sdpFail(err, "badStart", "%s is %lld x %lld; it must be a vector of %lld entries (%s).", name,
                           static_cast<long long>(shape.rows), static_cast<long long>(shape.cols),
                           static_cast<long long>(n), what);
    }
    int64_t at = 0;
    if (!allFinite(a, n, &at))
        return sdpFail(err, "badStart", "%s(%lld) is %s; every entry must be finite.", name,
                       static_cast<long long>(at + 1), nonFinite(a[at]));
    return true;
}

}  // namespace

bool sdpCheckStart(const SdpProblem& p, const SdpStart& st, SdpError* err) {
    // N, nl, ne and nScalar from a copy without dual matrices (their orders
    // come from p below, so no table of them is needed).
    SdpSizes sizes;
    int none = 0;
    SdpProblem counts = p;
    counts.nLmi = 0, counts.nFloor = 0, counts.nCeil = 0;
    sdpOutputSizes(counts, &none, &sizes);
    const int nZ = p.nLmi + p.nFloor + p.nCeil;
    if (st.Z != nullptr && st.nZ != nZ)
        return sdpFail(err, "badStart",
                       "opts.dual0.Z has %d dual matrices; the problem has %d (its LMI blocks, floors and ceils), "
                       "and one vector of LP duals after them, as info.Z.",
                       st.nZ, nZ);
    if (!checkVector(st.x, st.xShape, sizes.N, "opts.x0", "one per variable, as x", err)) return false;
    if (!checkVector(st.z, st.zShape, sizes.nl, "opts.dual0.Z{end}", "one per LP row, as info.Z{end}", err))
        return false;
    if (!checkVector(st.y, st.yShape, sizes.ne, "opts.dual0.y", "one per equality, as info.y", err)) return false;
    if (!checkVector(st.zlo, st.zloShape, sizes.nScalar, "opts.dual0.zlo", "one per scalar variable, as info.zlo", err))
        return false;
    if (!checkVector(st.zup, st.zupShape, sizes.nScalar, "opts.dual0.zup", "one per scalar variable, as info.zup", err))
        return false;
    if (st.Z == nullptr) return true;
    for (int k = 0; k < nZ; ++k) {
        const int64_t d = dualOrder(p, k);
        if (st.ZShape != nullptr && st.ZShape[k].held && (st.ZShape[k].rows != d || st.ZShape[k].cols != d))
            return sdpFail(err, "badStart", "opts.dual0.Z{%d} is %lld x %lld; block %d has order %lld.", k + 1,
                           static_cast<long long>(st.ZShape[k].rows), static_cast<long long>(st.ZShape[k].cols), k + 1,
                           static_cast<long long>(d));
        if (d > 0 && st.Z[k] == nullptr)
            return sdpFail(err, "badStart", "opts.dual0.Z{%d} is missing; block %d has order %lld.", k + 1, k + 1,
                           static_cast<long long>(d));
        int64_t at = 0;
        if (d > 0 && !allFinite(st.Z[k], d * d, &at))
            return sdpFail(err, "badStart", "opts.dual0.Z{%d}(%lld, %lld) is %s; every entry must be finite.", k + 1,
                           static_cast<long long>(at % d + 1), static_cast<long long>(at / d + 1),
                           nonFinite(st.Z[k][at]));
    }
    return true;
}
