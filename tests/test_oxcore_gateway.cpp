// oxcore's gateway through the loader: every malformed input ends the call with
// an identified error before anything is allocated; well-formed edge shapes are
// accepted; outputs follow the number the caller asks for.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include "host/loader.h"
#include "tests/support/call.h"

namespace {

// A valid call: one symmetric block of order 2 (one added term), one skew block
// of order 3 (one pair term), one 2 x 1 rectangular block (one pair term) and one
// scalar variable (one added column), d = 3, A0 = 10 I. Besides the plain
// shapes it has some that the gateway accepts: an entry past the layout's
// length, scalar columns of stride 5 > d, and inputs without rows that are
// 0 x 0 (3 and 17), 0 x d (4) and 4 x 0 (5).
struct Call {
    // Owns the arrays of the call; args() only lends pointers to them, so this object has to live
    // until the module has returned.
    oxtest::Call c;
    Call() {
        oxtest::Rng rng(12);
        oxtest::CoreProblem pb = oxtest::randomProblem({3, {{2, 1, 0, 0}}, {{3, 1}}, {{2, 1, 1}}, {{1, 0}}}, rng);
        for (int i = 0; i < 3; ++i) pb.A0(i, i) = 10.0;
        oxtest::CoreForm form;
        // The four counts, one symmetric order, one skew order and two rectangle sizes need 4 + 1
        // + 1 + 2 = 8 entries, so this tail makes a ninth.
        form.layoutTail = {0};
        form.columnStrideExtra = 2;
        // Both control entries are 0: the first leaves grad and hess available (1 would stop after
        // two outputs), the second leaves the cross blocks out.
        c = oxtest::coreCall(pb, 0, 0, form);
        set(3, makeMatrix(0, 0));
        set(5, makeMatrix(4, 0));
        set(17, makeMatrix(0, 0));
    }
    // The first n of the 23 inputs. The pointers are copied at the time of the call, so args() is
    // taken after the last set(), or it would still hold the replaced array.
    std::vector<const mxArray*> args(size_t n = 23) const {
        return std::vector<const mxArray*>(c.list.begin(), c.list.begin() + static_cast<long>(n));
    }
    void set(int k, ArrayPtr a) { c.set(static_cast<size_t>(k), std::move(a)); }
    // Overwrites one element in place; i is zero-based in column-major order and is not checked,
    // and the input must be a real double array for mxGetPr to reach its data.
    void entry(int k, size_t i, double v) { mxGetPr(c.owned[k].get())[i] = v; }
};

// Loaded at the first use and kept in a function-local static, so the tests of this file share one
// loaded module.
const Module& oxcore() {
    static Module m(modulePath("oxcore"));
    return m;
}

// The elements start at zero. Only numeric classes can be made this way, which is why the char,
// logical, cell and struct cases use their own creators.
ArrayPtr ofClass(mxClassID c, size_t r, size_t n) { return ArrayPtr(mxCreateNumericMatrix(r, n, c, mxREAL)); }

}  // namespace

TEST(OxcoreGateway, ValidCallSucceedsWithoutLeaks) {
    Call c;
    CallResult r = oxcore().call(c.args(), 4);
    ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
    ASSERT_EQ(r.outputs.size(), 4u);
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 3u);
    // Compared exactly, not within a tolerance: the second output has to be the single number 1.
    EXPECT_EQ(ox::values(r.outputs[1].get()), std::vector<double>{1.0});
    // N = 9: 3 packed entries for the symmetric order 2, 3 for the skew order 3, 2 for the 2 x 1
    // rectangle and 1 scalar.
    EXPECT_EQ(mxGetM(r.outputs[2].get()), 9u);
    EXPECT_EQ(mxGetN(r.outputs[3].get()), 9u);
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_FALSE(r.slotOverrun);
    EXPECT_FALSE(r.inputsModified);
}

