// The solver's block list over the caller's allocator.
#include "sdp/memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Header in front of every block: the block before it and the size.
struct alignas(16) BlockHead {
    void* before;
    size_t bytes;
};

// Spare blocks kept at most (bytes).
constexpr double kSpareBytes = 64.0 * 1024 * 1024;

void giveBack(SdpPool* pool, BlockHead* h) {
    pool->held -= static_cast<double>(h->bytes);
    if (pool->mem.release != nullptr)
        pool->mem.release(h, pool->mem.context);
    else
        std::free(h);
}

// The spare list of blocks of n bytes (head included; a multiple of 8).
void** spareBin(SdpPool* pool, size_t n) { return &pool->spare[(n / 8 * 2654435761u >> 8) % SdpPool::kSpareBins]; }

// A block off the list: kept as a spare while they fit, else given back.
void retire(SdpPool* pool, BlockHead* h, bool keep) {
    if (keep && pool->spareBytes + static_cast<double>(h->bytes) <= kSpareBytes) {
        void** bin = spareBin(pool, h->bytes);
        h->before = *bin;
        *bin = h;
        pool->spareBytes += static_cast<double>(h->bytes);
    } else {
        giveBack(pool, h);
    }
}

// The kernels' Scratch on the pool (context: the SdpPool). The product
// count * size is checked in double before poolAlloc sees it.
void* kernelZeroed(size_t count, size_t size, void* context) {
    return poolAlloc(static_cast<SdpPool*>(context), static_cast<double>(count) * static_cast<double>(size));
}

void kernelRelease(void* block, void* context) { poolFree(static_cast<SdpPool*>(context), block); }

// A block of `bytes` (plus its head) linked in as the newest: a spare one of
// that size when there is one, else one of the caller's allocator.
void* takeBlock(SdpPool* pool, double bytes, bool zero) {
    const double total = bytes + sizeof(BlockHead);
    if (!(total < 9.0e18) || total > static_cast<double>(SIZE_MAX)) throw SdpOutOfMemory{bytes};
    const size_t n = static_cast<size_t>(total);
    void* raw = nullptr;
    for (void** at = spareBin(pool, n); *at != nullptr; at = &static_cast<BlockHead*>(*at)->before) {
        BlockHead* h = static_cast<BlockHead*>(*at);
        if (h->bytes == n) {
            *at = h->before;
            pool->spareBytes -= static_cast<double>(n);
            raw = h;
            break;
        }
    }
    if (raw == nullptr) {
        if (pool->limit > 0 && pool->held + static_cast<double>(n) > pool->limit) throw SdpOutOfMemory{bytes};
        raw = pool->mem.allocate != nullptr ? pool->mem.allocate(n, pool->mem.context) : std::malloc(n);
        if (raw == nullptr) throw SdpOutOfMemory{bytes};
        pool->held += static_cast<double>(n);
    }
    BlockHead* h = static_cast<BlockHead*>(raw);
    if (zero) std::memset(h + 1, 0, n - sizeof(BlockHead));
    h->before = pool->last;
    h->bytes = n;
    pool->last = raw;
    if (pool->held > pool->peak) pool->peak = pool->held;
    return h + 1;
}

}  // namespace

double freeMemoryBytes() {
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        double kb = 0;
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "MemAvailable: %lf kB", &kb) == 1) break;
        std::fclose(f);
        if (kb > 0) return kb * 1024.0;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0;
}

void* poolAlloc(SdpPool* pool, double bytes) { return takeBlock(pool, bytes, true); }

void* poolAllocUnzeroed(SdpPool* pool, double bytes) { return takeBlock(pool, bytes, false); }

void* poolMark(const SdpPool& pool) { return pool.last; }

void poolReleaseTo(SdpPool* pool, void* mark) {
    while (pool->last != nullptr && pool->last != mark) {
        BlockHead* h = static_cast<BlockHead*>(pool->last);
        pool->last = h->before;
        retire(pool, h, mark != nullptr);
    }
}

void poolFree(SdpPool* pool, void* block) {
    if (block == nullptr) return;
    BlockHead* target = static_cast<BlockHead*>(block) - 1;
    // The newest blocks are the likely ones: a kernel gives back what it
    // took last.
    for (void** at = &pool->last; *at != nullptr; at = &static_cast<BlockHead*>(*at)->before) {
        if (*at != target) continue;
        *at = target->before;
        retire(pool, target, true);  // a kernel asks for the same scratch at its next call
        return;
    }
}

void poolReleaseAll(SdpPool* pool) {
    poolReleaseTo(pool, nullptr);
    for (void*& bin : pool->spare)
        while (bin != nullptr) {
            BlockHead* h = static_cast<BlockHead*>(bin);
            bin = h->before;
            giveBack(pool, h);
        }
    pool->spareBytes = 0;
}

Scratch kernelScratch(SdpPool* pool) { return Scratch{kernelZeroed, kernelRelease, pool}; }
