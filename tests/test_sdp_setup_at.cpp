// The set-up's At of a block formed from its factor columns: a block that
// the facial reduction rewrites (gpp's shape: e_i e_i' per variable and
// one variable of cost 0 on e e'), whose At is counted at set-up and filled
// only for the NT method; its entries against a dense sum of the reduced
// factor columns, with rank-one and two-piece columns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sdp/memory.h"
#include "sdp/problem.h"
#include "sdp/setup.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

// Order 4: x1..x4 on e_i e_i', x5 (cost 0) on e e', x6 on e_1 e_2' + e_2 e_1'
// (two factor columns, one added and one subtracted), x7 on e_3 e_3' + e_4 e_4'.
const char kGppLike[] =
    "7\n1\n4\n1 1 1 1 0 0.5 2\n"
    "0 1 1 1 1\n0 1 2 2 1\n0 1 3 3 1\n0 1 4 4 1\n"
    "1 1 1 1 1\n2 1 2 2 1\n3 1 3 3 1\n4 1 4 4 1\n"
    "5 1 1 1 1\n5 1 1 2 1\n5 1 1 3 1\n5 1 1 4 1\n5 1 2 2 1\n5 1 2 3 1\n5 1 2 4 1\n"
    "5 1 3 3 1\n5 1 3 4 1\n5 1 4 4 1\n"
    "6 1 1 2 1\n"
    "7 1 3 3 1\n7 1 4 4 1\n";

// vec(sum u u' - sum w w') of the block's scalar variable s, from its
// (reduced) factor columns.
std::vector<double> denseColumn(const Block& B, int s) {
    const CoreFactors& F = B.core.F;
    const TermCounts& T = B.core.T;
    const int d = B.d;
    int64_t plus = 0, minus = 0;
    for (int q = 0; q < s; ++q) plus += T.scalarPlus[q], minus += T.scalarMinus[q];
    std::vector<double> D(static_cast<size_t>(d) * d, 0.0);
    for (int t = 0; t < T.scalarPlus[s]; ++t) {
        const double* u = F.scalarPlusColumns + (plus + t) * F.scalarPlusLd;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) D[i + j * d] += u[i] * u[j];
    }
    for (int t = 0; t < T.scalarMinus[s]; ++t) {
        const double* w = F.scalarMinusColumns + (minus + t) * F.scalarMinusLd;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) D[i + j * d] -= w[i] * w[j];
    }
    return D;
}

TEST(SdpSetupAt, AReducedBlockIsCountedAtSetUpAndFilledForTheNtMethod) {
    SdpaFile file;
    SdpaError e;
    ASSERT_TRUE(readSdpaText(kGppLike, std::strlen(kGppLike), "gpp-like", nullptr, &file, &e)) << e.message;
    SdpaProblem sp;
    ASSERT_TRUE(sdpaToProblem(file, &sp, &e)) << e.message;
    SdpPool pool;
    Work w;
    setupWork(sp.problem, &pool, &w);
    ASSERT_EQ(w.nLmi, 1);
    Block& B = w.blk[0];
    ASSERT_TRUE(B.red.active) << "the e e' variable of cost 0 is reduced away";
    EXPECT_EQ(B.red.var, 4);
    ASSERT_EQ(B.d, 3);
    ASSERT_EQ(B.nv, 6);
    EXPECT_EQ(B.At.rows, 9);
    EXPECT_EQ(B.At.cols, 6);
    // Its columns are dense after the reduction: the products go by them, and
    // At is counted but not filled.
    ASSERT_TRUE(B.byColumns);
    EXPECT_EQ(B.At.index, nullptr);
    EXPECT_EQ(B.At.value, nullptr);
    const std::vector<int64_t> counted(B.At.start, B.At.start + B.nv + 1);

    completeBlockAt(&w, &pool);
    ASSERT_NE(B.At.index, nullptr);
    EXPECT_EQ(std::vector<int64_t>(B.At.start, B.At.start + B.nv + 1), counted) << "the fill moved the starts";
    double scale = 0;
    for (int64_t k = 0; k < B.At.start[B.nv]; ++k) scale = std::fmax(scale, std::fabs(B.At.value[k]));
    ASSERT_GT(scale, 0);
    for (int s = 0; s < B.nv; ++s) {
        const std::vector<double> D = denseColumn(B, s);
        std::vector<double> got(D.size(), 0.0);
        for (int64_t k = B.At.start[s]; k < B.At.start[s + 1]; ++k) {
            ASSERT_GE(B.At.index[k], 0);
            ASSERT_LT(B.At.index[k], 9);
            if (k > B.At.start[s]) {
                EXPECT_LT(B.At.index[k - 1], B.At.index[k]) << "column " << s << " not in order";
            }
            EXPECT_NE(B.At.value[k], 0.0) << "column " << s << " holds a zero";
            got[B.At.index[k]] = B.At.value[k];
        }
        for (size_t q = 0; q < D.size(); ++q)
            EXPECT_NEAR(got[q], D[q], 1e-14 * scale) << "column " << s << " entry " << q;
    }
    // A second call leaves a filled At as it is.
    const int64_t* index = B.At.index;
    completeBlockAt(&w, &pool);
    EXPECT_EQ(B.At.index, index);
    poolReleaseAll(&pool);
    releaseSdpaProblem(&sp);
    releaseSdpa(&file);
}

}  // namespace
