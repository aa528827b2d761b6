// The solver's block list over the caller's allocator.
#include "sdp/memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Header in front of every block: the block before it and the size.
struct alignas(16) BlockHead {
    void* before;
    size_t bytes;
};

void* kernelZeroed(size_t count, size_t size) {
    void* p = std::calloc(count, size);
    if (p == nullptr) throw SdpOutOfMemory{static_cast<double>(count) * static_cast<double>(size)};
    return p;
}

void kernelRelease(void* block) { std::free(block); }

}  // namespace

void* poolAlloc(SdpPool* pool, double bytes) {
    const double total = bytes + sizeof(BlockHead);
    if (!(total < 9.0e18) || total > static_cast<double>(SIZE_MAX)) throw SdpOutOfMemory{bytes};
    const size_t n = static_cast<size_t>(total);
    void* raw = pool->mem.allocate != nullptr ? pool->mem.allocate(n, pool->mem.context) : std::malloc(n);
    if (raw == nullptr) throw SdpOutOfMemory{bytes};
    std::memset(raw, 0, n);
    BlockHead* h = static_cast<BlockHead*>(raw);
    h->before = pool->last;
    h->bytes = n;
    pool->last = raw;
    pool->held += static_cast<double>(n);
    if (pool->held > pool->peak) pool->peak = pool->held;
    return h + 1;
}

void* poolMark(const SdpPool& pool) { return pool.last; }

void poolReleaseTo(SdpPool* pool, void* mark) {
    while (pool->last != nullptr && pool->last != mark) {
        BlockHead* h = static_cast<BlockHead*>(pool->last);
        pool->last = h->before;
        pool->held -= static_cast<double>(h->bytes);
        if (pool->mem.release != nullptr)
            pool->mem.release(h, pool->mem.context);
        else
            std::free(h);
    }
}

Scratch kernelScratch() { return Scratch{kernelZeroed, kernelRelease}; }
