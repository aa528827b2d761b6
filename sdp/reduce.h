// The undoing of the set-up's facial reduction (reduce.cpp).
#pragma once
#include "sdp/iterate.h"
#include "sdp/setup.h"

// For every reduced block: its dual matrix Q W Q' at the block's own order,
// and the removed variable set to the least value that makes the block
// semidefinite at x (left at 0 for an infeasibility certificate).
void undoReductions(const Work& w, Outcome* o, SdpPool* pool);
