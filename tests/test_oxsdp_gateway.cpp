// The module oxsdp through the substitute host: a small problem solved with
// every output of ox_sdp, its arrays in the other forms that callers hand in
// (dense At and G, struct-array lmi, integer layout) read alike, the
// refusals of problem structs and options that do not fit with their
// identifiers, nothing left behind, and the host's own error when an
// allocation fails at any point of the call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/loader.h"

namespace {

// One loaded module serves all tests of this file, including the call after call of the allocation
// test.
const Module& oxsdp() {
    static Module m(modulePath("oxsdp"));
    return m;
}

// Sets (or adds) field `name` of s to v.
void setField(mxArray* s, const char* name, ArrayPtr v) {
    // mxGetFieldNumber gives -1 for a name that the struct does not have; mxAddField then returns
    // the number of the new field.
    int k = mxGetFieldNumber(s, name);
    if (k < 0) k = mxAddField(s, name);
    // mxSetFieldByNumber does not free the value it replaces, so the old one is destroyed first;
    // afterwards no pointer into it may be used.
    mxDestroyArray(mxGetFieldByNumber(s, 0, k));
    // release() hands the array to the struct, which destroys it together with its other fields;
    // keeping it in v as well would free it twice.
    mxSetFieldByNumber(s, 0, k, v.release());
}

// A 1 x 1 struct, field by field: Fields().add("a", ...).add("b", ...).done().
struct Fields {
    // Starts without fields; setField adds each one as it is named.
    ArrayPtr s{mxCreateStructMatrix(1, 1, 0, nullptr)};
    // Callable only on a temporary and returning that same temporary, so a chain has to end in
    // done() within one expression; done() moves the finished struct out.
    Fields&& add(const char* name, ArrayPtr v) && {
        setField(s.get(), name, std::move(v));
        return std::move(*this);
    }
    ArrayPtr done() && { return std::move(s); }
};

// Takes the items over: each release() passes one array to the cell, which then owns it.
ArrayPtr makeCell(std::vector<ArrayPtr> items) {
    ArrayPtr c(mxCreateCellMatrix(1, items.size()));
    for (size_t k = 0; k < items.size(); ++k) mxSetCell(c.get(), k, items[k].release());
    return c;
}

void removeField(mxArray* s, const char* name) { mxRemoveField(s, mxGetFieldNumber(s, name)); }

// Turns a column-major dense array into the host's compressed column form. The 9 x 1 column of the
// identity, for instance, has its ones at 0, 4 and 8 and becomes ir = {0, 4, 8} and jc = {0, 3}.
ArrayPtr sparseOf(size_t m, size_t n, const std::vector<double>& dense) {
    // The nonzeros are counted first because the storage for ir and pr is fixed when the sparse
    // array is created.
    size_t nz = 0;
    for (double v : dense) nz += v != 0;
    ArrayPtr a(mxCreateSparse(m, n, nz, mxREAL));
    mwIndex* jc = mxGetJc(a.get());
    mwIndex* ir = mxGetIr(a.get());
    double* pr = mxGetPr(a.get());
    size_t at = 0;
    for (size_t j = 0; j < n; ++j) {
        // jc[j] is the position of the first entry of column j; an empty column gets the same
        // value as the column after it.
        jc[j] = at;
        // Going down the rows keeps the row indices ascending within each column, as the sparse
        // format requires.
        for (size_t i = 0; i < m; ++i)
            if (dense[i + j * m] != 0) {
                ir[at] = i;
                pr[at++] = dense[i + j * m];
            }
    }
    // The closing entry is the total number of nonzeros, which also ends the last column.
    jc[n] = at;
    return a;
}

// Symmetric, so row-major and column-major reading give the same matrix.
const double kM[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
double lambdaMax() {  // of kM: 3 + sqrt(3)
    // With s = lambda - 3 the characteristic polynomial is 3 s - s^3, so the eigenvalues are 3 -
    // sqrt(3), 3 and 3 + sqrt(3), the largest about 4.732.
    return 3 + std::sqrt(3.0);
}

// The block of min t s.t. t I - M >= 0 in the builder's factor form: one
// scalar variable, its coefficient I as three added columns e_i.
ArrayPtr eigenBlock() {
    std::vector<double> A0(9), I(9, 0.0);
    // The constant term is -M, so the block reads t I - M. It is positive semidefinite exactly
    // when t is at least the largest eigenvalue of M, which makes lambdaMax() the known optimum.
    for (int k = 0; k < 9; ++k) A0[k] = -kM[k];
    // Column i is e_i, and the sum of e_i e_i' over the three added columns is I.
    for (int i = 0; i < 3; ++i) I[i + 3 * i] = 1;
    return Fields()
        .add("constTerm", makeMatrix(3, 3, A0))
        .add("scalarCounts", makeMatrix(1, 2, {3, 0}))
        .add("scalarPlusColumns", makeMatrix(3, 3, I))
        .add("scalarMinusColumns", makeMatrix(3, 0))
        .done();
}

// The same problem, t also bounded below by the LP row t - 1 >= 0.
ArrayPtr eigenProblem() {
    // ArrayPtr can only be moved, so the list is filled with push_back instead of an initializer
    // list. In the problem below, layout {0, 0, 0, 1} declares no blocks and one scalar, so x has
    // one entry; G = 1 and h = -1 give the row t - 1 >= 0.
    std::vector<ArrayPtr> blocks;
    blocks.push_back(eigenBlock());
    return Fields()
        .add("layout", makeMatrix(1, 4, {0, 0, 0, 1}))
        .add("c", makeScalar(1))
        .add("lmi", makeCell(std::move(blocks)))
        .add("lp", Fields().add("G", sparseOf(1, 1, {1})).add("h", makeScalar(-1)).done())
        .done();
}

// A borrowed pointer into prob, valid only while lmi is still the cell built by eigenProblem and
// its block has not been replaced.
mxArray* lmiBlock(mxArray* prob) { return mxGetCell(mxGetField(prob, 0, "lmi"), 0); }

// A new logical array holds false, so this switches the printing off.
ArrayPtr quiet() { return Fields().add("verbose", ArrayPtr(mxCreateLogicalMatrix(1, 1))).done(); }

void expectClean(const CallResult& r) {
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_EQ(r.unfreedScratch, 0);
    EXPECT_FALSE(r.slotOverrun);
    EXPECT_FALSE(r.inputsModified);
}

// mxGetString returns 0 only if the whole string fitted. A null pointer, such as a missing field,
// also gives the placeholder, so a comparison fails with a readable text instead of a crash.
std::string text(const mxArray* a) {
    char buf[256];
    return a && mxGetString(a, buf, sizeof buf) == 0 ? std::string(buf) : std::string("<not a string>");
}

}  // namespace

TEST(OxsdpGateway, SolvesWithEveryInfoField) {
    ArrayPtr prob = eigenProblem(), opts = quiet();
    CallResult r = oxsdp().call({prob.get(), opts.get()}, 2);
    ASSERT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
    expectClean(r);
    ASSERT_EQ(r.outputs.size(), 2u);
    const mxArray* x = r.outputs[0].get();
    ASSERT_EQ(mxGetM(x), 1u);
    EXPECT_NEAR(mxGetPr(x)[0], lambdaMax(), 1e-7);

    const mxArray* info = r.outputs[1].get();
    ASSERT_EQ(mxGetClassID(info), mxSTRUCT_CLASS);
    // The order counts as well as the names, because the fields are compared by number.
    const char* names[] = {"status",     "reason", "primal", "dual", "gap", "relgap", "pres",   "dres",
                           "iterations", "time",   "Z",      "y",    "zlo", "zup",    "history"};
    // Stops the test on a mismatch, since the loop below reads 15 fields by number.
    ASSERT_EQ(mxGetNumberOfFields(info), 15);
    for (int k = 0; k < 15; ++k) EXPECT_STREQ(mxGetFieldNameByNumber(info, k), names[k]);
    EXPECT_EQ(text(mxGetField(info, 0, "status")), "solved");
    EXPECT_NEAR(mxGetPr(mxGetField(info, 0, "primal"))[0], lambdaMax(), 1e-7);
    const mxArray* Z = mxGetField(info, 0, "Z");
    ASSERT_EQ(mxGetClassID(Z), mxCELL_CLASS);
    // One cell for the single LMI block, then one for the LP rows.
    ASSERT_EQ(mxGetNumberOfElements(Z), 2u);
    EXPECT_EQ(mxGetM(mxGetCell(Z, 0)), 3u);
    EXPECT_EQ(mxGetN(mxGetCell(Z, 0)), 3u);
    EXPECT_EQ(mxGetM(mxGetCell(Z, 1)), 1u);  // the LP row's dual
    // The dual: <I, Z> + z = c = 1; the LP row is inactive (t = 4.73 > 1).
    const double* Z1 = mxGetPr(mxGetCell(Z, 0));
    // Entries 0, 4 and 8 are the diagonal of the 3 x 3 dual, and their sum is <I, Z>. The inactive
    // row has a multiplier near 0, so nearly the whole 1 comes from the trace.
    EXPECT_NEAR(Z1[0] + Z1[4] + Z1[8] + mxGetPr(mxGetCell(Z, 1))[0], 1.0, 1e-7);
    // There are no equality rows, so y is empty; zlo has one entry for the variable even though
    // the problem sets no bounds.
    EXPECT_EQ(mxGetM(mxGetField(info, 0, "y")), 0u);
    EXPECT_EQ(mxGetM(mxGetField(info, 0, "zlo")), 1u);
    const double iterations = mxGetPr(mxGetField(info, 0, "iterations"))[0];
    const mxArray* history = mxGetField(info, 0, "history");
    // The extra row is the one numbered 0, so the counter in the first column runs from 0 to
    // iterations.
    EXPECT_EQ(static_cast<double>(mxGetM(history)), iterations + 1);
    ASSERT_EQ(mxGetN(history), 12u);
    // One row per iteration: column 1 counts them, column 2 is the primal value.
    const size_t rows = mxGetM(history);
    for (size_t i = 0; i < rows; ++i) EXPECT_EQ(mxGetPr(history)[i], static_cast<double>(i));
    // Column-major: the second column starts at rows, so its last entry is at rows + rows - 1,
    // which is 19 for 10 rows. It has to agree with the primal value reported.
    EXPECT_NEAR(mxGetPr(history)[rows + rows - 1], mxGetPr(mxGetField(info, 0, "primal"))[0], 1e-12);
}

TEST(OxsdpGateway, VerboseLinesGoToTheConsole) {
    // Here verbose is a double, while quiet() gives it as a logical; both types have to be
    // accepted.
    ArrayPtr prob = eigenProblem(), opts = Fields().add("verbose", makeScalar(1)).done();
    CallResult r = oxsdp().call({prob.get(), opts.get()}, 2);
    ASSERT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
    const double iterations = mxGetPr(mxGetField(r.outputs[1].get(), 0, "iterations"))[0];
    size_t lines = 0;
    for (char ch : r.console) lines += ch == '\n';
    // A lower bound, one line for each row of the history, so that further lines may be printed.
    EXPECT_GE(static_cast<double>(lines), iterations + 1) << r.console;
    ArrayPtr silent = quiet();
    EXPECT_TRUE(oxsdp().call({prob.get(), silent.get()}, 2).console.empty());
}

TEST(OxsdpGateway, AsManyOutputsAsAskedFor) {
    ArrayPtr prob = eigenProblem();
    for (int nlhs : {0, 1}) {
        // The options are left out altogether, and zero requested outputs still have to yield x,
        // as for one.
        CallResult r = oxsdp().call({prob.get()}, nlhs);
        ASSERT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
        expectClean(r);
        ASSERT_EQ(r.outputs.size(), 1u);
        EXPECT_NEAR(mxGetPr(r.outputs[0].get())[0], lambdaMax(), 1e-7);
    }
}

// Forms that callers hand in for the same problem give the same solution.
TEST(OxsdpGateway, OtherFormsOfTheSameProblem) {
    std::vector<std::pair<const char*, std::function<void(mxArray*)>>> forms = {
        {"dense lp.G", [](mxArray* p) { setField(mxGetField(p, 0, "lp"), "G", makeScalar(1)); }},
        {"int32 layout",
         [](mxArray* p) {
             ArrayPtr l(mxCreateNumericMatrix(1, 4, mxINT32_CLASS, mxREAL));
             // The new integer array is filled with zeros, so setting the last entry gives {0, 0,
             // 0, 1} again.
             static_cast<int32_t*>(mxGetData(l.get()))[3] = 1;
             setField(p, "layout", std::move(l));
         }},
        {"sparse At",
         [](mxArray* p) {
             std::vector<double> I(9, 0.0);
             for (int i = 0; i < 3; ++i) I[i + 3 * i] = 1;
             // At has one row for each of the 3 * 3 entries of the block and one column for the
             // variable. The factor fields remain in place, and the result shows that the two are
             // not summed: 2 t I - M would have its optimum at half the value, about 2.37.
             setField(lmiBlock(p), "At", sparseOf(9, 1, I));
         }},
        {"dense At",
         [](mxArray* p) {
             std::vector<double> I(9, 0.0);
             for (int i = 0; i < 3; ++i) I[i + 3 * i] = 1;
             // The same column with its six zeros stored explicitly.
             setField(lmiBlock(p), "At", makeMatrix(9, 1, I));
         }},
        {"struct-array lmi", [](mxArray* p) { setField(p, "lmi", eigenBlock()); }},
        {"sparse constTerm",
         [](mxArray* p) {
             std::vector<double> A0(9);
             for (int k = 0; k < 9; ++k) A0[k] = -kM[k];
             // M has two zeros, so seven entries are stored; their negation to -0.0 does not
             // matter, because -0.0 != 0 is false.
             setField(lmiBlock(p), "constTerm", sparseOf(3, 3, A0));
         }},
        {"empty lo and up",
         [](mxArray* p) {
             // A 0 x 0 bound has to read like a missing one, whereas a bound with the wrong number
             // of entries is refused.
             setField(p, "lo", makeMatrix(0, 0));
             setField(p, "up", makeMatrix(0, 0));
         }},
    };
    for (auto& f : forms) {
        // Built anew for each form, since the change is made in place.
        ArrayPtr prob = eigenProblem(), opts = quiet();
        f.second(prob.get());
        CallResult r = oxsdp().call({prob.get(), opts.get()}, 2);
        ASSERT_FALSE(r.failed) << f.first << ": " << r.errorId << ": " << r.errorText;
        expectClean(r);
        EXPECT_NEAR(mxGetPr(r.outputs[0].get())[0], lambdaMax(), 1e-7) << f.first;
        EXPECT_EQ(text(mxGetField(r.outputs[1].get(), 0, "status")), "solved") << f.first;
    }
}

TEST(OxsdpGateway, RefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        // Receives both structs, so a case can alter either the problem or the options while the
        // other stays valid.
        std::function<void(mxArray* prob, mxArray* opts)> change;
        const char* id;
    };
    // Has the 3 x 3 size that constTerm needs, so being complex is the only reason left to refuse
    // it.
    auto complexMatrix = [] { return ArrayPtr(mxCreateDoubleMatrix(3, 3, mxCOMPLEX)); };
    // Each case starts from a problem that solves. Several reasons share one identifier, so the
    // identifier tells which part was refused, not why.
    const std::vector<Case> cases = {
        {"no layout", [](mxArray* p, mxArray*) { removeField(p, "layout"); }, "ox_sdp:missingField"},
        {"no c", [](mxArray* p, mxArray*) { removeField(p, "c"); }, "ox_sdp:missingField"},
        {"layout a string", [](mxArray* p, mxArray*) { setField(p, "layout", ArrayPtr(mxCreateString("abcd"))); },
         "ox_sdp:badLayout"},
        {"layout a matrix", [](mxArray* p, mxArray*) { setField(p, "layout", makeMatrix(2, 2)); }, "ox_sdp:badLayout"},
        {"c a cell", [](mxArray* p, mxArray*) { setField(p, "c", ArrayPtr(mxCreateCellMatrix(1, 1))); },
         "ox_sdp:badCost"},
        {"c a row of 2",
         [](mxArray* p, mxArray*) {
             // The layout gives one variable, so a cost of two entries does not fit.
             setField(p, "c", makeMatrix(1, 2, {1, 1}));
         },
         "ox_sdp:badCost"},
        {"lmi a number", [](mxArray* p, mxArray*) { setField(p, "lmi", makeScalar(3)); }, "ox_sdp:badLmi"},
        {"lmi{1} a number",
         [](mxArray* p, mxArray*) {
             std::vector<ArrayPtr> one;
             one.push_back(makeScalar(1));
             setField(p, "lmi", makeCell(std::move(one)));
         },
         "ox_sdp:badLmi"},
        {"lmi{1} without constTerm", [](mxArray* p, mxArray*) { removeField(lmiBlock(p), "constTerm"); },
         "ox_sdp:badLmi"},
        {"constTerm complex", [&](mxArray* p, mxArray*) { setField(lmiBlock(p), "constTerm", complexMatrix()); },
         "ox_sdp:badConstTerm"},
        {"constTerm 3 x 2", [](mxArray* p, mxArray*) { setField(lmiBlock(p), "constTerm", makeMatrix(3, 2)); },
         "ox_sdp:badConstTerm"},
        {"scalarCounts a cell",
         [](mxArray* p, mxArray*) { setField(lmiBlock(p), "scalarCounts", ArrayPtr(mxCreateCellMatrix(1, 2))); },
         "ox_sdp:badCounts"},
        {"scalarCounts 2 x 1", [](mxArray* p, mxArray*) { setField(lmiBlock(p), "scalarCounts", makeMatrix(2, 1)); },
         "ox_sdp:badCounts"},
        {"scalar columns a struct",
         [](mxArray* p, mxArray*) { setField(lmiBlock(p), "scalarPlusColumns", Fields().done()); },
         "ox_sdp:badFactors"},
        {"scalar columns NaN",
         [](mxArray* p, mxArray*) { mxGetPr(mxGetField(lmiBlock(p), 0, "scalarPlusColumns"))[0] = NAN; },
         "ox_sdp:badFactors"},
        {"pair factors of different rows",
         [](mxArray* p, mxArray*) {
             setField(lmiBlock(p), "symPairLeft", makeMatrix(0, 3));
             // Both factors have the three columns that the block needs; only their rows, 0
             // against 2, disagree.
             setField(lmiBlock(p), "symPairRight", makeMatrix(2, 3));
         },
         "ox_sdp:badFactors"},
        {"At a string", [](mxArray* p, mxArray*) { setField(lmiBlock(p), "At", ArrayPtr(mxCreateString("x"))); },
         "ox_sdp:badAt"},
        {"At of the wrong size",
         [](mxArray* p, mxArray*) {
             // Four rows would suit a 2 x 2 block; this 3 x 3 block needs nine.
             setField(lmiBlock(p), "At", sparseOf(4, 1, {1, 0, 0, 1}));
         },
         "ox_sdp:badAt"},
        {"lp a number", [](mxArray* p, mxArray*) { setField(p, "lp", makeScalar(1)); }, "ox_sdp:badLp"},
        {"lp.h of 2 rows", [](mxArray* p, mxArray*) { setField(mxGetField(p, 0, "lp"), "h", makeMatrix(2, 1)); },
         "ox_sdp:badLp"},
        {"E a cell",
         [](mxArray* p, mxArray*) {
             setField(p, "E", ArrayPtr(mxCreateCellMatrix(1, 1)));
             // f is supplied too: an E without its right-hand side could be refused under the same
             // identifier, and the case would not show that the cell was the reason.
             setField(p, "f", makeScalar(1));
         },
         "ox_sdp:badEquality"},
        {"f without E", [](mxArray* p, mxArray*) { setField(p, "f", makeScalar(1)); }, "ox_sdp:badEquality"},
        {"lo a string", [](mxArray* p, mxArray*) { setField(p, "lo", ArrayPtr(mxCreateString("a"))); },
         "ox_sdp:badBounds"},
        {"lo of 2 entries", [](mxArray* p, mxArray*) { setField(p, "lo", makeMatrix(2, 1)); }, "ox_sdp:badBounds"},
        {"floor a number", [](mxArray* p, mxArray*) { setField(p, "floor", makeScalar(1)); }, "ox_sdp:badFloor"},
        {"floor without Lskew",
         [](mxArray* p, mxArray*) {
             setField(p, "floor",
                      Fields()
                          .add("symIndex", makeScalar(1))
                          .add("skewIndex", makeScalar(1))
                          .add("Lsym", makeMatrix(1, 1))
                          .done());
         },
         "ox_sdp:badFloor"},
        {"an unknown option", [](mxArray*, mxArray* o) { setField(o, "tolerance", makeScalar(1)); },
         "ox_sdp:badOption"},
        {"a module handle option", [](mxArray*, mxArray* o) { setField(o, "oxcore", ArrayPtr(mxCreateString("f"))); },
         "ox_sdp:badOption"},
        {"maxIter 1.5", [](mxArray*, mxArray* o) { setField(o, "maxIter", makeScalar(1.5)); }, "ox_sdp:badOption"},
        {"maxIter 2.5", [](mxArray*, mxArray* o) { setField(o, "maxIter", makeScalar(2.5)); }, "ox_sdp:badOption"},
        {"tol a string", [](mxArray*, mxArray* o) { setField(o, "tol", ArrayPtr(mxCreateString("1e-8"))); },
         "ox_sdp:badOption"},
        {"tol a vector",
         [](mxArray*, mxArray* o) {
             // Both values would do as a tolerance; it is the number of entries that is refused.
             setField(o, "tol", makeMatrix(1, 2, {1e-8, 1e-8}));
         },
         "ox_sdp:badOption"},
        {"method unknown", [](mxArray*, mxArray* o) { setField(o, "method", ArrayPtr(mxCreateString("newton"))); },
         "ox_sdp:badOption"},
    };
    for (const Case& c : cases) {
        ArrayPtr prob = eigenProblem(), opts = quiet();
        c.change(prob.get(), opts.get());
        CallResult r = oxsdp().call({prob.get(), opts.get()}, 2);
        ASSERT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.errorId, c.id) << c.what << ": " << r.errorText;
        // Compares the first 8 characters, the length of the prefix, and leaves the rest of the
        // text free.
        EXPECT_EQ(r.errorText.compare(0, 8, "ox_sdp: "), 0) << c.what << ": " << r.errorText;
        EXPECT_FALSE(r.inputsModified) << c.what;
    }
    ArrayPtr prob = eigenProblem(), notStruct = makeScalar(1);
    CallResult r = oxsdp().call({notStruct.get()}, 2);
    EXPECT_EQ(r.errorId, "ox_sdp:badProblem");
    // The same scalar is now the second argument, so the error has to concern the options and not
    // the problem.
    r = oxsdp().call({prob.get(), notStruct.get()}, 2);
    EXPECT_EQ(r.errorId, "ox_sdp:badOption");
    // Wrong argument counts are reported under oxsdp, the module's name, while contents that do
    // not fit are reported under ox_sdp.
    EXPECT_EQ(oxsdp().call({}, 1).errorId, "oxsdp:nargin");
    // The second argument is a struct full of unknown options, so nargin as the answer also shows
    // that the count is checked before the contents.
    EXPECT_EQ(oxsdp().call({prob.get(), prob.get(), prob.get()}, 1).errorId, "oxsdp:nargin");
    EXPECT_EQ(oxsdp().call({prob.get()}, 3).errorId, "oxsdp:nargout");
}

