// The solver's public header, for programs that embed it: the problem
// (problem.h), the settings (settings.h), the result (result.h) and the two
// calls below. See examples/cpp/ for a program that uses it.
#pragma once
#include "sdp/problem.h"
#include "sdp/result.h"
#include "sdp/settings.h"

// Checks every field of the problem against the layout and the other fields
// before anything else reads it; false with *err (id as ox_sdp's error
// identifiers: badLayout, badCost, badLmi, badConstTerm, badCounts,
// badFactors, badAt, badLp, badEquality, badBounds, badFloor, noCone, ...).
bool sdpCheck(const SdpProblem& p, SdpError* err);

// Sizes of the outputs; zOrder must have room for nLmi + nFloor + nCeil ints.
void sdpOutputSizes(const SdpProblem& p, int* zOrder, SdpSizes* sizes);

// Solves a checked problem. Returns false only for an error that is not a
// status (out of memory); every outcome of the method is a status in *r.
bool sdpSolve(const SdpProblem& p, const SdpSettings& s, const SdpMemory& mem, const SdpOutput& out, SdpResult* r,
              SdpError* err);
