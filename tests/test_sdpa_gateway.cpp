// The module oxsdpa through the substitute host: the outputs of a small file
// (c, the cell of sparse F_k with both triangles, the block sizes), its
// refusals with identifier and message, nothing left behind, and the host's
// own error when an allocation fails at any point of the call.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/loader.h"

namespace {

// A file of the test's own, removed at the end.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/oxsdpa_test_XXXXXX";
        const int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            const ssize_t w = write(fd, text.data(), text.size());
            (void)w;
            close(fd);
        }
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// The sparse matrix as (row, col, value) triplets in stored order.
struct Triplet {
    size_t row, col;
    double value;
    bool operator==(const Triplet& o) const { return row == o.row && col == o.col && value == o.value; }
};

std::vector<Triplet> triplets(const mxArray* a) {
    std::vector<Triplet> t;
    const mwIndex* jc = mxGetJc(a);
    const mwIndex* ir = mxGetIr(a);
    const double* pr = mxGetPr(a);
    for (size_t j = 0; j < mxGetN(a); ++j)
        for (mwIndex q = jc[j]; q < jc[j + 1]; ++q) t.push_back({ir[q], j, pr[q]});
    return t;
}

const std::string kText = "2\n3\n2 -2 1\n1.5 -2\n0 1 1 1 1\n1 1 2 1 -3\n2 2 2 2 4\n2 3 1 1 5\n0 2 1 1 0\n";

}  // namespace

TEST(SdpaGateway, OutputsOfASmallFile) {
    Module mod(modulePath("oxsdpa"));
    TempFile file(kText);
    ArrayPtr name(mxCreateString(file.path.c_str()));
    CallResult r = mod.call({name.get()}, 3);
    ASSERT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_EQ(r.unfreedScratch, 0);
    ASSERT_EQ(r.outputs.size(), 3u);
    EXPECT_EQ(ox::values(r.outputs[0].get()), (std::vector<double>{1.5, -2}));
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
    EXPECT_EQ(ox::values(r.outputs[2].get()), (std::vector<double>{2, -2, 1}));
    EXPECT_EQ(mxGetM(r.outputs[2].get()), 1u);
    const mxArray* F = r.outputs[1].get();
    ASSERT_EQ(mxGetClassID(F), mxCELL_CLASS);
    ASSERT_EQ(mxGetNumberOfElements(F), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const mxArray* Fk = mxGetCell(F, k);
        ASSERT_NE(Fk, nullptr);
        EXPECT_TRUE(mxIsSparse(Fk));
        EXPECT_EQ(mxGetM(Fk), 5u);
        EXPECT_EQ(mxGetN(Fk), 5u);
    }
    // F_0: (1,1) = 1 (its zero at block 2 left out); F_1: -3 at (1,2) and
    // (2,1); F_2: 4 at (4,4) of block 2, 5 at (5,5) of block 3.
    EXPECT_EQ(triplets(mxGetCell(F, 0)), (std::vector<Triplet>{{0, 0, 1}}));
    EXPECT_EQ(triplets(mxGetCell(F, 1)), (std::vector<Triplet>{{1, 0, -3}, {0, 1, -3}}));
    EXPECT_EQ(triplets(mxGetCell(F, 2)), (std::vector<Triplet>{{3, 3, 4}, {4, 4, 5}}));
}

// One output: the solver's problem struct of the conversion (one LMI per
// block of positive size, the diagonal block as LP rows), with the fields
// of ox_sdpa's struct; nothing leaks.
TEST(SdpaGateway, OneOutputIsTheConvertedProblem) {
    Module mod(modulePath("oxsdpa"));
    TempFile file(kText);
    ArrayPtr name(mxCreateString(file.path.c_str()));
    CallResult r = mod.call({name.get()}, 1);
    ASSERT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_EQ(r.unfreedScratch, 0);
    const mxArray* p = r.outputs[0].get();
    ASSERT_EQ(mxGetClassID(p), mxSTRUCT_CLASS);
    const char* fields[] = {"layout", "c",     "lmi",  "lp",   "E", "f",         "lo",
                            "up",     "floor", "ceil", "name", "m", "blockSizes"};
    ASSERT_EQ(mxGetNumberOfFields(p), 13);
    for (int k = 0; k < 13; ++k) EXPECT_STREQ(mxGetFieldNameByNumber(p, k), fields[k]);
    EXPECT_EQ(ox::values(mxGetField(p, 0, "layout")), (std::vector<double>{0, 0, 0, 2}));
    EXPECT_EQ(ox::values(mxGetField(p, 0, "c")), (std::vector<double>{1.5, -2}));
    EXPECT_EQ(ox::values(mxGetField(p, 0, "blockSizes")), (std::vector<double>{2, -2, 1}));
    EXPECT_EQ(ox::values(mxGetField(p, 0, "m")), (std::vector<double>{2}));
    const mxArray* lmi = mxGetField(p, 0, "lmi");
    ASSERT_EQ(mxGetClassID(lmi), mxCELL_CLASS);
    ASSERT_EQ(mxGetNumberOfElements(lmi), 2u);
    // Block 1 (order 2): constTerm -F_0 = [-1 0; 0 0]; x_1's -3 at (1,2)
    // and (2,1) in At, as the pair of columns sqrt(3/2) (e_1 - e_2) added
    // and sqrt(3/2) (e_1 + e_2) subtracted.
    const mxArray* L1 = mxGetCell(lmi, 0);
    EXPECT_EQ(ox::values(mxGetField(L1, 0, "constTerm")), (std::vector<double>{-1, 0, 0, 0}));
    EXPECT_EQ(triplets(mxGetField(L1, 0, "At")), (std::vector<Triplet>{{1, 0, -3}, {2, 0, -3}}));
    EXPECT_EQ(ox::values(mxGetField(L1, 0, "scalarCounts")), (std::vector<double>{1, 0, 1, 0}));
    const double h = std::sqrt(1.5);
    EXPECT_EQ(ox::values(mxGetField(L1, 0, "scalarPlusColumns")), (std::vector<double>{h, -h}));
    EXPECT_EQ(ox::values(mxGetField(L1, 0, "scalarMinusColumns")), (std::vector<double>{h, h}));
    EXPECT_EQ(ox::values(mxGetField(L1, 0, "scalarColumnsT")), (std::vector<double>{h, h, -h, h}));
    EXPECT_EQ(mxGetM(mxGetField(L1, 0, "symPlusFactors")), 0u);
    EXPECT_EQ(mxGetN(mxGetField(L1, 0, "symPlusFactors")), 2u);
    // Block 3 (order 1): x_2's 5.
    const mxArray* L2 = mxGetCell(lmi, 1);
    EXPECT_EQ(triplets(mxGetField(L2, 0, "At")), (std::vector<Triplet>{{0, 1, 5}}));
    // Block 2 (diagonal, order 2): x_2's 4 at row 2; F_0's 0 gives h = 0.
    const mxArray* lp = mxGetField(p, 0, "lp");
    EXPECT_EQ(triplets(mxGetField(lp, 0, "G")), (std::vector<Triplet>{{1, 1, 4}}));
    EXPECT_EQ(ox::values(mxGetField(lp, 0, "h")), (std::vector<double>{0, 0}));
    const mxArray* E = mxGetField(p, 0, "E");
    EXPECT_TRUE(mxIsSparse(E));
    EXPECT_EQ(mxGetM(E), 0u);
    EXPECT_EQ(mxGetN(E), 2u);
    EXPECT_EQ(mxGetNumberOfElements(mxGetField(p, 0, "floor")), 0u);
    EXPECT_EQ(mxGetNumberOfFields(mxGetField(p, 0, "ceil")), 4);
}

