// What a verbose solve prints around its iteration lines, through the
// caller's SdpOutput: a header (the problem's sizes, the method, the
// tolerances) before them and one closing line (status, objectives,
// residuals, iterations, time) after them. The MEX gateway and the command
// line print the same text because both come from here.
#pragma once
#include <cstddef>

#include "sdp/problem.h"
#include "sdp/result.h"
#include "sdp/settings.h"

// The header's lines; `method` names the method that runs ("nt", "dual
// scaling"), `chosen` says whether method auto chose it.
void reportHeader(const SdpProblem& p, const SdpSettings& s, const char* method, bool chosen, const SdpOutput& out);

// The closing line of a solve that ended with *r.
void reportClosing(const SdpResult& r, const SdpOutput& out);

// "2, 2, 2, 1" as "2 (x3), 1": a table of n orders in runs, at most
// `maxRuns` runs and then "... (largest L)", into buf.
void formatOrders(const int* orders, int n, int maxRuns, char* buf, size_t size);
