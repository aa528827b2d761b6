// The gateways' scratch for the kernels: blocks of the host's allocator
// (mxCalloc/mxFree), which the host releases itself when a call ends in an
// error.
#pragma once
#include "common/scratch.h"

const Scratch& hostScratch();