TEST(OxcoreGateway, MalformedInputsEndWithIdentifiedErrors) {
    // Static, so that the lambdas below can use the two values without capturing them.
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    static const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(Call&)> change;
        const char* id;
        int named;  // the input the text names (the one changed), or -1 for none
    };
    // Each case changes one input of an otherwise valid call, so the identifier can be traced to
    // that change. The limits are met closely: 2147483648 is one past the largest int, and order
    // 70000 fits an int while its packed length 70000 * 70001 / 2 = 2450035000 does not. The huge
    // term count is itself an allowed int, so the refusal expected is tooLarge, with no input
    // named.
    const std::vector<Case> cases = {
        {"complex factor", [](Call& c) { c.set(2, ArrayPtr(mxCreateDoubleMatrix(2, 3, mxCOMPLEX))); }, "oxcore:complex",
         2},
        {"sparse values", [](Call& c) { c.set(6, ArrayPtr(mxCreateSparse(3, 1, 3, mxREAL))); }, "oxcore:sparse", 6},
        {"int32 constTerm", [](Call& c) { c.set(21, ofClass(mxINT32_CLASS, 3, 3)); }, "oxcore:notDouble", 21},
        {"single factor", [](Call& c) { c.set(8, ofClass(mxSINGLE_CLASS, 3, 3)); }, "oxcore:notDouble", 8},
        {"char counts", [](Call& c) { c.set(7, ArrayPtr(mxCreateString("a"))); }, "oxcore:notDouble", 7},
        {"logical counts", [](Call& c) { c.set(11, ArrayPtr(mxCreateLogicalMatrix(1, 1))); }, "oxcore:notDouble", 11},
        {"cell control", [](Call& c) { c.set(22, ArrayPtr(mxCreateCellMatrix(1, 2))); }, "oxcore:notDouble", 22},
        {"struct layout", [](Call& c) { c.set(0, ArrayPtr(mxCreateStructMatrix(1, 1, 0, nullptr))); },
         "oxcore:notDouble", 0},
        {"layout of 3 entries",
         [](Call& c) {
             // Three entries cannot even hold the four leading counts.
             c.set(0, makeMatrix(1, 3, {0, 0, 0}));
         },
         "oxcore:layoutShort", 0},
        {"layout short for its counts",
         [](Call& c) {
             // Counts of one each ask for 8 entries; with 7 the column size of the rectangle is
             // missing.
             c.set(0, makeMatrix(1, 7, {1, 1, 1, 1, 2, 3, 2}));
         },
         "oxcore:layoutShort", 0},
        {"NaN count", [](Call& c) { c.entry(0, 1, nan); }, "oxcore:badCount", 0},
        {"negative order", [](Call& c) { c.entry(0, 4, -2); }, "oxcore:badCount", 0},
        {"count past 2^31-1", [](Call& c) { c.entry(0, 3, 2147483648.0); }, "oxcore:badCount", 0},
        {"infinite rect size", [](Call& c) { c.entry(0, 7, inf); }, "oxcore:badCount", 0},
        {"packed length past 2^31-1", [](Call& c) { c.entry(0, 4, 70000); }, "oxcore:tooLarge", 0},
        {"symCounts short",
         [](Call& c) {
             // A symmetric block takes three counts (added, subtracted, paired), so two are short
             // for the one block.
             c.set(1, makeMatrix(1, 2, {1, 0}));
         },
         "oxcore:badSize", 1},
        {"symCounts NaN", [](Call& c) { c.entry(1, 2, nan); }, "oxcore:badCount", 1},
        {"skewCounts negative", [](Call& c) { c.entry(7, 0, -1); }, "oxcore:badCount", 7},
        {"scalarCounts short", [](Call& c) { c.set(15, makeScalar(1)); }, "oxcore:badSize", 15},
        {"huge term count", [](Call& c) { c.entry(1, 0, 2147483647.0); }, "oxcore:tooLarge", -1},
        {"factor rows short", [](Call& c) { c.set(2, makeMatrix(1, 3)); }, "oxcore:badSize", 2},
        {"factor rows where none are due", [](Call& c) { c.set(3, makeMatrix(2, 3)); }, "oxcore:badSize", 3},
        {"factor columns not d", [](Call& c) { c.set(9, makeMatrix(3, 2)); }, "oxcore:badSize", 9},
        {"right factor rows differ", [](Call& c) { c.set(13, makeMatrix(2, 3)); }, "oxcore:badSize", 13},
        {"symValues short", [](Call& c) { c.set(6, makeMatrix(2, 1)); }, "oxcore:badSize", 6},
        {"skewValues long", [](Call& c) { c.set(10, makeMatrix(4, 1)); }, "oxcore:badSize", 10},
        {"rectValues short", [](Call& c) { c.set(14, makeMatrix(1, 1)); }, "oxcore:badSize", 14},
        {"scalarValues missing", [](Call& c) { c.set(18, makeMatrix(0, 0)); }, "oxcore:badSize", 18},
        {"scalar columns count", [](Call& c) { c.set(16, makeMatrix(5, 2)); }, "oxcore:badSize", 16},
        {"scalar column rows below d", [](Call& c) { c.set(16, makeMatrix(2, 1)); }, "oxcore:badSize", 16},
        {"constTerm not square", [](Call& c) { c.set(21, makeMatrix(3, 2)); }, "oxcore:badSize", 21},
        {"control of one entry", [](Call& c) { c.set(22, makeScalar(0)); }, "oxcore:badSize", 22},
        {"control NaN", [](Call& c) { c.entry(22, 0, nan); }, "oxcore:badCount", 22},
        {"scalarColumns wrong shape", [](Call& c) { c.set(19, makeMatrix(1, 3)); }, "oxcore:badSize", 19},
        {"scalarColumnsT wrong shape", [](Call& c) { c.set(20, makeMatrix(3, 1)); }, "oxcore:badSize", 20},
        {"scalarColumns complex", [](Call& c) { c.set(19, ArrayPtr(mxCreateDoubleMatrix(3, 1, mxCOMPLEX))); },
         "oxcore:complex", 19},
    };
    for (const Case& k : cases) {
        // A fresh call for each case, so that no change carries over into the next one.
        Call c;
        k.change(c);
        // Four outputs with control[0] = 0 ask for the derivatives. With fewer outputs inputs 19
        // and 20 would be ignored, and their cases would not fail.
        CallResult r = oxcore().call(c.args(), 4);
        EXPECT_TRUE(r.failed) << k.what;
        EXPECT_EQ(r.errorId, k.id) << k.what << ": " << r.errorText;
        // The text counts inputs from 0, with the same numbers as set() and entry().
        const std::string prefix =
            k.named < 0 ? std::string("oxcore: ") : "oxcore: input " + std::to_string(k.named) + " (";
        // rfind from position 0 can match only at the very start, so this tests for a prefix; the
        // rest of the text is left free.
        EXPECT_EQ(r.errorText.rfind(prefix, 0), 0u) << k.what << ": " << r.errorText;
        EXPECT_EQ(r.allocations, 0) << k.what << ": checks run before the first allocation";
        EXPECT_FALSE(r.inputsModified) << k.what;
    }
}

