// The solver's pool: zero-filled and unzeroed blocks, the spare blocks kept
// for the next request of their size, the counts of held and peak bytes, and
// lack of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "sdp/memory.h"

namespace {

// An allocator that counts its blocks and refuses every request from
// `failFrom` on (-1: never).
struct Counting {
    int allocated = 0, released = 0, failFrom = -1;
};

void* countedAllocate(size_t bytes, void* context) {
    Counting* c = static_cast<Counting*>(context);
    if (c->failFrom >= 0 && c->allocated >= c->failFrom) return nullptr;
    ++c->allocated;
    return std::malloc(bytes);
}

void countedRelease(void* block, void* context) {
    ++static_cast<Counting*>(context)->released;
    std::free(block);
}

SdpPool countedPool(Counting* c) {
    SdpPool pool;
    pool.mem.allocate = countedAllocate;
    pool.mem.release = countedRelease;
    pool.mem.context = c;
    return pool;
}

bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

}  // namespace

TEST(SdpMemory, ZeroedAndUnzeroedBlocksFromFreshAndSpareMemory) {
    // Each case: a block of n doubles filled with 7s and given back (kept as a
    // spare), then a request of the same size by poolAlloc or by
    // poolAllocUnzeroed. poolAlloc must give zeros even from the spare that
    // held 7s; the unzeroed one reuses the spare as it is.
    struct Case {
        int64_t n;
        bool zeroed;
    };
    const Case cases[] = {{1, true}, {1, false}, {1000, true}, {1000, false}, {0, true}, {0, false}};
    for (const Case& k : cases) {
        Counting c;
        SdpPool pool = countedPool(&c);
        poolArray<char>(&pool, 1);  // a block under the mark (a null mark gives everything back)
        void* mark = poolMark(pool);
        double* a = poolArrayUnzeroed<double>(&pool, k.n);
        ASSERT_TRUE(aligned16(a));
        const int64_t len = k.n > 0 ? k.n : 1;
        for (int64_t i = 0; i < len; ++i) a[i] = 7.0;
        poolReleaseTo(&pool, mark);
        EXPECT_EQ(c.released, 0) << "the block is kept as a spare";
        double* b = k.zeroed ? poolArray<double>(&pool, k.n) : poolArrayUnzeroed<double>(&pool, k.n);
        EXPECT_EQ(b, a) << "the spare of the same size is reused";
        EXPECT_EQ(c.allocated, 2);
        if (k.zeroed) {
            for (int64_t i = 0; i < len; ++i) ASSERT_EQ(b[i], 0.0) << "n " << k.n << " entry " << i;
        }
        poolReleaseAll(&pool);
        EXPECT_EQ(c.released, c.allocated);
        EXPECT_EQ(pool.held, 0.0);
    }
}

TEST(SdpMemory, HeldAndPeakCountBothKindsOfBlock) {
    Counting c;
    SdpPool pool = countedPool(&c);
    poolArray<double>(&pool, 100);
    const double one = pool.held;
    EXPECT_GE(one, 800.0);
    void* mark = poolMark(pool);
    poolArrayUnzeroed<double>(&pool, 100);
    EXPECT_EQ(pool.held, 2 * one);
    EXPECT_EQ(pool.peak, 2 * one);
    poolReleaseTo(&pool, mark);  // kept as a spare: still held
    EXPECT_EQ(pool.held, 2 * one);
    double* z = poolArrayUnzeroed<double>(&pool, 50);  // another size: a new block
    EXPECT_GT(pool.peak, 2 * one);
    const double withZ = pool.held;
    poolFree(&pool, z);  // kept as a spare: still held, and the next request of its size gets it
    EXPECT_EQ(c.released, 0);
    EXPECT_EQ(pool.held, withZ);
    EXPECT_EQ(poolArray<double>(&pool, 50), z);
    EXPECT_EQ(c.allocated, 3);
    poolReleaseAll(&pool);
    EXPECT_EQ(pool.held, 0.0);
    EXPECT_EQ(c.released, c.allocated);
}

TEST(SdpMemory, SpareBlocksOfManySizesAreEachFoundAgain) {
    // Blocks of 200 sizes (several to a bin of the spare lists, and sizes one
    // byte apart) given back in one order and asked for again in another:
    // each request gets the spare block of its own size, none a new one.
    Counting c;
    SdpPool pool = countedPool(&c);
    poolArray<char>(&pool, 1);
    void* mark = poolMark(pool);
    constexpr int kSizes = 200;
    void* first[kSizes];
    for (int k = 0; k < kSizes; ++k) first[k] = poolArray<char>(&pool, 8 * (k / 2) + k % 2 + 1);
    poolReleaseTo(&pool, mark);
    for (int k = kSizes - 1; k >= 0; k -= 2) EXPECT_EQ(poolArray<char>(&pool, 8 * (k / 2) + k % 2 + 1), first[k]);
    for (int k = 0; k < kSizes; k += 2) EXPECT_EQ(poolArrayUnzeroed<char>(&pool, 8 * (k / 2) + 1), first[k]);
    EXPECT_EQ(c.allocated, kSizes + 1);
    poolReleaseAll(&pool);
    EXPECT_EQ(c.released, c.allocated);
    EXPECT_EQ(pool.held, 0.0);
    EXPECT_EQ(pool.spareBytes, 0.0);
}

TEST(SdpMemory, LackOfMemoryThrowsTheSizeAndLosesNothing) {
    // A refused request and a size beyond any allocator, by both functions.
    for (int zeroed = 0; zeroed < 2; ++zeroed) {
        Counting c;
        c.failFrom = 1;
        SdpPool pool = countedPool(&c);
        poolArray<double>(&pool, 10);
        for (double bytes : {4096.0, 1e19}) {
            try {
                if (zeroed)
                    poolAlloc(&pool, bytes);
                else
                    poolAllocUnzeroed(&pool, bytes);
                ADD_FAILURE() << "no SdpOutOfMemory for " << bytes << " bytes";
            } catch (const SdpOutOfMemory& e) {
                EXPECT_EQ(e.bytes, bytes);
            }
        }
        poolReleaseAll(&pool);
        EXPECT_EQ(c.released, 1);
        EXPECT_EQ(pool.held, 0.0);
    }
}

TEST(SdpMemory, ALimitRefusesWhatWouldHoldMoreThanIt) {
    // malloc promises more than the machine has and the system ends the
    // process when the pages are touched: a pool over it is bounded by the
    // memory free at its start, so the third of three blocks that each fit
    // alone is refused before it is asked for.
    Counting c;
    SdpPool pool = countedPool(&c);
    pool.limit = 2.5 * 4096;
    poolAlloc(&pool, 4096);
    poolAllocUnzeroed(&pool, 4096);
    EXPECT_THROW(poolAlloc(&pool, 4096), SdpOutOfMemory);
    EXPECT_EQ(c.allocated, 2);
    poolReleaseAll(&pool);
    EXPECT_EQ(c.released, 2);
    EXPECT_GT(freeMemoryBytes(), 0.0);
}
