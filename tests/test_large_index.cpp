// oxcore with N > 46 341, so that hess has more than 2^31 entries and its
// last columns are reached through indices past 2^31: one symmetric block of
// order 304 (N = 46 360, a 17.2 GB hess) with one added term L'XL and d = 1,
// whose Hessian is known in closed form. It needs that much free memory and
// takes about a minute, so it runs only when OX_LARGE_TESTS=1 (make
// check-large) and skips itself, saying why, otherwise or when
// /proc/meminfo's MemAvailable is short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/loader.h"
#include "tests/support/call.h"
#include "tests/support/core_problem.h"

namespace {

// MemAvailable in bytes, or -1.
int64_t availableBytes() {
    std::ifstream f("/proc/meminfo");
    std::string key;
    int64_t kib;
    std::string unit;
    while (f >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    return -1;
}

TEST(LargeIndex, HessianPast2To31Entries) {
    const int n = 304, d = 1;
    const int64_t N = int64_t(n) * (n + 1) / 2;
    const int64_t bytes = N * N * int64_t(sizeof(double));
    ASSERT_GT(N * N, int64_t(1) << 31);
    const char* on = std::getenv("OX_LARGE_TESTS");
    if (on == nullptr || std::string(on) != "1")
        GTEST_SKIP() << "needs " << bytes / (1 << 20)
                     << " MiB and about a minute; set OX_LARGE_TESTS=1 (make check-large)";
    const int64_t avail = availableBytes();
    if (avail < bytes + (int64_t(1) << 30))
        GTEST_SKIP() << "needs " << bytes / (1 << 20) << " MiB of memory and 1 GiB to spare; MemAvailable is "
                     << avail / (1 << 20) << " MiB";

    // A = a + l'Xl with X = 0 at the point, so A = a; with G = l l'/a the
    // entry (r, c), r >= c, of the packed block has dA = w (l_r l_c + l_c l_r),
    // w = 1/2 on the diagonal, and
    //   grad(r,c) = -2 w l_r l_c / a,
    //   hess[(r,c),(r',c')] = 2 w w' (G_rr' G_cc' + G_rc' G_cr') = 4 w w' l_r l_c l_r' l_c' / a^2.
    const double a = 2.0;
    oxtest::CoreProblem pb;
    pb.d = d;
    pb.sym.resize(1);
    pb.sym[0].n = n;
    oxtest::Mat L(n, d);
    for (int i = 0; i < n; ++i) L(i, 0) = 1.0 + 0.5 * std::sin(0.1 * i);
    pb.sym[0].L.push_back(L);
    oxtest::countEntries(&pb);
    ASSERT_EQ(pb.N, N);
    pb.x.assign(size_t(N), 0.0);
    pb.A0 = oxtest::Mat(d, d);
    pb.A0(0, 0) = a;
    oxtest::Call in = oxtest::coreCall(pb, 0, 0);

    static Module core(modulePath("oxcore"));
    CallResult r = core.call(in.list, 4, CallOptions{0, false});
    ASSERT_FALSE(r.failed) << r.errorText;
    ASSERT_EQ(mxGetM(r.outputs[3].get()), size_t(N));
    const double* hess = mxGetPr(r.outputs[3].get());
    const double* grad = mxGetPr(r.outputs[2].get());

    // Packed entry t = (row, col) of the block, and its w l_r l_c.
    std::vector<int> rowOf(static_cast<size_t>(N)), colOf(static_cast<size_t>(N));
    for (int c = 0, t = 0; c < n; ++c)
        for (int rr = c; rr < n; ++rr, ++t) {
            rowOf[size_t(t)] = rr;
            colOf[size_t(t)] = c;
        }
    auto f = [&](int64_t t) {
        const int rr = rowOf[size_t(t)], c = colOf[size_t(t)];
        return (rr == c ? 0.5 : 1.0) * L(rr, 0) * L(c, 0);
    };
    // Columns and rows at both ends and in the middle: the last columns start
    // past entry 2^31 (46 341 * 46 360 > 2^31).
    const std::vector<int64_t> picks = {0, 1, 2, n - 1, n, N / 2, N - 200, N - 20, N - 3, N - 2, N - 1};
    int64_t checked = 0, past = 0;
    for (int64_t y : picks) {
        EXPECT_NEAR(grad[y], -2.0 * f(y) / a, 1e-14) << "grad " << y;
        for (int64_t x : picks) {
            const double want = 4.0 * f(x) * f(y) / (a * a);
            const int64_t k = x + y * N;
            EXPECT_NEAR(hess[k], want, 1e-14 * std::fabs(want)) << "hess " << x << "," << y;
            ++checked;
            past += k >= (int64_t(1) << 31);
        }
    }
    // Every entry of the last column and the last row (the mirror's side).
    for (int64_t x = 0; x < N; ++x) {
        const double want = 4.0 * f(x) * f(N - 1) / (a * a);
        ASSERT_NEAR(hess[x + (N - 1) * N], want, 1e-14 * std::fabs(want)) << "hess " << x << "," << N - 1;
        ASSERT_EQ(hess[(N - 1) + x * N], hess[x + (N - 1) * N]) << "mirror at " << x;
    }
    EXPECT_GT(past, 10);
    EXPECT_EQ(checked, int64_t(picks.size() * picks.size()));
}

}  // namespace
