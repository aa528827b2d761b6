// The dense routines of the NT iterations: the symmetric products against
// plain loops, and SDPLIB problems whose blocks are of the orders that take
// the formed V^-1 in the refinement (50 and more), solved by method nt
// against their known optima.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sdp/dense.h"
#include "sdp/solver.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

using Vec = std::vector<double>;

// Column-major n x n entries drawn from [-1, 1), the same on each run for a given seed. With
// symmetric set, the lower triangle is copied onto the upper, so mirrored entries are equal to the
// bit and not merely close.
Vec randomMatrix(int n, unsigned seed, bool symmetric) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Vec A(static_cast<size_t>(n) * n);
    for (double& a : A) a = u(gen);
    if (symmetric)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i) A[i + j * n] = A[j + i * n];
    return A;
}

TEST(SdpDense, GramAndSandwichMatchPlainLoops) {
    for (int n : {1, 7, 60}) {
        SCOPED_TRACE(n);
        SdpPool pool;
        // The offsets keep the three seeds apart at each order, for instance 18, 30 and 44 for n =
        // 7, so W and X are different matrices.
        const Vec A = randomMatrix(n, 11u + n, false), W = randomMatrix(n, 23u + n, true),
                  X = randomMatrix(n, 37u + n, true);
        Vec G(A.size()), Y(A.size()), T(A.size(), 0.0), ref(A.size(), 0.0);
        gramT(A.data(), n, G.data());
        sandwich(W.data(), X.data(), n, Y.data(), &pool);
        // The reference for W X W in two plain products, T = W X here and ref = T W below. Both
        // accumulate, which is why they start at zero.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < n; ++k) T[i + j * n] += W[i + k * n] * X[k + j * n];
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < n; ++k) ref[i + j * n] += T[i + k * n] * W[k + j * n];
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                double g = 0;
                for (int k = 0; k < n; ++k) g += A[k + i * n] * A[k + j * n];
                // Entries are at most 1 in size, so an entry of A'A sums n products and one of W X
                // W sums n * n. The tolerances grow alike: 6e-11 and 3.6e-9 for n = 60.
                EXPECT_NEAR(G[i + j * n], g, 1e-12 * n) << i << "," << j;
                // Symmetry is required exactly, without a tolerance, here and for Y.
                EXPECT_EQ(G[i + j * n], G[j + i * n]);
                EXPECT_NEAR(Y[i + j * n], ref[i + j * n], 1e-12 * n * n) << i << "," << j;
                EXPECT_EQ(Y[i + j * n], Y[j + i * n]);
            }
        poolReleaseAll(&pool);
    }
}

// Cuts this source file's path at its last "/tests/", so /a/tests/test_sdp_dense.cpp leads to
// /a/data/sdplib/. The path the compiler was given must contain "/tests/": without it rfind finds
// nothing and substr keeps the whole file name.
std::string sdplibPath(const char* name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/data/sdplib/" + name;
}

TEST(SdpDense, LargeBlocksSolvedByNtToTheirOptima) {
    // theta1: one block of order 50 (the least that forms V^-1); mcp100 and
    // gpp100 (reduced to order 99): orders near 100. Optima from optima.csv.
    struct File {
        const char* name;
        double optimum;
    };
    const File files[] = {{"theta1.dat-s", 2.3000000000000000e+01},
                          {"mcp100.dat-s", 2.2615735148330884e+02},
                          {"gpp100.dat-s", -4.4943550775891146e+01}};
    for (const File& k : files) {
        SdpaFile f;
        SdpaError e;
        ASSERT_TRUE(readSdpaFile(sdplibPath(k.name).c_str(), nullptr, &f, &e)) << e.message;
        SdpaProblem sp;
        ASSERT_TRUE(sdpaToProblem(f, &sp, &e)) << e.message;
        SdpSettings s;
        s.method = sdpMethodNt;
        SdpResult r;
        SdpError err{};
        ASSERT_TRUE(sdpSolve(sp.problem, s, SdpMemory(), SdpOutput(), &r, &err)) << err.message;
        EXPECT_EQ(r.status, sdpSolved) << k.name << ": " << r.reason;
        // Relative error with a floor of 1 on the scale: 2.3e-6 is allowed for theta1 and about
        // 4.5e-6 for gpp100, whose negative optimum is why fabs is taken.
        EXPECT_LE(std::fabs(r.primal - k.optimum), 1e-7 * std::fmax(1, std::fabs(k.optimum))) << k.name;
        EXPECT_LE(r.relgap, 1e-8) << k.name;
        releaseSdpaProblem(&sp);
        releaseSdpa(&f);
    }
}

}  // namespace
