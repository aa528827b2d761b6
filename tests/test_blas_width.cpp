// The integer width of the linked LAPACK/BLAS is the one common/lapack.h
// declares (64-bit with OX_BLAS_INT64, else 32-bit). A mismatch often goes
// unseen: on a little-endian machine an integer read at the wrong width has
// the same value whenever the bytes beside it are zero, so most calls still
// work. Integer outputs show it: a 32-bit library writes half of each 64-bit
// entry, a 64-bit one writes past each 32-bit entry. Every integer here sits
// in a buffer padded with sentinels, so either mismatch gives wrong values
// (and writes nothing outside the buffer) instead of a crash.
#include <gtest/gtest.h>
#include <vector>
#include "common/lapack.h"

namespace {

const BlasInt kSentinel = -7;  // all high bits set

// count integers, each followed by a zero (what a 64-bit library reads past a
// 32-bit input), then sentinels up to twice the length.
struct Ints {
    std::vector<BlasInt> v;
    explicit Ints(std::vector<BlasInt> values) : v(2 * values.size(), kSentinel) {
        for (size_t i = 0; i < values.size(); ++i) v[i] = values[i];
    }
};

// One input integer with a zero after it.
struct In {
    BlasInt v[2];
    explicit In(BlasInt x) : v{x, 0} {}
};

}  // namespace

TEST(BlasWidth, LuPivotsAndInfoReadBack) {
    // Rows 1 and 3 swapped: dgetrf pivots row 3 first, then keeps rows 2, 3.
    std::vector<double> a = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    const In n(3);
    Ints ipiv({kSentinel, kSentinel, kSentinel});
    Ints info({kSentinel});
    dgetrf_(n.v, n.v, a.data(), n.v, ipiv.v.data(), info.v.data());
    EXPECT_EQ(info.v[0], 0);
    EXPECT_EQ(info.v[1], kSentinel) << "the library wrote past the info argument";
    const std::vector<BlasInt> expect = {3, 2, 3};
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(ipiv.v[i], expect[i]) << "pivot " << i;
    for (size_t i = expect.size(); i < ipiv.v.size(); ++i)
        EXPECT_EQ(ipiv.v[i], kSentinel) << "the library wrote past the pivots at " << i;
}

TEST(BlasWidth, CholeskyInfoOfAnIndefiniteMatrix) {
    // [[1, 2], [2, 1]]: the leading minor of order 2 is not positive.
    std::vector<double> a = {1, 2, 2, 1};
    const In n(2);
    Ints info({kSentinel});
    dpotrf_("U", n.v, a.data(), n.v, info.v.data() OX_LEN1);
    EXPECT_EQ(info.v[0], 2);
    EXPECT_EQ(info.v[1], kSentinel) << "the library wrote past the info argument";
}
