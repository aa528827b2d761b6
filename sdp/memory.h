// Every allocation of the solver: blocks from the caller's SdpMemory, kept in
// one list so that an early return (an error, out of memory) gives all of
// them back, and a Scratch for the kernels of core/ and barriers/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/scratch.h"
#include "sdp/result.h"

// Thrown by poolAlloc when the caller's allocator returns null; sdpSolve
// catches it, releases the pool and reports outOfMemory with `bytes`.
struct SdpOutOfMemory {
    double bytes;
};

struct SdpPool {
    SdpMemory mem;
    void* last = nullptr;  // the newest block; each block links to the one before
    // Blocks given back by poolReleaseTo and poolFree, kept for the next
    // requests of the same size (an iteration asks for the same temporaries
    // as the one before), up to kSpareBytes; poolReleaseAll returns them.
    // One list per bin of sizes, so that a request looks at the few spare
    // blocks of its bin (a small solve holds hundreds, and one list searched
    // whole was 9 % of truss1's instructions).
    static constexpr int kSpareBins = 64;
    void* spare[kSpareBins] = {};
    double spareBytes = 0;
    double held = 0;  // bytes held now, spare blocks included
    double peak = 0;  // the most held at once
    // Bytes the pool may hold at once (0: no bound). With the default
    // allocator the memory free when the solve starts: malloc promises more
    // than there is, and the system ends the process when it is touched.
    double limit = 0;
};

// The memory free now: MemAvailable of /proc/meminfo (free pages and the
// caches the system can drop), else the free pages; 0 when neither is known.
// The limit of a pool over malloc, which promises more than there is.
double freeMemoryBytes();

// `bytes` zero-filled bytes (16-byte aligned), or SdpOutOfMemory.
void* poolAlloc(SdpPool* pool, double bytes);
// The same block with its content left as it is (a spare block keeps what it
// held, a new one is indeterminate): for temporaries written in full before
// they are read, so that no pass of zeros precedes the write.
void* poolAllocUnzeroed(SdpPool* pool, double bytes);
// The newest block now: blocks allocated after it go with poolReleaseTo.
void* poolMark(const SdpPool& pool);
void poolReleaseTo(SdpPool* pool, void* mark);
// Gives back one block of poolAlloc, wherever it is in the list (a kernel's
// scratch, released in its own order), kept as a spare like the blocks of
// poolReleaseTo. Not for a block that is a mark.
void poolFree(SdpPool* pool, void* block);
// Gives back every block, the spare ones too.
void poolReleaseAll(SdpPool* pool);

template <class T>
T* poolArray(SdpPool* pool, int64_t count) {
    return static_cast<T*>(poolAlloc(pool, static_cast<double>(count > 0 ? count : 1) * sizeof(T)));
}

// poolArray without the zeros (poolAllocUnzeroed): every entry must be
// written before it is read.
template <class T>
T* poolArrayUnzeroed(SdpPool* pool, int64_t count) {
    return static_cast<T*>(poolAllocUnzeroed(pool, static_cast<double>(count > 0 ? count : 1) * sizeof(T)));
}

// Scratch for the kernels: blocks of the pool (poolAlloc and poolFree), so
// that a kernel's memory goes through SdpMemory too; on lack of memory it
// throws SdpOutOfMemory (the kernels' Scratch contract: the call does not
// return), and the blocks the kernel held go with the pool.
Scratch kernelScratch(SdpPool* pool);
