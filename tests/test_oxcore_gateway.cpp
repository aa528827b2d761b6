// oxcore's gateway through the loader: every malformed input ends the call with
// an identified error before anything is allocated; well-formed edge shapes are
// accepted; outputs follow the number the caller asks for.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "loader.h"
#include "matrix.h"

namespace {

// A valid call: one symmetric block of order 2 (one added term), one skew block
// of order 3 (one pair term), one 2 x 1 rectangular block (one pair term) and one
// scalar variable (one added column), d = 3.
struct Call {
    std::vector<ArrayPtr> in;
    Call() {
        const int d = 3;
        auto m = [](size_t r, size_t c, double seed) {
            std::vector<double> v(r * c);
            for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(seed + 1.7 * double(i));
            return makeMatrix(r, c, v);
        };
        in.push_back(makeMatrix(1, 9, {1, 1, 1, 1, 2, 3, 2, 1, 0}));  // layout (one entry past its length)
        in.push_back(makeMatrix(1, 3, {1, 0, 0}));                    // symCounts
        in.push_back(m(2, d, 0.1));                                   // symPlusFactors
        in.push_back(makeMatrix(0, 0));                               // symMinusFactors
        in.push_back(makeMatrix(0, d));                               // symPairLeft
        in.push_back(makeMatrix(4, 0));                               // symPairRight
        in.push_back(m(3, 1, 0.2));                                   // symValues
        in.push_back(makeScalar(1));                                  // skewCounts
        in.push_back(m(3, d, 0.3));                                   // skewPairLeft
        in.push_back(m(3, d, 0.4));                                   // skewPairRight
        in.push_back(m(3, 1, 0.5));                                   // skewValues
        in.push_back(makeScalar(1));                                  // rectCounts
        in.push_back(m(2, d, 0.6));                                   // rectPairLeft
        in.push_back(m(1, d, 0.7));                                   // rectPairRight
        in.push_back(m(2, 1, 0.8));                                   // rectValues
        in.push_back(makeMatrix(1, 2, {1, 0}));                       // scalarCounts
        in.push_back(m(5, 1, 0.9));                                   // scalarPlusColumns, stride 5 > d
        in.push_back(makeMatrix(0, 0));                               // scalarMinusColumns
        in.push_back(makeScalar(0.5));                                // scalarValues
        std::vector<double> u = values(in[16].get());
        in.push_back(makeMatrix(d, 1, {u[0], u[1], u[2]}));           // scalarColumns
        in.push_back(makeMatrix(1, d, {u[0], u[1], u[2]}));           // scalarColumnsT
        std::vector<double> a0(d * d, 0.0);
        for (int i = 0; i < d; ++i) a0[i + i * d] = 10.0;
        in.push_back(makeMatrix(d, d, a0));                           // constTerm
        in.push_back(makeMatrix(1, 2, {0, 0}));                       // control
    }
    std::vector<const mxArray*> args(size_t n = 23) const {
        std::vector<const mxArray*> a;
        for (size_t i = 0; i < n && i < in.size(); ++i) a.push_back(in[i].get());
        return a;
    }
    void set(int k, ArrayPtr a) { in[k] = std::move(a); }
    void entry(int k, size_t i, double v) { mxGetPr(in[k].get())[i] = v; }
};

const Module& oxcore() {
    static Module m(modulePath("oxcore"));
    return m;
}

ArrayPtr ofClass(mxClassID c, size_t r, size_t n) { return ArrayPtr(mxCreateNumericMatrix(r, n, c, mxREAL)); }

}  // namespace

TEST(OxcoreGateway, ValidCallSucceedsWithoutLeaks) {
    Call c;
    CallResult r = oxcore().call(c.args(), 4);
    ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
    ASSERT_EQ(r.outputs.size(), 4u);
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 3u);
    EXPECT_EQ(values(r.outputs[1].get()), std::vector<double>{1.0});
    EXPECT_EQ(mxGetM(r.outputs[2].get()), 9u);
    EXPECT_EQ(mxGetN(r.outputs[3].get()), 9u);
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_FALSE(r.slotOverrun);
    EXPECT_FALSE(r.inputsModified);
}

