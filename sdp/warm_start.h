// A start point for the NT iterations from a previous solve (a warm start):
// the primal x and, where known, the dual as SdpResult hands it back. The
// iterations start from a convex combination of this point, pulled into the
// cone, and their own cold start (docs/solver.md, "Warm start"); the
// statuses and certificates are those of a cold solve.
#pragma once
#include <cstdint>

#include "sdp/problem.h"
#include "sdp/result.h"

// Every array is caller-owned and may be null (that part comes from the
// cold start). Z, when not null, has nZ = nLmi + nFloor + nCeil entries
// with zOrder[k]^2 doubles each (full, column-major, as SdpResult::Z; only
// the symmetric part is used); z has the LP rows' nl entries, y the ne
// equalities', zlo and zup nScalar each, in the signs of SdpResult.
struct SdpStart {
    const double* x = nullptr;  // N
    const double* const* Z = nullptr;
    int nZ = 0;
    const double* z = nullptr;
    const double* y = nullptr;
    const double* zlo = nullptr;
    const double* zup = nullptr;
    // Shapes as held (see SdpShape): x, z, y, zlo, zup any vector of the
    // right length; ZShape (null or nZ entries) each zOrder[k] square.
    SdpShape xShape, zShape, yShape, zloShape, zupShape;
    const SdpShape* ZShape = nullptr;
};

// Checks a start against a problem that sdpCheck accepted: every length
// and order, and every entry finite. False with *err (id "badStart", the
// message naming the field as opts.x0 or opts.dual0.<field>).
bool sdpCheckStart(const SdpProblem& p, const SdpStart& start, SdpError* err);
