// The kernel's scratch in the solver's Schur call: a scalar kind with more
// factor columns than one Gram panel gets its Gram matrix in panels of
// columns, never whole, and its derivatives stay those of the dense reference
// (Cholesky and LU paths, one or several columns per variable, with the cross
// blocks of the other kinds); the caller's copy of V' used in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/evaluate.h"
#include "core/oxcore_bind.h"
#include "tests/support/call.h"
#include "tests/support/core_problem.h"

namespace {

// The largest block asked for, the bytes asked for in all and the blocks not
// given back.
struct Largest {
    // bytes is the largest single request and total the sum of all requests, which a release
    // doesn't lower. live goes up and down with the blocks, so it is zero once everything has been
    // given back.
    size_t bytes = 0, total = 0;
    long live = 0;
};
// Allocation callback for Scratch, whose context is the Largest to count in. The memory comes from
// calloc and is therefore zero-filled, and largestRelease pairs it with free.
void* largestZeroed(size_t count, size_t size, void* context) {
    Largest* c = static_cast<Largest*>(context);
    c->bytes = std::max(c->bytes, count * size);
    c->total += count * size;
    ++c->live;
    return std::calloc(count, size);
}
void largestRelease(void* block, void* context) {
    --static_cast<Largest*>(context)->live;
    std::free(block);
}

// Largest absolute difference over the largest absolute entry of ref, or the plain difference when
// ref is all zero. A NaN in a is passed over, because std::max(diff, NaN) keeps diff, so a caller
// that needs to catch NaN must test for it separately. ref must be at least as long as a.
double relError(const std::vector<double>& a, const std::vector<double>& ref) {
    double diff = 0, scale = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff = std::max(diff, std::fabs(a[i] - ref[i]));
        scale = std::max(scale, std::fabs(ref[i]));
    }
    return diff / (scale > 0 ? scale : 1);
}

}  // namespace

