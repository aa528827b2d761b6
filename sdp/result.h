// What the solver hands back: status, the figures of the last point and the
// point itself in caller-owned arrays whose sizes sdpOutputSizes gives.
#pragma once
#include <cstddef>
#include <cstdint>

enum SdpStatus {
    sdpSolved = 0,
    sdpInaccurate = 1,  // tol not reached; the reduced tolerances are met
    sdpInfeasible = 2,  // info.Z, y: a certificate, checked against the data
    sdpUnbounded = 3,   // x: a direction, checked against the data
    sdpStalled = 4,
    sdpLimit = 5
};
// "solved", "inaccurate", "infeasible", "unbounded", "stalled", "limit".
const char* sdpStatusName(SdpStatus s);

// An error of the input or of the machine (not a status): id is the reason
// part of the identifier ("badLmi", "outOfMemory", ...), message the whole
// text without the "ox_sdp: " prefix.
struct SdpError {
    char id[32];
    char message[400];
};

// Sizes of the output arrays of one problem.
struct SdpSizes {
    int64_t N;          // x
    int nZ;             // dual matrices: LMI blocks, then floors, then ceils
    const int* zOrder;  // their orders (caller-owned table of nZ ints, filled by sdpOutputSizes)
    int64_t nl, ne, nScalar;
};

// One row of the iteration history.
enum { sdpHistoryColumns = 12 };  // it, primal, dual, gap, relgap, pres, dres, tau, kappa, predictor step, step, time

struct SdpResult {
    SdpStatus status = sdpStalled;
    char reason[200] = {0};
    double primal = 0, dual = 0, gap = 0, relgap = 0, pres = 0, dres = 0, time = 0;
    int iterations = 0;
    // Caller-owned outputs, written by the solver; any may be null (not
    // wanted). Z[k] has zOrder[k]^2 entries (full symmetric, column-major);
    // history has room for (maxIter + 1) rows of sdpHistoryColumns, stored
    // row by row; historyRows says how many were written.
    double* x = nullptr;
    double** Z = nullptr;
    double* z = nullptr;    // LP duals, nl
    double* y = nullptr;    // equality multipliers, ne
    double* zlo = nullptr;  // bound duals, nScalar each
    double* zup = nullptr;
    double* history = nullptr;
    int historyRows = 0;
    // evaluateCore calls of the solve (the Schur matrices of the LMI blocks).
    int64_t kernelCalls = 0;
    // Iterations of a dual-scaling run that method auto handed to the NT
    // method (no strictly feasible start, or a stall); 0 when none. Not in
    // `iterations`, which counts the method that gave the result.
    int handedOverIterations = 0;
    // The most bytes the solver held at once through SdpMemory.
    double peakBytes = 0;
};

// Where the iteration lines go (verbose): a function of the caller, or
// null for none.
struct SdpOutput {
    void (*line)(const char* text, void* context) = nullptr;
    void* context = nullptr;
};

// Every allocation of the solver goes through here. allocate returns null
// when it cannot; the solver then ends with the error outOfMemory naming the
// size it needed, after giving back everything it had.
struct SdpMemory {
    void* (*allocate)(size_t bytes, void* context) = nullptr;  // null: malloc
    void (*release)(void* block, void* context) = nullptr;     // null: free
    void* context = nullptr;
};
