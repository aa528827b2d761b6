// The iteration of the homogeneous self-dual embedding and what it hands to
// the one exit (finish.cpp).
#pragma once
#include <cstdint>

#include "sdp/cone.h"
#include "sdp/result.h"
#include "sdp/settings.h"
#include "sdp/setup.h"

// A point of the original problem (divided by tau), or a certificate.
struct Outcome {
    SdpStatus status = sdpStalled;
    char reason[200] = {0};
    double* x = nullptr;   // N
    double* y = nullptr;   // w.ne, in the sign of the dual (A'(Z) + G'z + E'y = c)
    double** Z = nullptr;  // per block, d x d
    double* z = nullptr;   // nl (LP rows, then bound rows)
    double primal = 0, dual = 0, gap = 0, relgap = 0, pres = 0, dres = 0;
    int iterations = 0;
    int bestIteration = 0;
    int64_t kernelCalls = 0;
};

namespace nt {
struct ConeFamily;
}

// The cone families an iteration runs over, in the order it visits them
// (sdp/cone_family.h; the default is kConeFamilies).
struct ConeFamilyList {
    const nt::ConeFamily* const* at = nullptr;
    int count = 0;
    const nt::ConeFamily* const* begin() const { return at; }
    const nt::ConeFamily* const* end() const { return at + count; }
};
ConeFamilyList defaultConeFamilies();

// Runs the iterations on w over the default families; every outcome is a
// status in *out, whose arrays (x: N, y: at least ne, Z: the blocks', z:
// nl) the caller allocated.
void iterate(const Work& w, const SdpSettings& s, const SdpOutput& output, double t0, SdpPool* pool, SdpResult* r,
             Outcome* out);
// The same over the families fam (each with a state of its own, so one
// table may appear twice).
void iterateOver(const ConeFamilyList& fam, const Work& w, const SdpSettings& s, const SdpOutput& output, double t0,
                 SdpPool* pool, SdpResult* r, Outcome* out);
// Seconds on a monotonic clock.
double clockSeconds();
