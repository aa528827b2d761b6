// evaluateCore without the host: a bound problem built by hand, scratch from
// a counting calloc/free, the status of a singular A, and A alone; problems
// bound by oxcore's own binding, evaluated into A and hess that hold NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "common/layout.h"
#include "core/evaluate.h"
#include "core/oxcore_bind.h"
#include "tests/support/call.h"
#include "tests/support/core_problem.h"

namespace {

// Blocks handed out, and those not yet given back, counted through the
// scratch's context.
struct Counts {
    long live = 0, taken = 0;
};
void* countedZeroed(size_t count, size_t size, void* context) {
    Counts* c = static_cast<Counts*>(context);
    ++c->live;
    ++c->taken;
    return std::calloc(count, size);
}
void countedRelease(void* block, void* context) {
    --static_cast<Counts*>(context)->live;
    std::free(block);
}
Scratch counted(Counts* c) { return Scratch{countedZeroed, countedRelease, c}; }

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
        Counts n;
        EXPECT_EQ(evaluateCore(pb.P, counted(&n), A.data(), grad.data(), hess.data()), c.status);
        EXPECT_GT(n.taken, 0);
        EXPECT_EQ(n.live, 0) << "scratch blocks not given back";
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
    Counts n;
    EXPECT_EQ(evaluateCore(pb.P, counted(&n), A.data(), nullptr, nullptr), coreOk);
    EXPECT_EQ(n.taken, 1);  // the scalar kind's panel
    EXPECT_EQ(n.live, 0);
    EXPECT_EQ(A, (std::vector<double>{2.5, 0.5, 0.5, 3.5}));
}

// Equal bit for bit (0.0 and -0.0 differ).
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// A and hess may hold anything on entry (the gateway creates hess
// uninitialised): NaN there gives bit for bit what zeros give, and no NaN
// is left. Mixtures with and without the cross blocks, blocks without terms
// (the rows no operation writes), an order-1 skew block, a p x 0 block, d = 0.
TEST(Evaluate, AAndHessMayHoldAnythingOnEntry) {
    struct Case {
        const char* what;
        oxtest::CoreShape shape;
        double cross;
    };
    const Case cases[] = {
        {"every kind, cross blocks", {5, {{3, 1, 1, 1}, {1, 0, 1, 0}}, {{3, 1}}, {{2, 3, 1}}, {{1, 1}, {2, 0}}}, 1},
        {"every kind, no cross blocks", {5, {{3, 1, 1, 1}, {1, 0, 1, 0}}, {{3, 1}}, {{2, 3, 1}}, {{1, 1}, {2, 0}}}, 0},
        {"blocks without terms", {4, {{2, 0, 0, 0}}, {{2, 0}}, {{2, 1, 0}}, {{0, 0}, {1, 0}}}, 0},
        {"order-1 skew, p x 0 block", {3, {{2, 1, 0, 0}}, {{1, 1}}, {{3, 0, 2}}, {}}, 1},
        {"one kind only", {4, {}, {}, {{2, 2, 2}}, {}}, 0},
        {"d = 0", {0, {{2, 1, 0, 0}}, {{2, 1}}, {}, {{1, 0}}}, 0},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oxtest::Rng rng(29);
        oxtest::CoreProblem pb = oxtest::randomProblem(c.shape, rng);
        oxtest::wellConditionedA0(&pb, rng, false);
        oxtest::Call call = oxtest::coreCall(pb, 0, c.cross);
        ::CoreProblem P;
        bindCore(call.list.data(), &P);
        const size_t d = static_cast<size_t>(P.d), N = static_cast<size_t>(P.L.N);
        std::vector<double> A0(d * d, 0.0), grad0(N, 0.0), hess0(N * N, 0.0);
        std::vector<double> A1(d * d, nan), grad1(N, 0.0), hess1(N * N, nan);
        Counts n;
        EXPECT_EQ(evaluateCore(P, counted(&n), A0.data(), grad0.data(), hess0.data()), coreOk);
        EXPECT_EQ(evaluateCore(P, counted(&n), A1.data(), grad1.data(), hess1.data()), coreOk);
        EXPECT_EQ(n.live, 0);
        releaseCore(&P);
        EXPECT_GT(N, 0u);
        for (double e : hess1) ASSERT_FALSE(std::isnan(e)) << "a hess entry left unwritten";
        for (double e : A1) ASSERT_FALSE(std::isnan(e)) << "an entry of A left unwritten";
        EXPECT_TRUE(sameBits(hess0, hess1));
        EXPECT_TRUE(sameBits(A0, A1));
        EXPECT_EQ(grad0, grad1);
    }
}

}  // namespace
