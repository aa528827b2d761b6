/*
 * Provides scratch memory from the MEX host: zeroed blocks from mxCalloc, released with mxFree.
 */
#include "common/host_scratch.h"

#include "mex.h"

namespace {
void* hostZeroed(size_t count, size_t size) { return mxCalloc(count, size); }
void hostRelease(void* block) { mxFree(block); }
const Scratch kHostScratch{hostZeroed, hostRelease};
}  // namespace

const Scratch& hostScratch() { return kHostScratch; }