TEST(OxcoreGateway, InputCountTextIsExactAndOutputsAreBounded) {
    Call c;
    // Leaves out the last input, the control vector.
    CallResult r = oxcore().call(c.args(22), 2);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.errorId, "oxcore:nargin");
    EXPECT_EQ(r.errorText, "Expecting 23 input arguments.");
    EXPECT_EQ(r.allocations, 0);

    // One more than the four outputs that oxcore has; the inputs are valid here, so only the
    // output count can be refused.
    r = oxcore().call(c.args(), 5);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.errorId, "oxcore:nargout");
}

TEST(OxcoreGateway, InputsThatOnlyTheDerivativesReadAreIgnoredForAAlone) {
    Call c;
    // With control[0] = 1 and two outputs asked for, no derivative is due. Inputs 19 and 20 then
    // hold a string and a 7 x 7 matrix, which a call for derivatives would have to refuse.
    c.entry(22, 0, 1);
    c.set(19, ArrayPtr(mxCreateString("unused")));
    c.set(20, makeMatrix(7, 7));
    CallResult r = oxcore().call(c.args(), 2);
    ASSERT_FALSE(r.failed) << r.errorText;
    EXPECT_EQ(r.outputs.size(), 2u);
}

TEST(OxcoreGateway, HandsBackOnlyTheOutputsAskedFor) {
    struct Case {
        int nlhs;
        double control0;
        size_t made;  // outputs set in the caller's slots
    };
    // The expected number is max(nlhs, 1), limited to 2 when control[0] is 1. So nlhs = 0 still
    // fills one slot, and nlhs = 4 with control 1 fills two and leaves the others empty.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {1, 1, 1}, {2, 1, 2}, {4, 1, 2}};
    for (const Case& k : cases) {
        Call c;
        c.entry(22, 0, k.control0);
        CallResult r = oxcore().call(c.args(), k.nlhs);
        ASSERT_FALSE(r.failed) << r.errorText;
        size_t set = 0;
        // Slots can stay null, so the size of the list does not tell how many outputs were made.
        for (const ArrayPtr& a : r.outputs) set += a != nullptr;
        EXPECT_EQ(set, k.made) << "nlhs " << k.nlhs << " control " << k.control0;
        EXPECT_EQ(r.leakedArrays, 0) << "nlhs " << k.nlhs;
        EXPECT_EQ(r.unfreedScratch, 0) << "nlhs " << k.nlhs;
        EXPECT_FALSE(r.slotOverrun);
    }
}

TEST(OxcoreGateway, EmptyConstraintMatrixWithTermsGivesZeroDerivatives) {
    // d = 0: every factor has no columns, whatever rows it is given, and A is
    // empty, so -log det A is constant and its derivatives are 0.
    Call c;
    // The factor inputs: 2 to 5 belong to the symmetric terms, 8 and 9 to the skew pair, 12 and 13
    // to the rectangular pair.
    const int rowsOf[] = {2, 3, 4, 5, 8, 9, 12, 13};
    // Rows are order times terms: 2 * 1 for the added symmetric term, 3 * 1 on both sides of the
    // skew pair, 2 * 1 and 1 * 1 for the two sides of the rectangle.
    const size_t given[] = {2, 0, 0, 0, 3, 3, 2, 1};  // the rows the counts prescribe, or none
    for (int i = 0; i < 8; ++i) c.set(rowsOf[i], makeMatrix(given[i], 0));
    // The one scalar column stays, with no rows; inputs 19 and 20 repeat its shape as d x 1 and 1
    // x d, because the derivatives are asked for and both are checked.
    c.set(16, makeMatrix(0, 1));
    c.set(19, makeMatrix(0, 1));
    c.set(20, makeMatrix(1, 0));
    c.set(21, makeMatrix(0, 0));
    CallResult r = oxcore().call(c.args(), 4);
    ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
    // The counts and the layout are unchanged, so N is still 9 and the Hessian has 9 * 9 = 81
    // entries, all exactly zero.
    EXPECT_EQ(ox::values(r.outputs[2].get()), std::vector<double>(9, 0.0));
    EXPECT_EQ(ox::values(r.outputs[3].get()), std::vector<double>(81, 0.0));
    EXPECT_EQ(r.leakedArrays, 0);
}
