// The dual-scaling method: a barrier method on S = A(x) alone, whose Schur
// matrix is the Hessian of -log det A(x) that evaluateCore returns at the
// current point, with a lower bound on the optimum from the dual matrices
// Z(mu) = mu S^-1 (S - A(dx)) S^-1 of its Newton directions; and the rule
// by which method auto picks it.
#pragma once
#include "sdp/iterate.h"
#include "sdp/result.h"
#include "sdp/settings.h"
#include "sdp/setup.h"

enum DualEnd {
    dualDone,        // *out holds the outcome (solved, limit, or stalled for method dual)
    dualNoStart,     // no strictly feasible x was found
    dualStalled,     // feasible, but tol was not reached
    dualNotSuitable  // no variable in any inequality: nothing for the method to work on
};

// Runs the method on w. With handOver (method auto), a run that finds no
// strictly feasible start or stalls returns dualNoStart or dualStalled and
// leaves *out for the NT method; without it every run ends in *out.
DualEnd dualScaling(const Work& w, const SdpSettings& s, const SdpOutput& output, double t0, bool handOver,
                    SdpPool* pool, SdpResult* r, Outcome* out);

// Whether method auto starts with dual scaling on w (dual_rule.cpp).
bool dualScalingChosen(const Work& w);

// The method's part of sdpSolve: runs dual scaling where settings.method
// asks for it (dual, or auto and dualScalingChosen) and returns true when
// *out is the outcome; false when the NT method is to run, after a hand-over
// whose iterations are in r->handedOverIterations.
bool dualScalingFirst(const Work& w, const SdpSettings& s, const SdpOutput& output, double t0, SdpPool* pool,
                      SdpResult* r, Outcome* out);