TEST(OxcoreGateway, MalformedInputsEndWithIdentifiedErrors) {
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    static const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(Call&)> change;
        const char* id;
    };
    const std::vector<Case> cases = {
        {"complex factor", [](Call& c) { c.set(2, ArrayPtr(mxCreateDoubleMatrix(2, 3, mxCOMPLEX))); }, "oxcore:complex"},
        {"sparse values", [](Call& c) { c.set(6, ArrayPtr(mxCreateSparse(3, 1, 3, mxREAL))); }, "oxcore:sparse"},
        {"int32 constTerm", [](Call& c) { c.set(21, ofClass(mxINT32_CLASS, 3, 3)); }, "oxcore:notDouble"},
        {"single factor", [](Call& c) { c.set(8, ofClass(mxSINGLE_CLASS, 3, 3)); }, "oxcore:notDouble"},
        {"char counts", [](Call& c) { c.set(7, ArrayPtr(mxCreateString("a"))); }, "oxcore:notDouble"},
        {"logical counts", [](Call& c) { c.set(11, ArrayPtr(mxCreateLogicalMatrix(1, 1))); }, "oxcore:notDouble"},
        {"cell control", [](Call& c) { c.set(22, ArrayPtr(mxCreateCellMatrix(1, 2))); }, "oxcore:notDouble"},
        {"struct layout", [](Call& c) { c.set(0, ArrayPtr(mxCreateStructMatrix(1, 1, 0, nullptr))); },
         "oxcore:notDouble"},
        {"layout of 3 entries", [](Call& c) { c.set(0, makeMatrix(1, 3, {0, 0, 0})); }, "oxcore:layoutShort"},
        {"layout short for its counts", [](Call& c) { c.set(0, makeMatrix(1, 7, {1, 1, 1, 1, 2, 3, 2})); },
         "oxcore:layoutShort"},
        {"NaN count", [](Call& c) { c.entry(0, 1, nan); }, "oxcore:badCount"},
        {"negative order", [](Call& c) { c.entry(0, 4, -2); }, "oxcore:badCount"},
        {"count past 2^31-1", [](Call& c) { c.entry(0, 3, 2147483648.0); }, "oxcore:badCount"},
        {"infinite rect size", [](Call& c) { c.entry(0, 7, inf); }, "oxcore:badCount"},
        {"packed length past 2^31-1", [](Call& c) { c.entry(0, 4, 70000); }, "oxcore:tooLarge"},
        {"symCounts short", [](Call& c) { c.set(1, makeMatrix(1, 2, {1, 0})); }, "oxcore:badSize"},
        {"symCounts NaN", [](Call& c) { c.entry(1, 2, nan); }, "oxcore:badCount"},
        {"skewCounts negative", [](Call& c) { c.entry(7, 0, -1); }, "oxcore:badCount"},
        {"scalarCounts short", [](Call& c) { c.set(15, makeScalar(1)); }, "oxcore:badSize"},
        {"huge term count", [](Call& c) { c.entry(1, 0, 2147483647.0); }, "oxcore:tooLarge"},
        {"factor rows short", [](Call& c) { c.set(2, makeMatrix(1, 3)); }, "oxcore:badSize"},
        {"factor rows where none are due", [](Call& c) { c.set(3, makeMatrix(2, 3)); }, "oxcore:badSize"},
        {"factor columns not d", [](Call& c) { c.set(9, makeMatrix(3, 2)); }, "oxcore:badSize"},
        {"right factor rows differ", [](Call& c) { c.set(13, makeMatrix(2, 3)); }, "oxcore:badSize"},
        {"symValues short", [](Call& c) { c.set(6, makeMatrix(2, 1)); }, "oxcore:badSize"},
        {"skewValues long", [](Call& c) { c.set(10, makeMatrix(4, 1)); }, "oxcore:badSize"},
        {"rectValues short", [](Call& c) { c.set(14, makeMatrix(1, 1)); }, "oxcore:badSize"},
        {"scalarValues missing", [](Call& c) { c.set(18, makeMatrix(0, 0)); }, "oxcore:badSize"},
        {"scalar columns count", [](Call& c) { c.set(16, makeMatrix(5, 2)); }, "oxcore:badSize"},
        {"scalar column rows below d", [](Call& c) { c.set(16, makeMatrix(2, 1)); }, "oxcore:badSize"},
        {"constTerm not square", [](Call& c) { c.set(21, makeMatrix(3, 2)); }, "oxcore:badSize"},
        {"control of one entry", [](Call& c) { c.set(22, makeScalar(0)); }, "oxcore:badSize"},
        {"control NaN", [](Call& c) { c.entry(22, 0, nan); }, "oxcore:badCount"},
        {"scalarColumns wrong shape", [](Call& c) { c.set(19, makeMatrix(1, 3)); }, "oxcore:badSize"},
        {"scalarColumnsT wrong shape", [](Call& c) { c.set(20, makeMatrix(3, 1)); }, "oxcore:badSize"},
        {"scalarColumns complex", [](Call& c) { c.set(19, ArrayPtr(mxCreateDoubleMatrix(3, 1, mxCOMPLEX))); },
         "oxcore:complex"},
    };
    for (const Case& k : cases) {
        Call c;
        k.change(c);
        CallResult r = oxcore().call(c.args(), 4);
        EXPECT_TRUE(r.failed) << k.what;
        EXPECT_EQ(r.errorId, k.id) << k.what << ": " << r.errorText;
        EXPECT_EQ(r.errorText.rfind("oxcore: input ", 0) == 0 || r.errorText.rfind("oxcore: ", 0) == 0, true)
            << k.what << ": " << r.errorText;
        EXPECT_TRUE(r.outputs.empty()) << k.what;
        EXPECT_EQ(r.allocations, 0) << k.what << ": checks run before the first allocation";
        EXPECT_FALSE(r.inputsModified) << k.what;
    }
}

