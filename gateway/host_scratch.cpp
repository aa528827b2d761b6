#include "gateway/host_scratch.h"

#include "gateway/huge_pages.h"
#include "mex.h"

namespace {
// Large blocks get the huge-page advice before their first write (mxCalloc
// maps fresh zero pages for them).
void* hostZeroed(size_t count, size_t size, void*) {
    void* p = mxCalloc(count, size);
    adviseHugePages(p, count * size);
    return p;
}
void hostRelease(void* block, void*) { mxFree(block); }
const Scratch kHostScratch{hostZeroed, hostRelease, nullptr};
}  // namespace

const Scratch& hostScratch() { return kHostScratch; }
