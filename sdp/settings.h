// Settings of the solver: one struct with the defaults, and one validation
// that every entry point (the MEX gateway, the command line) goes through,
// by option name, so that a value is refused the same way everywhere.
#pragma once
#include "sdp/result.h"

struct SdpStart;  // warm_start.h

enum SdpMethod { sdpMethodAuto = 0, sdpMethodNt = 1, sdpMethodDual = 2 };

struct SdpSettings {
    double tol = 1e-8;  // stop when relgap, pres and dres are all below it
    double gapTol = 0;  // the three separately; 0: tol
    double presTol = 0;
    double dresTol = 0;
    // 'inaccurate': tol cannot be reached but the best point meets these.
    double reducedTol = 1e-6;
    int maxIter = 100;   // status 'limit' after this many iterations
    double step = 0.99;  // fraction of the largest step to the boundary
    int verbose = 0;     // 1: one line per iteration through SdpOutput
    SdpMethod method = sdpMethodAuto;
    // A start point from an earlier solve (data, not an option: checked by
    // sdpCheckStart against the problem); null: the cold start.
    const SdpStart* start = nullptr;
};

// Sets option `name` to `value` (a number: logicals and method codes too),
// checking name, range and integrality. Returns false with *err set
// ("badOption", the message naming the option) when it does not fit; a
// refused value leaves *s as it was. reducedTol is never below tol: a tol
// above it raises it, a reducedTol below tol is refused, so set tol first
// (sdpOptionNames lists it first).
bool sdpSetOption(SdpSettings* s, const char* name, double value, SdpError* err);
// Sets option "method" from its name ("auto", "nt", "dual"; "pd" is "nt").
bool sdpSetMethod(SdpSettings* s, const char* name, SdpError* err);
// Checks every field of a filled-in struct (for C++ callers that set fields
// directly); the same rules as sdpSetOption.
bool sdpCheckSettings(const SdpSettings& s, SdpError* err);
// The option names, null-terminated, for --help and for error messages.
extern const char* const sdpOptionNames[];
