// The dense routines of the NT iterations: the symmetric products against
// plain loops, the SVD's right vectors and the step length against their
// definitions, and SDPLIB problems whose blocks are of the orders that take
// the formed V^-1 in the refinement (50 and more), solved by method nt
// against their known optima.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sdp/cone.h"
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

// svdRight: A V = U diag(s) with U orthonormal, s descending and V
// orthogonal, the same s as svdFull; entries scaled far up and down take
// svdFull's own scaling.
TEST(SdpDense, SvdRightGivesTheRightVectors) {
    struct Case {
        int n;
        double scale;
    };
    for (const Case& c : {Case{1, 1.0}, Case{2, 1.0}, Case{7, 1.0}, Case{60, 1.0}, Case{7, 1e150}, Case{7, 1e-150}}) {
        SCOPED_TRACE(std::to_string(c.n) + " scale " + std::to_string(c.scale));
        const int n = c.n;
        SdpPool pool;
        Vec A = randomMatrix(n, 41u + n, false);
        for (double& a : A) a *= c.scale;
        Vec A1 = A, A2 = A, s(n), s2(n), VT(A.size()), W(A.size()), U2(A.size()), VT2(A.size());
        ASSERT_TRUE(svdRight(A1.data(), n, s.data(), VT.data(), W.data(), &pool));
        ASSERT_TRUE(svdFull(A2.data(), n, n, s2.data(), U2.data(), VT2.data(), &pool));
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(s[i] / c.scale, s2[i] / c.scale, 1e-12 * n) << i;
            if (i > 0) {
                EXPECT_GE(s[i - 1], s[i]);
            }
        }
        // B = A V (V = VT'): B'B = diag(s)^2 and V'V = I.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) {
                double bb = 0, vv = 0;
                for (int r = 0; r < n; ++r) {
                    double bi = 0, bj = 0;
                    for (int k = 0; k < n; ++k) {
                        bi += A[r + k * n] / c.scale * VT[i + k * n];
                        bj += A[r + k * n] / c.scale * VT[j + k * n];
                    }
                    bb += bi * bj;
                    vv += VT[i + r * n] * VT[j + r * n];
                }
                const double si = s[i] / c.scale, sj = s[j] / c.scale;
                EXPECT_NEAR(bb, i == j ? si * sj : 0.0, 1e-11 * n * (1 + s[0] / c.scale * s[0] / c.scale))
                    << i << "," << j;
                EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, 1e-12 * n) << i << "," << j;
            }
        poolReleaseAll(&pool);
    }
}

// The least eigenvalue of sym(D^-1/2 X D^-1/2) as blockMaxStep forms it.
double scaledLeast(int d, const Vec& lam, const Vec& X, SdpPool* pool) {
    Vec Y(X.size(), 0.0);
    for (int j = 0; j < d; ++j)
        for (int i = j; i < d; ++i) {
            const double q = std::sqrt(lam[i] * lam[j]);
            Y[i + j * d] = 0.5 * (X[i + j * d] / q + X[j + i * d] / q);
        }
    return minEig(Y.data(), d, pool);
}

// blockMaxStep against both eigenvalue problems, to the bit: the binding
// side either one, both steps unbounded, the two steps equal (the Cholesky
// test must not decide a tie), a NaN (step 0).
TEST(SdpDense, BlockMaxStepIsTheLeastOfBothSides) {
    const int d = 60;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.5, 2.0);
    Vec lam(d);
    for (double& l : lam) l = u(gen);
    const Vec R1 = randomMatrix(d, 71u, true), R2 = randomMatrix(d, 73u, true);
    // PSD matrices: R R' / d, both sides semidefinite.
    Vec P(R1.size(), 0.0);
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i)
            for (int k = 0; k < d; ++k) P[i + j * d] += R1[i + k * d] * R1[j + k * d] / d;
    auto scaled = [](const Vec& A, double a) {
        Vec B = A;
        for (double& b : B) b *= a;
        return B;
    };
    // A diagonal dS of scaled entries -0.9 (step 1.1) beside a dZ with a zero
    // diagonal and a far smaller step: the side with the least diagonal
    // entry is not the one that binds.
    Vec diag(R1.size(), 0.0), hollow = scaled(R2, 3.0);
    for (int i = 0; i < d; ++i) diag[i + i * d] = -0.9 * lam[i], hollow[i + i * d] = 0;
    Vec nan = R2;
    nan[3 + 5 * d] = nan[5 + 3 * d] = NAN;
    struct Case {
        const char* name;
        Vec dS, dZ;
    };
    const Case cases[] = {{"dS binds", scaled(R1, 3.0), scaled(R2, 0.5)},
                          {"dZ binds", scaled(R1, 0.5), scaled(R2, 3.0)},
                          {"dZ binds, dS semidefinite", P, R2},
                          {"both semidefinite", P, scaled(P, 2.0)},
                          {"the binding side has the larger diagonal", diag, hollow},
                          {"equal sides", R1, R1},
                          {"sides equal to rounding", R1, scaled(R1, 1 + 1e-15)},
                          {"a NaN", R1, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdpPool pool;
        const double eS = scaledLeast(d, lam, c.dS, &pool), eZ = scaledLeast(d, lam, c.dZ, &pool);
        double ref = INFINITY;
        if (eS < 0) ref = std::fmin(ref, -1 / eS);
        if (eZ < 0) ref = std::fmin(ref, -1 / eZ);
        if (std::isnan(eS) || std::isnan(eZ)) ref = 0;
        EXPECT_EQ(blockMaxStep(d, lam.data(), c.dS.data(), c.dZ.data(), &pool), ref);
        EXPECT_EQ(blockMaxStep(d, lam.data(), c.dZ.data(), c.dS.data(), &pool), ref);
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
