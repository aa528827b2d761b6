// Lack of memory at every allocation of a call: for one well-formed call of
// each module (oxcore on both factorisation paths and for A alone), the k-th
// mxCalloc/mxMalloc/mxCreate* of the call is made to fail, for every k up to
// the number of allocations of the unfailed call. Each such call must end in
// the host's out-of-memory error at exactly that allocation, write no slot
// past the ones given and no input (the host discards the outputs of a call
// that ends in an error); one allocation
// later than the last, the call succeeds with outputs identical to the
// unfailed call's. What a failed call made is released by the host; that
// nothing else is left (memory of the module's own) is what `make
// check-memory` sees when it runs this test under LeakSanitizer and valgrind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/loader.h"
#include "tests/support/call.h"

namespace {

ArrayPtr filled(size_t m, size_t n, double seed) {
    std::vector<double> v(m * n);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(seed + 1.3 * double(i));
    return makeMatrix(m, n, v);
}

// oxcore with every kind: symmetric blocks of orders 2 and 1 (all three term
// kinds), a skew block of order 3, a 2 x 1 rectangular block, two scalar
// variables; d = 4. A0 is large against the block terms: positive definite
// (Cholesky path) or with a diagonal of alternating signs, indefinite (LU path).
std::vector<ArrayPtr> coreCall(bool indefinite, double control0) {
    oxtest::Rng rng(61);
    oxtest::CoreProblem pb =
        oxtest::randomProblem({4, {{2, 1, 0, 1}, {1, 1, 1, 2}}, {{3, 1}}, {{2, 1, 1}}, {{1, 1}, {1, 0}}}, rng);
    oxtest::wellConditionedA0(&pb, rng, indefinite);
    return oxtest::coreCall(pb, control0, 1).owned;  // control: cross blocks
}

// oxfloor / oxceil: X the second symmetric block (order 3), Y the first skew
// block (order 3), a rectangular block and a scalar after them; X far from the
// bound.
std::vector<ArrayPtr> boundCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeMatrix(1, 9, {2, 1, 1, 1, 2, 3, 3, 2, 1}));
    const size_t N = 3 + 6 + 3 + 2 + 1;
    ArrayPtr x = filled(N, 1, 0.1);
    double* p = mxGetPr(x.get());
    for (int c = 0; c < 3; ++c) p[3 + c * 3 - c * (c - 1) / 2] = 8.0;  // diagonal of X
    in.push_back(std::move(x));
    in.push_back(makeScalar(2));
    in.push_back(makeScalar(1));
    in.push_back(filled(4, 3, 0.2));
    in.push_back(filled(4, 3, 0.3));
    in.push_back(filled(N, 1, 0.4));
    in.push_back(filled(N, N, 0.5));
    return in;
}

// oxbox: a symmetric block of order 2, then three scalar variables inside
// their bounds.
std::vector<ArrayPtr> boxCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeMatrix(5, 1, {1, 0, 0, 3, 2}));
    in.push_back(makeMatrix(6, 1, {0.1, 0.2, 0.3, 0.5, -0.5, 1.5}));
    in.push_back(makeMatrix(3, 1, {0, -1, 1}));
    in.push_back(makeMatrix(3, 1, {1, 0, 2}));
    in.push_back(filled(6, 1, 0.6));
    in.push_back(filled(6, 6, 0.7));
    return in;
}

struct Case {
    const char* name;
    const char* module;
    std::vector<ArrayPtr> (*inputs)();
    int nlhs;
    long expected;  // allocations of the unfailed call; 0 where it is the implementation's own
};

std::vector<ArrayPtr> coreDefinite() { return coreCall(false, 0); }
std::vector<ArrayPtr> coreIndefinite() { return coreCall(true, 0); }
std::vector<ArrayPtr> coreAOnly() { return coreCall(false, 1); }

// Counts fixed by what the barrier modules make: nothing but their outputs
// and, for oxfloor and oxceil, the host's inverse of Q (4 and 5). oxcore's
// scratch (tables, panels, operands of the derivatives) is the kernels' own, so its
// counts are walked, not fixed.
const Case kCases[] = {
    {"oxcore definite", "oxcore", coreDefinite, 4, 0},
    {"oxcore indefinite", "oxcore", coreIndefinite, 4, 0},
    {"oxcore A alone", "oxcore", coreAOnly, 2, 0},
    {"oxfloor", "oxfloor", boundCall, 4, 4},
    {"oxceil", "oxceil", boundCall, 4, 4},
    {"oxbox", "oxbox", boxCall, 5, 5},
};

}  // namespace

TEST(AllocationFailure, EveryAllocationOfACallCanFail) {
    long walked = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Module m(modulePath(c.module));
        std::vector<ArrayPtr> in = c.inputs();
        std::vector<const mxArray*> list;
        for (const ArrayPtr& a : in) list.push_back(a.get());

        const CallResult full = m.call(list, c.nlhs);
        ASSERT_FALSE(full.failed) << full.errorId << " " << full.errorText;
        ASSERT_GT(full.allocations, 0);
        if (c.expected > 0) {
            EXPECT_EQ(full.allocations, c.expected);
        }
        EXPECT_EQ(m.call(list, c.nlhs).allocations, full.allocations) << "allocations differ between equal calls";

        for (long k = 1; k <= full.allocations; ++k) {
            CallOptions opt;
            opt.failAllocation = k;
            const CallResult r = m.call(list, c.nlhs, opt);
            EXPECT_TRUE(r.failed) << "allocation " << k;
            EXPECT_EQ(r.errorId, "oxhost:outOfMemory") << "allocation " << k << ": " << r.errorText;
            EXPECT_EQ(r.allocations, k) << "the call went on after allocation " << k << " failed";
            EXPECT_FALSE(r.slotOverrun) << "allocation " << k;
            EXPECT_FALSE(r.inputsModified) << "allocation " << k;
            ++walked;
        }

        CallOptions after;
        after.failAllocation = full.allocations + 1;
        const CallResult r = m.call(list, c.nlhs, after);
        ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
        EXPECT_EQ(r.allocations, full.allocations);
        EXPECT_EQ(r.leakedArrays, 0);
        ASSERT_EQ(r.outputs.size(), full.outputs.size());
        for (size_t k = 0; k < r.outputs.size(); ++k) {
            ASSERT_NE(r.outputs[k], nullptr) << "output " << k;
            EXPECT_EQ(ox::values(r.outputs[k].get()), ox::values(full.outputs[k].get())) << "output " << k;
        }
        std::printf("[ info ] %s: %ld allocations, each failed once\n", c.name, full.allocations);
    }
    std::printf("[ info ] %ld allocation points walked\n", walked);
}
