// The module oxsdp's start (opts.x0, opts.dual0) through the substitute
// host: the info of a solve handed back as dual0 is read as it is (and left
// as it was), a start of the wrong kind or shape is refused by name as
// ox_sdp:badStart, and a failed allocation at any point of a warm call
// leaves nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/loader.h"

namespace {

// The module is loaded on the first call and the same instance then serves the later calls of the
// tests.
const Module& oxsdp() {
    static Module m(modulePath("oxsdp"));
    return m;
}

// Sets field name of the first element of s, adding the field if s lacks it. s takes over v, so
// the caller must not free it afterwards.
void setField(mxArray* s, const char* name, ArrayPtr v) {
    int k = mxGetFieldNumber(s, name);
    if (k < 0) k = mxAddField(s, name);
    // mxSetFieldByNumber does not free the value it replaces, so the old one is destroyed first or
    // it would leak.
    mxDestroyArray(mxGetFieldByNumber(s, 0, k));
    mxSetFieldByNumber(s, 0, k, v.release());
}

// A 1 x 1 struct with no fields, and s with field name set to v.
ArrayPtr emptyStruct() { return ArrayPtr(mxCreateStructMatrix(1, 1, 0, nullptr)); }
// Takes s by value and hands it back, so calls can be nested or chained to build a struct field by
// field; a named struct has to be passed with std::move.
ArrayPtr with(ArrayPtr s, const char* name, ArrayPtr v) {
    setField(s.get(), name, std::move(v));
    return s;
}

// Packs the items into a 1 x n cell that then owns them. A null item leaves its cell unset, which
// is how the refusal cases below build an unset Z{1} or Z{end}.
ArrayPtr cellOf(std::vector<ArrayPtr> items) {
    ArrayPtr c(mxCreateCellMatrix(1, items.size()));
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k]) mxSetCell(c.get(), k, items[k].release());
    return c;
}

// minimise x1 + x2 subject to [1 + x1, 1; 1, 1 + x2] >= 0 (one LMI of
// order 2 over two scalar variables, coefficients e1 e1' and e2 e2'), and
// the LP row x1 + 2 >= 0 (inactive): (1 + x1)(1 + x2) >= 1 makes
// x1 = x2 = 0 the one optimum.
ArrayPtr problem() {
    std::vector<ArrayPtr> lmi;
    ArrayPtr block = with(emptyStruct(), "constTerm", makeMatrix(2, 2, {1, 1, 1, 1}));
    // Column-major, one row per scalar: the first column {1, 1} gives each scalar one added
    // column, the second {0, 0} no subtracted ones. This agrees with the 2 x 2 scalarPlusColumns
    // and the 2 x 0 scalarMinusColumns.
    block = with(std::move(block), "scalarCounts", makeMatrix(2, 2, {1, 1, 0, 0}));
    block = with(std::move(block), "scalarPlusColumns", makeMatrix(2, 2, {1, 0, 0, 1}));
    lmi.push_back(with(std::move(block), "scalarMinusColumns", makeMatrix(2, 0)));
    ArrayPtr lp = with(with(emptyStruct(), "G", makeMatrix(1, 2, {1, 0})), "h", makeScalar(2));
    // No symmetric, skew or rectangular blocks and two scalars, so x has length 2, as do c and the
    // row of G.
    ArrayPtr p = with(emptyStruct(), "layout", makeMatrix(1, 4, {0, 0, 0, 2}));
    p = with(std::move(p), "c", makeMatrix(2, 1, {1, 1}));
    p = with(std::move(p), "lmi", cellOf(std::move(lmi)));
    return with(std::move(p), "lp", std::move(lp));
}

ArrayPtr nt() { return with(emptyStruct(), "method", ArrayPtr(mxCreateString("nt"))); }

// Gives "" when mxGetString reports failure, which includes a text too long for the 32 bytes with
// its terminator, so a comparison with "solved" then simply fails.
std::string statusOf(const mxArray* info) {
    char buf[32];
    return mxGetString(mxGetField(info, 0, "status"), buf, sizeof buf) == 0 ? buf : "";
}

}  // namespace

TEST(OxsdpGatewayWarm, InfoOfASolveIsAStart) {
    ArrayPtr prob = problem(), opts = nt();
    CallResult cold = oxsdp().call({prob.get(), opts.get()}, 2);
    ASSERT_FALSE(cold.failed) << cold.errorId << ": " << cold.errorText;
    ASSERT_EQ(statusOf(cold.outputs[1].get()), "solved");
    // The iteration count and the objective x1 + x2 are read now because both outputs are moved
    // into warm below, which leaves cold.outputs[0] and [1] empty.
    const double coldIterations = mxGetPr(mxGetField(cold.outputs[1].get(), 0, "iterations"))[0];
    const double coldValue = mxGetPr(cold.outputs[0].get())[0] + mxGetPr(cold.outputs[0].get())[1];
    ArrayPtr warm = with(with(nt(), "x0", std::move(cold.outputs[0])), "dual0", std::move(cold.outputs[1]));
    CallResult r = oxsdp().call({prob.get(), warm.get()}, 2);
    ASSERT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
    EXPECT_EQ(statusOf(r.outputs[1].get()), "solved");
    EXPECT_NEAR(mxGetPr(r.outputs[0].get())[0] + mxGetPr(r.outputs[0].get())[1], coldValue, 1e-7);
    // Strictly fewer iterations than the cold solve shows that the start was used; a start
    // silently ignored would still pass the status and value checks.
    EXPECT_LT(mxGetPr(mxGetField(r.outputs[1].get(), 0, "iterations"))[0], coldIterations);
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_EQ(r.unfreedScratch, 0);
    EXPECT_FALSE(r.inputsModified);
}