TEST(SdpMemoryKernel, ScalarGramInPanelsMatchesTheReference) {
    struct Case {
        const char* what;
        oxtest::CoreShape shape;
        bool indefinite;  // LU path
        double cross;
    };
    // vars gives n variables with the same pair of counts, added columns first and subtracted
    // second; join appends one such list to another, so that a case can mix narrow and wide
    // variables.
    auto vars = [](int n, int plus, int minus) { return std::vector<std::array<int, 2>>(n, {plus, minus}); };
    auto join = [](std::vector<std::array<int, 2>> a, const std::vector<std::array<int, 2>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The scalar columns add up to 300, 300, 343, 314, 300 and 360 over the cases, each above the
    // 256 asserted below. In the third, for example, 150 variables with 2 columns and one with 43
    // make 343. The last case also has two variables without any column.
    const Case cases[] = {
        {"one added column each", {6, {}, {}, {}, vars(300, 1, 0)}, false, 0},
        {"one subtracted column each", {6, {}, {}, {}, vars(300, 0, 1)}, false, 0},
        {"added and subtracted pairs, a wide variable",
         {7, {}, {}, {}, join(vars(150, 1, 1), vars(1, 40, 3))},
         false,
         0},
        {"a variable wider than a panel",
         {5, {}, {}, {}, join(vars(3, 1, 2), join(vars(1, 300, 0), vars(5, 0, 1)))},
         false,
         0},
        {"LU path", {6, {}, {}, {}, join(vars(140, 1, 1), vars(10, 0, 2))}, true, 0},
        {"with the other kinds and cross blocks",
         {5, {{3, 1, 1, 1}}, {{3, 1}}, {{2, 2, 1}}, join(vars(120, 2, 1), vars(2, 0, 0))},
         false,
         1},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oxtest::Rng rng(41);
        oxtest::CoreProblem pb = oxtest::randomProblem(c.shape, rng);
        oxtest::wellConditionedA0(&pb, rng, c.indefinite);
        const oxtest::CoreReference ref = oxtest::coreReference(pb);
        oxtest::Call call = oxtest::coreCall(pb, 0, c.cross);
        ::CoreProblem P;
        bindCore(call.list.data(), &P);
        const size_t d = static_cast<size_t>(P.d), N = static_cast<size_t>(P.L.N);
        const size_t r = static_cast<size_t>(P.F.rScalar);
        ASSERT_GT(r, 256u) << "the case must take more than one panel";
        // hess starts as NaN so that an entry the kernel never writes can be told from a computed
        // zero.
        std::vector<double> A(d * d, nan), grad(N, 0.0), hess(N * N, nan);
        Largest big;
        EXPECT_EQ(evaluateCore(P, Scratch{largestZeroed, largestRelease, &big}, A.data(), grad.data(), hess.data()),
                  coreOk);
        releaseCore(&P);
        EXPECT_EQ(big.live, 0) << "scratch not given back";
        // The whole Gram matrix would take r * r doubles, 720000 bytes for r = 300, so each single
        // scratch request must stay below that. hess belongs to the test and isn't counted.
        EXPECT_LT(big.bytes, r * r * sizeof(double)) << "the scalar Gram matrix was formed whole";
        // This has to be checked apart from the error below, since relError doesn't notice NaN
        // entries.
        for (double e : hess) ASSERT_FALSE(std::isnan(e)) << "a hess entry left unwritten";
        EXPECT_LE(relError(grad, ref.grad), 1e-12);
        std::vector<double> want = ref.hess.v;
        // Without cross blocks, the entries between variables of different kinds are expected to
        // be zero, while the reference holds their full values. The cases with cross 0 have scalar
        // variables alone, so this matters once a mixed case is added with cross 0.
        if (c.cross == 0)
            for (size_t j = 0; j < N; ++j)
                for (size_t i = 0; i < N; ++i)
                    if (ref.kind[i] != ref.kind[j]) want[i + j * N] = 0.0;
        EXPECT_LE(relError(hess, want), 1e-12);
        for (size_t j = 0; j < N; ++j)
            for (size_t i = 0; i < j; ++i) ASSERT_EQ(hess[i + j * N], hess[j + i * N]) << i << ", " << j;
    }
}

// Each case is evaluated twice on the same bound problem, first with the kernel's own scratch and
// then with scalarRowsInPlace set. Nothing else differs between the calls, so a difference in
// results or scratch comes from that field.
TEST(SdpMemoryKernel, ScalarRowsSolvedInPlaceGiveTheSameBits) {
    // A scalar kind alone takes the caller's copy of V' as its stack (the
    // results bit for bit those of the copy, less scratch); with another kind
    // in the stack the copy is not touched.
    struct Case {
        const char* what;
        oxtest::CoreShape shape;
        bool indefinite;
        bool inPlace;
    };
    // The third case has 150 variables of two columns, 300 in all, which takes it past one panel;
    // the others have 9, 7 and 4 columns. inPlace says whether the caller's rows are expected to
    // be used.
    const Case cases[] = {
        {"scalar kind alone", {6, {}, {}, {}, {{1, 0}, {2, 1}, {0, 2}, {3, 0}}}, false, true},
        {"scalar kind alone, LU path", {6, {}, {}, {}, {{1, 1}, {2, 1}, {0, 2}}}, true, true},
        {"scalar kind alone, panels", {5, {}, {}, {}, std::vector<std::array<int, 2>>(150, {1, 1})}, false, true},
        {"with a symmetric block", {5, {{2, 1, 0, 1}}, {}, {}, {{1, 1}, {2, 0}}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oxtest::Rng rng(43);
        oxtest::CoreProblem pb = oxtest::randomProblem(c.shape, rng);
        oxtest::wellConditionedA0(&pb, rng, c.indefinite);
        oxtest::Call call = oxtest::coreCall(pb, 0, 1);
        ::CoreProblem P;
        bindCore(call.list.data(), &P);
        const size_t d = static_cast<size_t>(P.d), N = static_cast<size_t>(P.L.N);
        const size_t r = static_cast<size_t>(P.F.rScalar);
        std::vector<double> A0(d * d), grad0(N, 0.0), hess0(N * N), A1(d * d), grad1(N, 0.0), hess1(N * N);
        Largest copied, inPlace;
        EXPECT_EQ(
            evaluateCore(P, Scratch{largestZeroed, largestRelease, &copied}, A0.data(), grad0.data(), hess0.data()),
            coreOk);
        // The r x d scalar rows are copied so that the kernel may overwrite them without touching
        // those P holds. given keeps a second copy to show whether rows was written, and rows must
        // stay alive through the second call.
        std::vector<double> rows(P.F.scalarRows, P.F.scalarRows + r * d);
        const std::vector<double> given = rows;
        P.scalarRowsInPlace = rows.data();
        EXPECT_EQ(
            evaluateCore(P, Scratch{largestZeroed, largestRelease, &inPlace}, A1.data(), grad1.data(), hess1.data()),
            coreOk);
        releaseCore(&P);
        EXPECT_EQ(inPlace.live, 0);
        // Compared without a tolerance: working in place may change where the rows are kept, but
        // not the arithmetic.
        for (size_t i = 0; i < hess0.size(); ++i) ASSERT_EQ(hess0[i], hess1[i]) << "hess entry " << i;
        for (size_t i = 0; i < N; ++i) ASSERT_EQ(grad0[i], grad1[i]) << "grad entry " << i;
        EXPECT_EQ(A0, A1);
        if (c.inPlace) {
            // The sum of the requests is compared and not the largest one, since the copy that is
            // saved need not be the largest block.
            EXPECT_LT(inPlace.total, copied.total) << "the rows were copied all the same";
        } else {
            EXPECT_EQ(rows, given) << "the caller's rows were written with another kind in the stack";
            // An equal total shows that the offered rows saved no scratch here, just as their
            // unchanged contents show they weren't written.
            EXPECT_EQ(inPlace.total, copied.total);
        }
    }
}
