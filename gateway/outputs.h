// Hands a module's outputs to the caller: as many as the caller asked for (at
// least one), in order; the others are released. Writing past the slots the
// host provides would corrupt its memory.
#pragma once
#include "mex.h"

void handOutputs(int nlhs, mxArray* plhs[], mxArray* const* made, int count);