TEST(OxcoreGateway, InputCountTextIsExactAndOutputsAreBounded) {
    Call c;
    CallResult r = oxcore().call(c.args(22), 2);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.errorId, "oxcore:nargin");
    EXPECT_EQ(r.errorText, "Expecting 23 input arguments.");
    EXPECT_EQ(r.allocations, 0);

    r = oxcore().call(c.args(), 5);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.errorId, "oxcore:nargout");
}

TEST(OxcoreGateway, InputsThatOnlyTheSecondPhaseReadsAreIgnoredForAAlone) {
    Call c;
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
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {1, 1, 1}, {2, 1, 2}, {4, 1, 2}};
    for (const Case& k : cases) {
        Call c;
        c.entry(22, 0, k.control0);
        CallResult r = oxcore().call(c.args(), k.nlhs);
        ASSERT_FALSE(r.failed) << r.errorText;
        size_t set = 0;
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
    const int rowsOf[] = {2, 3, 4, 5, 8, 9, 12, 13};
    const size_t given[] = {2, 0, 0, 0, 3, 3, 2, 1};  // the rows the counts prescribe, or none
    for (int i = 0; i < 8; ++i) c.set(rowsOf[i], makeMatrix(given[i], 0));
    c.set(16, makeMatrix(0, 1));
    c.set(19, makeMatrix(0, 1));
    c.set(20, makeMatrix(1, 0));
    c.set(21, makeMatrix(0, 0));
    CallResult r = oxcore().call(c.args(), 4);
    ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 0u);
    EXPECT_EQ(values(r.outputs[2].get()), std::vector<double>(9, 0.0));
    EXPECT_EQ(values(r.outputs[3].get()), std::vector<double>(81, 0.0));
    EXPECT_EQ(r.leakedArrays, 0);
}