// Every allocation of the host that the call makes, failed in turn: the call
// ends in the host's error (or, past the last one, returns), and whatever it
// had made is released.
TEST(OxsdpGateway, AllocationFailureAtEveryPoint) {
    ArrayPtr prob = eigenProblem(), opts = quiet();
    // This undisturbed run supplies the number of allocations to go through. The loop relies on
    // each later call making the same allocations up to the point of failure.
    CallResult full = oxsdp().call({prob.get(), opts.get()}, 2);
    ASSERT_FALSE(full.failed) << full.errorId;
    // Guards against a count so small that the loop would test next to nothing.
    ASSERT_GT(full.allocations, 5);
    for (long k = 1; k <= full.allocations; ++k) {
        CallOptions opt;
        // Counted from 1, so k = full.allocations fails the very last allocation of the call.
        opt.failAllocation = k;
        CallResult r = oxsdp().call({prob.get(), opts.get()}, 2, opt);
        EXPECT_TRUE(r.failed) << "allocation " << k;
        EXPECT_EQ(r.errorId, "oxhost:outOfMemory") << "allocation " << k;
        // Even if x was already complete when a later allocation failed, the caller gets no part
        // of the results.
        EXPECT_TRUE(r.outputs.empty());
        EXPECT_FALSE(r.inputsModified);
    }
}