TEST(OxsdpGatewayWarm, RefusesStartsThatDoNotFit) {
    struct Case {
        const char* what;
        std::function<ArrayPtr()> opts;
        const char* fragment;
    };
    // Options with a dual0 that holds just the one field under test, and no method.
    auto withDual = [](const char* name, ArrayPtr v) {
        return with(emptyStruct(), "dual0", with(emptyStruct(), name, std::move(v)));
    };
    // The vector is filled with push_back because an initializer list would have to copy its
    // elements, and an ArrayPtr can only be moved.
    auto two = [](ArrayPtr a, ArrayPtr b) {
        std::vector<ArrayPtr> v;
        v.push_back(std::move(a));
        v.push_back(std::move(b));
        return cellOf(std::move(v));
    };
    auto x0 = [](ArrayPtr v) { return with(emptyStruct(), "x0", std::move(v)); };
    // Each case holds a function that builds its options, since the arrays are move-only and are
    // made afresh when the case runs. In the Z cases the other cell has the shape that fits the
    // problem, 2 x 2 for the LMI block or 1 x 1 for the single LP row, so the named cell is the
    // one at fault.
    const std::vector<Case> cases = {
        {"x0 complex", [&] { return x0(ArrayPtr(mxCreateDoubleMatrix(2, 1, mxCOMPLEX))); },
         "opts.x0 must be a real numeric vector (it is complex)"},
        {"x0 a cell", [&] { return x0(ArrayPtr(mxCreateCellMatrix(2, 1))); }, "opts.x0 must be a real numeric vector"},
        {"x0 of 3", [&] { return x0(makeMatrix(3, 1)); }, "opts.x0 is 3 x 1"},
        {"dual0 a cell", [] { return with(emptyStruct(), "dual0", ArrayPtr(mxCreateCellMatrix(1, 2))); },
         "opts.dual0 must be a struct"},
        {"dual0.Z a struct", [&] { return withDual("Z", emptyStruct()); }, "opts.dual0.Z must be a cell"},
        {"dual0.Z{1} unset", [&] { return withDual("Z", two(nullptr, makeMatrix(1, 1))); },
         "opts.dual0.Z{1} must be a real numeric matrix"},
        {"dual0.Z{1} complex",
         [&] { return withDual("Z", two(ArrayPtr(mxCreateDoubleMatrix(2, 2, mxCOMPLEX)), makeMatrix(1, 1))); },
         "opts.dual0.Z{1} must be a real numeric matrix (it is complex)"},
        {"dual0.Z{1} 3 x 3", [&] { return withDual("Z", two(makeMatrix(3, 3), makeMatrix(1, 1))); },
         "opts.dual0.Z{1} is 3 x 3; block 1 has order 2"},
        {"dual0.Z{end} unset", [&] { return withDual("Z", two(makeMatrix(2, 2), nullptr)); },
         "opts.dual0.Z{end} must be a real numeric vector"},
        {"dual0.zlo a string", [&] { return withDual("zlo", ArrayPtr(mxCreateString("ab"))); },
         "opts.dual0.zlo must be a real numeric vector"},
    };
    ArrayPtr prob = problem();
    for (const Case& c : cases) {
        ArrayPtr opts = c.opts();
        CallResult r = oxsdp().call({prob.get(), opts.get()}, 2);
        // Stops the test at the first start that is accepted, as there is no error to compare
        // then.
        ASSERT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.errorId, "ox_sdp:badStart") << c.what << ": " << r.errorText;
        // The fragment may stand anywhere in the message, so the wording around it is free to
        // change.
        EXPECT_NE(r.errorText.find(c.fragment), std::string::npos) << c.what << ": " << r.errorText;
        EXPECT_FALSE(r.inputsModified) << c.what;
    }
}

TEST(OxsdpGatewayWarm, AllocationFailureAtEveryPointOfAWarmCall) {
    ArrayPtr prob = problem(), opts = nt();
    CallResult cold = oxsdp().call({prob.get(), opts.get()}, 2);
    ASSERT_FALSE(cold.failed) << cold.errorId;
    ArrayPtr warm = with(with(nt(), "x0", std::move(cold.outputs[0])), "dual0", std::move(cold.outputs[1]));
    // A complete warm call counts the allocations. The loop then repeats the same call with
    // allocation 1, 2, and so on up to that count failing, which relies on equal inputs giving the
    // same sequence of allocations.
    CallResult full = oxsdp().call({prob.get(), warm.get()}, 2);
    ASSERT_FALSE(full.failed) << full.errorId;
    for (long k = 1; k <= full.allocations; ++k) {
        CallOptions opt;
        opt.failAllocation = k;
        CallResult r = oxsdp().call({prob.get(), warm.get()}, 2, opt);
        EXPECT_TRUE(r.failed) << "allocation " << k;
        // The host's own id has to come through unchanged; a failed allocation reported as
        // ox_sdp:badStart, for instance, would not pass.
        EXPECT_EQ(r.errorId, "oxhost:outOfMemory") << "allocation " << k;
        EXPECT_FALSE(r.inputsModified);
    }
}
