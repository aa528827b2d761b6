// evaluateCore without the host: a bound problem built by hand, scratch from
// a counting calloc/free, the status of a singular A, and A alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/layout.h"
#include "core/evaluate.h"

namespace {

// Blocks handed out and not yet given back (one test runs at a time).
long gLive = 0, gTaken = 0;
void* countedZeroed(size_t count, size_t size) {
    ++gLive;
    ++gTaken;
    return std::calloc(count, size);
}
void countedRelease(void* block) {
    --gLive;
    std::free(block);
}
const Scratch kCounted{countedZeroed, countedRelease};

// One scalar variable x with one added column u (d = 2): A = A0 + x u u'.
struct ScalarProblem {
    std::vector<double> sizes{0.0};  // no size entries; one spare
    std::vector<int> tables{0}, counts{1, 0};
    std::vector<double> u, V, A0, x;
    CoreProblem P{};

    ScalarProblem(double a0, double a1, double u0, double u1, double xv)
        : u{u0, u1}, V{u0, u1}, A0{a0, 0.0, 0.0, a1}, x{xv} {
        BlockLayout& L = P.L;
        L.nSym = L.nSkew = L.nRect = 0;
        L.nScalar = 1;
        L.sizes = sizes.data();
        setLayoutTables(&L, tables.data());
        L.NS = L.NK = L.NR = 0;
        L.N = 1;
        L.maxSymOrder = L.maxSkewOrder = L.maxRectDim = 0;
        P.T = TermCounts{nullptr, nullptr, nullptr, nullptr, nullptr, &counts[0], &counts[1], 1, 0};
        P.F = CoreFactors{};
        P.F.scalarPlusColumns = u.data();
        P.F.scalarPlusLd = 2;
        P.F.scalarColumns = V.data();
        P.F.scalarRows = V.data();  // V' (1 x 2) has the storage of V (2 x 1)
        P.F.rScalar = 1;
        P.scalarValues = x.data();
        P.constTerm = A0.data();
        P.d = 2;
        P.crossBlocks = true;
    }
};

TEST(Evaluate, ScratchIsGivenBackAndTheStatusTellsASingularA) {
    struct Case {
        const char* what;
        double a0, a1, u0, u1, x;
        CoreStatus status;
    };
    const Case cases[] = {
        {"positive definite", 2.0, 3.0, 1.0, 1.0, 0.5, coreOk},
        {"indefinite, LU path", -2.0, 3.0, 1.0, 1.0, 0.5, coreOk},
        {"exactly singular", 0.0, 0.0, 1.0, 0.0, 1.0, coreSingular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScalarProblem pb(c.a0, c.a1, c.u0, c.u1, c.x);
        std::vector<double> A(4, -1.0), grad(1, 0.0), hess(1, 0.0);
        gLive = gTaken = 0;
        EXPECT_EQ(evaluateCore(pb.P, kCounted, A.data(), grad.data(), hess.data()), c.status);
        EXPECT_GT(gTaken, 0);
        EXPECT_EQ(gLive, 0) << "scratch blocks not given back";
        const std::vector<double> want{c.a0 + c.x * c.u0 * c.u0, c.x * c.u0 * c.u1, c.x * c.u0 * c.u1,
                                       c.a1 + c.x * c.u1 * c.u1};
        EXPECT_EQ(A, want);
        if (c.status == coreOk) {
            // q = u' A^-1 u from the 2 x 2 inverse: grad = -q, hess = q^2.
            const double det = want[0] * want[3] - want[1] * want[2];
            const double q = (c.u0 * c.u0 * want[3] - 2 * c.u0 * c.u1 * want[1] + c.u1 * c.u1 * want[0]) / det;
            EXPECT_NEAR(grad[0], -q, 1e-14 * std::abs(q));
            EXPECT_NEAR(hess[0], q * q, 1e-13 * q * q);
        }
    }
}

TEST(Evaluate, AAloneTakesNoDerivativeScratch) {
    ScalarProblem pb(2.0, 3.0, 1.0, 1.0, 0.5);
    pb.P.matrixOnly = true;
    std::vector<double> A(4, -1.0);
    gLive = gTaken = 0;
    EXPECT_EQ(evaluateCore(pb.P, kCounted, A.data(), nullptr, nullptr), coreOk);
    EXPECT_EQ(gTaken, 1);  // the scalar kind's panel
    EXPECT_EQ(gLive, 0);
    EXPECT_EQ(A, (std::vector<double>{2.5, 0.5, 0.5, 3.5}));
}

}  // namespace
