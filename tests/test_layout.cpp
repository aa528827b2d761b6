// Decoding of the layout vector: counts, tables, packed lengths, kind offsets,
// maxima, block starts and entry positions.
#include <gtest/gtest.h>
#include <vector>
#include "common/layout.h"
#include "gateway/checks.h"
#include "host/loader.h"

namespace {

// A layout vector checked and decoded by the gateways' walk, with its tables.
struct Decoded {
    ArrayPtr array;
    std::vector<int> tables;
    BlockLayout L;
};

void decode(const std::vector<double>& v, Decoded* out) {
    out->array = makeMatrix(v.size(), 1, v);
    readLayout(viewInput(out->array.get()), "test", &out->L);
    out->tables.assign(static_cast<size_t>(layoutTableSize(out->L)) + 1, -1);
    setLayoutTables(&out->L, out->tables.data());
}

}  // namespace

TEST(Layout, MixedExampleDecodes) {
    // Two symmetric blocks (orders 2, 3), one skew block (order 3), one 2 x 1
    // rectangular block and two scalar variables.
    std::vector<double> v = {2, 1, 1, 2, 2, 3, 3, 2, 1};
    Decoded dec;
    decode(v, &dec);
    const BlockLayout& L = dec.L;
    EXPECT_EQ(L.nSym, 2);
    EXPECT_EQ(L.nSkew, 1);
    EXPECT_EQ(L.nRect, 1);
    EXPECT_EQ(L.nScalar, 2);
    EXPECT_EQ(L.symOrder[0], 2);
    EXPECT_EQ(L.symOrder[1], 3);
    EXPECT_EQ(L.skewOrder[0], 3);
    EXPECT_EQ(L.rectDims[0], 2);
    EXPECT_EQ(L.rectDims[1], 1);
    EXPECT_EQ(L.NS, 9);
    EXPECT_EQ(L.NK, 3);
    EXPECT_EQ(L.NR, 2);
    EXPECT_EQ(L.N, 16);
    EXPECT_EQ(symStart(L), 0);
    EXPECT_EQ(skewStart(L), 9);
    EXPECT_EQ(rectStart(L), 12);
    EXPECT_EQ(scalarStart(L), 14);
    EXPECT_EQ(symBlockStart(L, 1), 3);
    EXPECT_EQ(skewBlockStart(L, 0), 9);
    EXPECT_EQ(rectBlockStart(L, 0), 12);
    EXPECT_EQ(dec.tables, (std::vector<int>{2, 3, 3, 2, 1, -1}));  // orders, rows, columns; one spare
    EXPECT_EQ(L.maxSymOrder, 3);
    EXPECT_EQ(L.maxSkewOrder, 3);
    EXPECT_EQ(L.maxRectDim, 2);
    EXPECT_EQ(layoutLength(2, 1, 1), 9);
}

TEST(Layout, EmptyAndDegenerateBlocks) {
    struct Case {
        std::vector<double> v;
        int NS, NK, NR, N, maxSym, maxSkew, maxRect;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0},
        {{1, 1, 1, 0, 1, 1, 0, 4}, 1, 0, 0, 1, 1, 1, 4},  // order-1 skew, 0 x 4 rectangle
        {{0, 0, 1, 3, 3, 0}, 0, 0, 0, 3, 0, 0, 3},        // 3 x 0 rectangle, three scalars
    };
    for (const Case& c : cases) {
        Decoded dec;
        decode(c.v, &dec);
        const BlockLayout& L = dec.L;
        EXPECT_EQ(L.NS, c.NS);
        EXPECT_EQ(L.NK, c.NK);
        EXPECT_EQ(L.NR, c.NR);
        EXPECT_EQ(L.N, c.N);
        EXPECT_EQ(L.maxSymOrder, c.maxSym);
        EXPECT_EQ(L.maxSkewOrder, c.maxSkew);
        EXPECT_EQ(L.maxRectDim, c.maxRect);
    }
}

TEST(Layout, EntriesTruncateTowardZero) {
    std::vector<double> v = {1.9, -0.7, 0.2, 2.99, 2.9};
    Decoded dec;
    decode(v, &dec);
    const BlockLayout& L = dec.L;
    EXPECT_EQ(L.nSym, 1);
    EXPECT_EQ(L.nSkew, 0);
    EXPECT_EQ(L.nRect, 0);
    EXPECT_EQ(L.nScalar, 2);
    EXPECT_EQ(L.symOrder[0], 2);
    EXPECT_EQ(L.N, 5);
}

TEST(Layout, EntryPositionsFollowPackedOrder) {
    // Symmetric order 3: (0,0) (1,0) (2,0) (1,1) (2,1) (2,2); skew order 3: (1,0) (2,0) (2,1).
    const int sym[][2] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {2, 2}};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(symEntry(3, sym[p][0], sym[p][1]), p);
    const int skew[][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (int p = 0; p < 3; ++p) EXPECT_EQ(skewEntry(3, skew[p][0], skew[p][1]), p);
    EXPECT_EQ(rectEntry(2, 1, 2), 5);
    // Large orders: n(n+1) passes 2^31 while the packed length does not.
    EXPECT_EQ(symLength(60000), 1800030000);
    EXPECT_EQ(symEntry(60000, 59999, 59999), 1800030000 - 1);
}
