// The warm start of the NT iterations (warm_start.h): the cold start point
// moved towards the caller's point.
#pragma once
#include "sdp/nt.h"
#include "sdp/warm_start.h"

namespace nt {

// Replaces the cold start (x, y and each cone family's point, with
// tau = kappa = 1) by its combination with the caller's point, each slack
// and dual pulled into its cone. Leaves the cold start and returns false
// where the combination is no clearly better start, or a family takes no
// warm start (see warm_point.cpp).
bool warmStart(Ctx* C, const SdpStart& st, double* x, double* y);

}  // namespace nt