TEST(SdpaGateway, RefusalsCarryTheReaderReasonAndTheLine) {
    Module mod(modulePath("oxsdpa"));
    TempFile bad("2\n2\n2 -2\n1 2\n0 1 1 1 1\n1 1 1 x 2\n");
    TempFile huge("1\n1\n-4294967300\n1\n1 1 4294967297 4294967297 2\n");
    struct Case {
        const char* what;
        std::vector<ArrayPtr> inputs;
        int nlhs;
        const char* id;
        std::string text;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char* what, ArrayPtr in, int nlhs, const char* id, const std::string& text) {
        Case c{what, {}, nlhs, id, text};
        if (in) c.inputs.push_back(std::move(in));
        cases.push_back(std::move(c));
    };
    add("a letter in an entry", ArrayPtr(mxCreateString(bad.path.c_str())), 3, "ox_read_sdpa:notNumber",
        "ox_read_sdpa: " + bad.path + ", line 6: \"x\" is not a number");
    add("no such file", ArrayPtr(mxCreateString("/nonexistent/f.dat-s")), 3, "ox_read_sdpa:noFile",
        "ox_read_sdpa: /nonexistent/f.dat-s: no such file");
    add("a number for the name", makeScalar(3), 3, "ox_read_sdpa:badInput",
        "ox_read_sdpa: the file name must be a character vector");
    add("no input", nullptr, 3, "ox_read_sdpa:badInput", "ox_read_sdpa: the file name must be a character vector");
    add("two outputs", ArrayPtr(mxCreateString(bad.path.c_str())), 2, "ox_read_sdpa:badInput",
        "ox_read_sdpa: ask for one output (prob) or three (c, F, blockSizes)");
    add("four outputs", ArrayPtr(mxCreateString(bad.path.c_str())), 4, "ox_read_sdpa:badInput",
        "ox_read_sdpa: 4 outputs requested; at most 3");
    add("order past 2^31", ArrayPtr(mxCreateString(huge.path.c_str())), 3, "ox_read_sdpa:tooLarge",
        "ox_read_sdpa: " + huge.path +
            ": 2 sparse matrices of order 4294967300 need 68.7 GB for their column starts "
            "alone");
    for (const Case& c : cases) {
        std::vector<const mxArray*> in;
        for (const ArrayPtr& a : c.inputs) in.push_back(a.get());
        CallResult r = mod.call(in, c.nlhs);
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_EQ(r.errorId, c.id) << c.what;
        EXPECT_EQ(r.errorText, c.text) << c.what;
    }
}

TEST(SdpaGateway, EveryAllocationMayFail) {
    Module mod(modulePath("oxsdpa"));
    TempFile file(kText);
    ArrayPtr name(mxCreateString(file.path.c_str()));
    // Three outputs (the data) and one (the conversion's struct, whose
    // arrays come from the host too).
    for (int nlhs : {3, 1}) {
        CallResult full = mod.call({name.get()}, nlhs);
        ASSERT_FALSE(full.failed);
        ASSERT_GT(full.allocations, 5);
        for (long k = 1; k <= full.allocations; ++k) {
            CallOptions opt;
            opt.failAllocation = k;
            CallResult r = mod.call({name.get()}, nlhs, opt);
            EXPECT_TRUE(r.failed) << nlhs << " outputs, allocation " << k;
            EXPECT_EQ(r.errorId, "oxhost:outOfMemory") << nlhs << " outputs, allocation " << k;
            EXPECT_EQ(r.leakedArrays, 0) << nlhs << " outputs, allocation " << k;
        }
    }
}
