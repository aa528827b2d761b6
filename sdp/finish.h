// The one exit of the solver: certificates checked against the data, the
// status (with 'inaccurate' for a best point within the reduced
// tolerances) and the caller's result arrays.
#pragma once
#include "sdp/iterate.h"
#include "sdp/problem.h"

// Whether the dual o (Z_b >= 0, z >= 0 and the other families' parts, y)
// has |A'(Z) + G'z + E'y| <= tol max(1, |c|) with <A0, Z> + h'z - f'y = -1
// (an infeasibility certificate, y in the sign of the dual), on the working
// data, the cones' parts checked by the families fam.
bool infeasibilityHolds(const ConeFamilyList& fam, const Work& w, const Outcome& o, double tol, SdpPool* pool);
// Whether c'x = -1, A_b(x) - A0_b >= -tol, G x >= -tol and |E x| <= tol
// (scaled by max(1, |A0|)) hold: an unbounded direction.
bool unboundedHolds(const ConeFamilyList& fam, const Work& w, const double* x, double tol, SdpPool* pool);
// The tolerance certificates are checked to: the tighter of tol and the
// reduced tolerance.
double certificateTol(const SdpSettings& s);

// Writes the outcome into r (status, figures, caller-owned arrays).
void finishResult(const SdpProblem& p, const Work& w, const SdpSettings& s, const Outcome& o, double seconds,
                  SdpResult* r);
