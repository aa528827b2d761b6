// Lack of memory at every allocation of a call: for one well-formed call of
// each module (oxcore on both factorisation paths and for A alone), the k-th
// mxCalloc/mxMalloc/mxCreate* of the call is made to fail, for every k up to
// the number of allocations of the unfailed call. Each such call must end in
// the host's out-of-memory error at exactly that allocation, hand back
// nothing, write no slot past the ones given and no input; one allocation
// later than the last, the call succeeds with outputs identical to the
// unfailed call's. What a failed call made is released by the host; that
// nothing else is left (memory of the module's own) is what `make
// check-memory` sees when it runs this test under LeakSanitizer and valgrind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "loader.h"
#include "matrix.h"

namespace {

ArrayPtr filled(size_t m, size_t n, double seed) {
    std::vector<double> v(m * n);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(seed + 1.3 * double(i));
    return makeMatrix(m, n, v);
}

ArrayPtr diagonal(size_t d, double diag, double seed) {
    ArrayPtr a = filled(d, d, seed);
    double* p = mxGetPr(a.get());
    for (size_t j = 0; j < d; ++j)
        for (size_t i = 0; i < j; ++i) p[j + i * d] = p[i + j * d];
    for (size_t i = 0; i < d; ++i) p[i + i * d] += diag;
    return a;
}

// oxcore with every kind: symmetric blocks of orders 2 and 1 (all three term
// kinds), a skew block of order 3, a 2 x 1 rectangular block, two scalar
// variables; d = 4. A0 = diag * I + a small symmetric part: diag 20 keeps A
// positive definite (Cholesky path), diag -20 makes it indefinite (LU path).
std::vector<ArrayPtr> coreCall(double diag, double control0) {
    const size_t d = 4;
    std::vector<ArrayPtr> in;
    in.push_back(makeMatrix(1, 9, {2, 1, 1, 2, 2, 1, 3, 2, 1}));  // layout: N = 4 + 3 + 2 + 2
    in.push_back(makeMatrix(2, 3, {1, 1, 0, 1, 1, 2}));           // symCounts
    in.push_back(filled(3, d, 0.1));                              // symPlusFactors: 1*2 + 1*1
    in.push_back(filled(1, d, 0.2));                              // symMinusFactors: 0*2 + 1*1
    in.push_back(filled(4, d, 0.3));                              // symPairLeft: 1*2 + 2*1
    in.push_back(filled(4, d, 0.4));                              // symPairRight
    in.push_back(filled(4, 1, 0.5));                              // symValues
    in.push_back(makeScalar(1));                                  // skewCounts
    in.push_back(filled(3, d, 0.6));                              // skewPairLeft
    in.push_back(filled(3, d, 0.7));                              // skewPairRight
    in.push_back(filled(3, 1, 0.8));                              // skewValues
    in.push_back(makeScalar(1));                                  // rectCounts
    in.push_back(filled(2, d, 0.9));                              // rectPairLeft
    in.push_back(filled(1, d, 1.0));                              // rectPairRight
    in.push_back(filled(2, 1, 1.1));                              // rectValues
    in.push_back(makeMatrix(2, 2, {1, 1, 1, 0}));                 // scalarCounts
    in.push_back(filled(d, 2, 1.2));                              // scalarPlusColumns
    in.push_back(filled(d, 1, 1.3));                              // scalarMinusColumns
    in.push_back(filled(2, 1, 1.4));                              // scalarValues
    std::vector<double> u = values(in[16].get()), w = values(in[17].get()), V, Vt(3 * d);
    V = u;
    V.insert(V.end(), w.begin(), w.end());
    for (size_t j = 0; j < 3; ++j)
        for (size_t i = 0; i < d; ++i) Vt[j + i * 3] = V[i + j * d];
    in.push_back(makeMatrix(d, 3, V));                            // scalarColumns
    in.push_back(makeMatrix(3, d, Vt));                           // scalarColumnsT
    in.push_back(diagonal(d, diag, 1.5));                         // constTerm
    in.push_back(makeMatrix(1, 2, {control0, 1}));                // control: cross blocks
    return in;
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

std::vector<ArrayPtr> coreDefinite() { return coreCall(20, 0); }
std::vector<ArrayPtr> coreIndefinite() { return coreCall(-20, 0); }
std::vector<ArrayPtr> coreAOnly() { return coreCall(20, 1); }

// Counts fixed by what the barrier modules make: nothing but their outputs
// and, for oxfloor and oxceil, the host's inverse of Q (4 and 5). oxcore's
// scratch (tables, panels, second-phase operands) is the kernels' own, so its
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
            EXPECT_TRUE(r.outputs.empty()) << "allocation " << k;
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
            EXPECT_EQ(values(r.outputs[k].get()), values(full.outputs[k].get())) << "output " << k;
        }
        std::printf("[ info ] %s: %ld allocations, each failed once\n", c.name, full.allocations);
    }
    std::printf("[ info ] %ld allocation points walked\n", walked);
}
