// The SDPA reader and its conversion to the solver's problem: every refusal
// once with its line, the texts that must read (one entry, Latin-1 comments,
// huge declared sizes, indices past 2^31, large m), the values of an SDPLIB
// file, and the conversion against the matrices built from the entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

// An allocator that counts what is outstanding and its peak, and can fail
// the k-th allocation.
struct Counting {
    long calls = 0, failAt = 0;
    size_t live = 0, peak = 0;
    std::map<void*, size_t> blocks;
};

void* countingAllocate(size_t bytes, void* ctx) {
    Counting* c = static_cast<Counting*>(ctx);
    if (++c->calls == c->failAt) return nullptr;
    void* p = std::malloc(bytes ? bytes : 1);
    c->blocks[p] = bytes;
    c->live += bytes;
    if (c->live > c->peak) c->peak = c->live;
    return p;
}

void countingRelease(void* p, void* ctx) {
    Counting* c = static_cast<Counting*>(ctx);
    auto it = c->blocks.find(p);
    ASSERT_NE(it, c->blocks.end()) << "released a block it did not allocate";
    c->live -= it->second;
    c->blocks.erase(it);
    std::free(p);
}

SdpaAllocator counting(Counting* c) {
    SdpaAllocator a;
    a.allocate = countingAllocate;
    a.release = countingRelease;
    a.context = c;
    return a;
}

bool read(const std::string& text, SdpaFile* f, SdpaError* e, const SdpaAllocator* a = nullptr) {
    return readSdpaText(text.data(), text.size(), "t.dat-s", a, f, e);
}

// The repository root, from this file's path (tests/test_sdpa_reader.cpp).
std::string sourceDir() {
    const std::string here = __FILE__;
    const size_t at = here.rfind("tests/");
    return at == std::string::npos || at == 0 ? std::string(".") : here.substr(0, at - 1);
}

const std::string kHead = "2\n2\n2 -2\n1 2\n";  // m = 2, blocks 2 and -2, c; entries from line 5

struct Refusal {
    const char* what;
    std::string text;
    const char* id;
    int64_t line;
    const char* textHas;  // part of the reason text
};

}  // namespace

TEST(SdpaReader, RefusalsNameTheirReasonAndLine) {
    const Refusal cases[] = {
        {"empty text", "", "truncated", 1, "before m"},
        {"only comments", "\"a\n*b\n", "truncated", 3, "before m"},
        {"ends inside c", "2\n1\n2\n1\n", "truncated", 5, "before c (1 of 2"},
        {"ends inside an entry", kHead + "0 1 1 1 1\n1 1 1", "truncated", 6, "3 of 5"},
        {"m line with two numbers", "2 3\n1\n2\n1 1\n", "count", 1, "2 numbers where m needs 1"},
        {"three costs for m = 2 over two lines", "2\n2\n2 -2\n1\n2 3\n", "count", 5, "3 numbers where c needs 2"},
        {"entry of six numbers", kHead + "0 1 1 1 1\n1 1 1 2 3 4\n2 2 1 1 1\n", "count", 6, "6 numbers"},
        {"entry of four numbers, not last", kHead + "0 1 1 1\n1 1 1 2 3\n", "count", 5, "4 numbers"},
        {"two decimal points", kHead + "0 1 1 1 1.2.3\n", "notNumber", 5, "\"1.2.3\""},
        {"dangling exponent", kHead + "0 1 1 1 1\n\n1 1 1 2 1e\n", "notNumber", 7, "\"1e\""},
        {"Latin-1 byte in an entry", kHead + "0 1 1 1 caf\xe9\n", "notNumber", 5, "\"caf\\xE9\""},
        {"letter in c", "2\n2\n2 -2\n1 y\n", "notNumber", 4, "c: \"y\""},
        {"NaN value", kHead + "0 1 1 1 NaN\n", "notFinite", 5, "NaN"},
        {"overflowing value", kHead + "0 1 1 1 1e999\n", "notFinite", 5, "NaN or Inf"},
        {"Inf in c", "2\n2\n2 -2\n1 -Infinity\n", "notFinite", 4, "c:"},
        {"m past the largest double", "1e999\n1\n2\n1\n", "notFinite", 1, "m: a number too large"},
        {"m = 0", "0\n1\n2\n", "empty", 1, "m = 0"},
        {"no blocks", "2\n* note line\n0\n1 2\n", "empty", 3, "0 blocks"},
        {"m not an integer", "2.5\n1\n2\n1 1\n", "notInteger", 1, "2.5"},
        {"m within 1e-16 of an integer", "1.0000000000000001\n1\n2\n1\n", "notInteger", 1, "1.0000000000000001"},
        {"block size within 1e-16 of 2", "1\n1\n2.0000000000000001\n1\n", "notInteger", 3, "block sizes"},
        {"index within 1e-16 of 1", kHead + "1 1 1.0000000000000001 1 1\n", "notInteger", 5, "must be integers"},
        {"block size 0", "2\n2\n2 0\n1 1\n", "badBlock", 3, "block 2 has size 0"},
        {"block sizes past 2^62", "1\n2\n4e18 4e18\n1\n", "badBlock", 3, "2^62"},
        {"k = 3 for m = 2", kHead + "0 1 1 1 1\n3 1 1 1 1\n", "badMatrix", 6, "matrix 3 outside 0..2"},
        {"block 3 of 2", kHead + "1 3 1 1 1\n", "badBlock", 5, "block 3 outside 1..2"},
        {"column 0", kHead + "1 1 1 0 1\n", "badIndex", 5, "(1, 0) outside block 1 of order 2"},
        {"index far past any order", kHead + "1 1 1 1e40 1\n", "badIndex", 5, "outside block 1"},
        {"off-diagonal in a diagonal block", kHead + "1 2 1 1 1\n1 2 1 2 1\n", "offDiagonal", 6, "(1, 2)"},
        {"upper and lower both given", kHead + "1 1 1 2 1\n0 1 1 1 1\n1 1 2 1 1\n", "duplicate", 7,
         "matrix 1, block 1, (1, 2) is also given on line 5"},
        {"the earliest repeat is named", kHead + "2 2 2 2 0\n1 1 1 1 1\n1 1 1 1 2\n2 2 2 2 0\n", "duplicate", 7,
         "also given on line 6"},
    };
    for (const Refusal& c : cases) {
        Counting count;
        const SdpaAllocator a = counting(&count);
        SdpaFile f;
        SdpaError e;
        EXPECT_FALSE(read(c.text, &f, &e, &a)) << c.what;
        EXPECT_STREQ(e.id, c.id) << c.what << ": " << e.message;
        EXPECT_EQ(e.line, c.line) << c.what << ": " << e.message;
        EXPECT_NE(std::string(e.text).find(c.textHas), std::string::npos) << c.what << ": " << e.text;
        EXPECT_EQ(std::string(e.message), "t.dat-s:" + std::to_string(c.line) + ": " + e.text) << c.what;
        EXPECT_EQ(count.live, 0u) << c.what << ": memory left after the refusal";
        EXPECT_EQ(f.entries, nullptr) << c.what;
    }
}

TEST(SdpaReader, FilesThatCannotBeReadAndLackOfMemory) {
    SdpaFile f;
    SdpaError e;
    EXPECT_FALSE(readSdpaFile("/nonexistent/x.dat-s", nullptr, &f, &e));
    EXPECT_STREQ(e.id, "noFile");
    EXPECT_STREQ(e.message, "/nonexistent/x.dat-s: no such file");
    EXPECT_FALSE(readSdpaFile("/", nullptr, &f, &e));
    EXPECT_STREQ(e.id, "noFile");
    EXPECT_FALSE(readSdpaFile(nullptr, nullptr, &f, &e));
    EXPECT_STREQ(e.id, "badInput");

    // Every allocation of a read in turn fails: outOfMemory, nothing left.
    const std::string text = kHead + "0 1 1 1 1\n1 1 1 2 -3\n2 2 2 2 4\n";
    long allocations = 0;
    {
        Counting count;
        const SdpaAllocator a = counting(&count);
        ASSERT_TRUE(read(text, &f, &e, &a));
        allocations = count.calls;
        releaseSdpa(&f);
        EXPECT_EQ(count.live, 0u);
    }
    ASSERT_GT(allocations, 2);
    for (long k = 1; k <= allocations; ++k) {
        Counting count;
        count.failAt = k;
        const SdpaAllocator a = counting(&count);
        EXPECT_FALSE(read(text, &f, &e, &a)) << "allocation " << k;
        EXPECT_STREQ(e.id, "outOfMemory") << "allocation " << k;
        EXPECT_EQ(count.live, 0u) << "allocation " << k;
    }
}

TEST(SdpaReader, SmallFileReadsAsWritten) {
    // Comments, notes, punctuation, CRLF, c over two lines, an entry given
    // as the lower triangle, a zero entry, no final newline.
    const std::string text =
        "\" comment \xe9 in Latin-1\r\n* second\r\n  2 = mDIM\r\n{2} = nBLOCK\r\n(2, -2)\r\n{1.5,\r\n-2e-1}\r\n"
        "0 1 1 1 1\r\n\r\n1 1 2 1 -3\r\n2 2 2 2 4.0\r\n2 1 2 2 0";
    SdpaFile f;
    SdpaError e;
    ASSERT_TRUE(read(text, &f, &e)) << e.message;
    EXPECT_EQ(f.m, 2);
    EXPECT_EQ(f.nBlocks, 2);
    EXPECT_EQ(f.order, 4);
    EXPECT_EQ(f.blockSizes[0], 2);
    EXPECT_EQ(f.blockSizes[1], -2);
    EXPECT_EQ(f.c[0], 1.5);
    EXPECT_EQ(f.c[1], -0.2);
    ASSERT_EQ(f.nEntries, 4);
    // Sorted by matrix, block, col, row; (2, 1) kept as (1, 2); lines kept.
    const SdpaEntry want[] = {{0, 0, 0, 0, 1, 8}, {1, 0, 0, 1, -3, 10}, {2, 0, 1, 1, 0, 12}, {2, 1, 1, 1, 4, 11}};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(f.entries[t].matrix, want[t].matrix) << t;
        EXPECT_EQ(f.entries[t].block, want[t].block) << t;
        EXPECT_EQ(f.entries[t].row, want[t].row) << t;
        EXPECT_EQ(f.entries[t].col, want[t].col) << t;
        EXPECT_EQ(f.entries[t].value, want[t].value) << t;
        EXPECT_EQ(f.entries[t].line, want[t].line) << t;
    }
    releaseSdpa(&f);
}

TEST(SdpaReader, Truss1ValuesOfTheFile) {
    SdpaFile f;
    SdpaError e;
    ASSERT_TRUE(readSdpaFile((sourceDir() + "/data/sdplib/truss1.dat-s").c_str(), nullptr, &f, &e)) << e.message;
    EXPECT_EQ(f.m, 6);
    ASSERT_EQ(f.nBlocks, 7);
    const int64_t sizes[] = {2, 2, 2, 2, 2, 2, 1};
    const double c[] = {-1, 0, -2, 0, 0, 0};
    for (int b = 0; b < 7; ++b) EXPECT_EQ(f.blockSizes[b], sizes[b]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f.c[k], c[k]);
    EXPECT_EQ(f.order, 13);
    // "2 2 1 2 -1.000000999999999918": F_2, block 2, (1, 2).
    bool found = false;
    for (int64_t t = 0; t < f.nEntries; ++t) {
        const SdpaEntry& x = f.entries[t];
        if (x.matrix == 2 && x.block == 1 && x.row == 0 && x.col == 1) found = x.value == -1.000000999999999918;
    }
    EXPECT_TRUE(found);
    releaseSdpa(&f);
}

TEST(SdpaReader, TextsThatMustRead) {
    struct Case {
        const char* what;
        std::string text;
        int64_t m, nEntries, order;
    };
    std::string bigM = "200000\n1\n-2\n";
    for (int k = 0; k < 200000; ++k) bigM += k % 10 == 9 ? "1\n" : "1 ";
    bigM += "0 1 1 1 1\n200000 1 2 2 -1\n";
    const Case cases[] = {
        {"one entry, one number a line", "1\n1\n2\n1\n1 1 1 1 1.0\n", 1, 1, 2},
        {"no entries at all", "1\n1\n2\n1\n", 1, 0, 2},
        {"Latin-1 in comments and notes", "\"\xe9t\xe9\n*\xff\n1 = m\xe9\n1\n2 \"\xfc\n1\n1 1 1 1 1\n", 1, 1, 2},
        {"integers written as decimals", "2.0\n1e0\n20e-1\n1 1\n0.0 1 1.0 2 1\n2 1 2 2 3\n", 2, 2, 2},
        {"indices past 2^31 are distinct", "1\n1\n-4294967300\n1\n1 1 1 1 1\n1 1 4294967297 4294967297 2\n", 1, 2,
         4294967300},
        {"m = 200 000 on one line each ten", bigM, 200000, 2, 2},
    };
    for (const Case& c : cases) {
        SdpaFile f;
        SdpaError e;
        ASSERT_TRUE(read(c.text, &f, &e)) << c.what << ": " << e.message;
        EXPECT_EQ(f.m, c.m) << c.what;
        EXPECT_EQ(f.nEntries, c.nEntries) << c.what;
        EXPECT_EQ(f.order, c.order) << c.what;
        releaseSdpa(&f);
    }
}

TEST(SdpaReader, MemoryFollowsTheTextNotItsClaims) {
    // 36 bytes that declare a block of order 10 000, and texts that declare m
    // or nBlocks far beyond what they hold: a few kilobytes at most.
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"order 10 000", "1\n1\n10000\n1\n0 1 10000 10000 1.0\n", true},
        {"order 46 341, entries at both ends", "1\n1\n46341\n1\n0 1 1 46341 1\n1 1 46341 46341 2\n", true},
        {"m = 10^15", "1000000000000000\n1\n2\n1 2 3\n", false},
        {"nBlocks = 10^15", "1\n1000000000000000\n2\n", false},
    };
    for (const Case& c : cases) {
        Counting count;
        const SdpaAllocator a = counting(&count);
        SdpaFile f;
        SdpaError e;
        EXPECT_EQ(read(c.text, &f, &e, &a), c.reads) << c.what << ": " << e.message;
        if (!c.reads) {
            EXPECT_STREQ(e.id, "truncated") << c.what;
        }
        EXPECT_LT(count.peak, 4096u) << c.what;
        if (c.reads) releaseSdpa(&f);
        EXPECT_EQ(count.live, 0u) << c.what;
    }
}

namespace {

// Dense d x d matrices of one block of every F_k, built from the entries
// the test writes (not from the reader).
struct Dense {
    std::vector<double> v;
    int d;
    explicit Dense(int order) : v(static_cast<size_t>(order) * order, 0.0), d(order) {}
    double& at(int i, int j) { return v[static_cast<size_t>(i) + static_cast<size_t>(j) * d]; }
};

}  // namespace

TEST(SdpaToProblem, FactorsAndAtEqualTheMatricesOfTheFile) {
    // Blocks 3, -2, 4 and 1; m = 4. F_1: dense in block 1 (eigendecomposition:
    // 9 exact columns against 3), diagonal in block 3; F_2: one off-diagonal
    // pair per LMI; F_3: a rank-one 2 x 2 pattern with a zero; F_4 nothing
    // in the LMIs, only LP rows. F_0 everywhere.
    const int sizes[] = {3, -2, 4, 1};
    const int m = 4;
    struct E {
        int k, b, i, j;
        double v;
    };
    const E es[] = {
        {0, 1, 1, 1, 2},  {0, 1, 2, 3, 0.5}, {0, 3, 4, 4, 1}, {0, 2, 2, 2, -1},   {0, 4, 1, 1, 3},  {1, 1, 1, 1, 1},
        {1, 1, 1, 2, 2},  {1, 1, 1, 3, -1},  {1, 1, 2, 2, 3}, {1, 1, 2, 3, 0.25}, {1, 1, 3, 3, -2}, {1, 3, 1, 1, 4},
        {1, 3, 3, 3, -9}, {1, 2, 1, 1, 5},   {2, 1, 3, 1, 2}, {2, 3, 2, 4, -0.5}, {2, 4, 1, 1, -1}, {3, 3, 1, 1, 1},
        {3, 3, 1, 2, 1},  {3, 3, 2, 2, 1},   {3, 3, 3, 3, 0}, {4, 2, 2, 2, 7},    {4, 2, 1, 1, -3},
    };
    std::string text = "4\n4\n3 -2 4 1\n1 -1 0.5 2\n";
    char line[100];
    for (const E& e : es) {
        std::snprintf(line, sizeof line, "%d %d %d %d %.17g\n", e.k, e.b, e.i, e.j, e.v);
        text += line;
    }
    SdpaFile f;
    SdpaError err;
    ASSERT_TRUE(read(text, &f, &err)) << err.message;
    SdpaProblem P;
    ASSERT_TRUE(sdpaToProblem(f, &P, &err)) << err.message;
    const SdpProblem& p = P.problem;
    ASSERT_EQ(p.layoutLength, 4);
    EXPECT_EQ(p.layout[0] + p.layout[1] + p.layout[2], 0);
    EXPECT_EQ(p.layout[3], m);
    for (int k = 0; k < m; ++k) EXPECT_EQ(p.c[k], f.c[k]);
    ASSERT_EQ(p.nLmi, 3);
    EXPECT_EQ(p.E.rows, 0);

    const double x[] = {0.7, -1.3, 2.1, 0.4};
    int lmi = 0;
    for (int b = 0; b < 4; ++b) {
        if (sizes[b] < 0) continue;
        const int d = sizes[b];
        const SdpLmi& L = p.lmi[lmi];
        EXPECT_EQ(P.lmiBlock[lmi], b);
        ASSERT_EQ(L.d, d);
        // The reference: sum x_k F_k - F_0 of the block, from the list above.
        Dense ref(d);
        for (const E& e : es) {
            if (e.b != b + 1) continue;
            const double s = e.k == 0 ? -1 : x[e.k - 1];
            ref.at(e.i - 1, e.j - 1) += s * e.v;
            if (e.i != e.j) ref.at(e.j - 1, e.i - 1) += s * e.v;
        }
        // From the factor columns, and from At.
        Dense fromCols(d), fromAt(d);
        int64_t plus = 0, minus = 0;
        for (int q = 0; q < d * d; ++q) fromCols.v[q] = fromAt.v[q] = L.constTerm[q];
        for (int k = 0; k < m; ++k) {
            const int64_t np = static_cast<int64_t>(L.scalarCounts[k]),
                          nm = static_cast<int64_t>(L.scalarCounts[m + k]);
            for (int64_t t = 0; t < np + nm; ++t) {
                const double* u = t < np ? L.scalarPlusColumns + (plus + t) * L.scalarPlusLd
                                         : L.scalarMinusColumns + (minus + t - np) * L.scalarMinusLd;
                const double s = (t < np ? 1 : -1) * x[k];
                for (int i = 0; i < d; ++i)
                    for (int j = 0; j < d; ++j) fromCols.at(i, j) += s * u[i] * u[j];
            }
            plus += np;
            minus += nm;
            ASSERT_EQ(L.At.rows, d * d);
            ASSERT_EQ(L.At.cols, m);
            for (int64_t q = L.At.colStart[k]; q < L.At.colStart[k + 1]; ++q) {
                if (q > L.At.colStart[k]) {
                    EXPECT_LT(L.At.rowIndex[q - 1], L.At.rowIndex[q]);
                }
                fromAt.v[L.At.rowIndex[q]] += x[k] * L.At.value[q];
            }
        }
        EXPECT_EQ(plus, L.scalarPlusCols);
        EXPECT_EQ(minus, L.scalarMinusCols);
        for (int q = 0; q < d * d; ++q) {
            EXPECT_NEAR(fromCols.v[q], ref.v[q], 1e-12) << "block " << b + 1 << " entry " << q;
            EXPECT_EQ(fromAt.v[q], ref.v[q]) << "block " << b + 1 << " entry " << q;
        }
        ++lmi;
    }
    // Block 1's F_1 (3 x 3, dense) takes its eigendecomposition: 3 columns.
    EXPECT_EQ(p.lmi[0].scalarCounts[0] + p.lmi[0].scalarCounts[m], 3);
    // F_3 in block 3 (rank one on rows 1-2, a zero at (3, 3)): one column.
    EXPECT_EQ(p.lmi[1].scalarCounts[2] + p.lmi[1].scalarCounts[m + 2], 1);
    // F_4 has no LMI entries.
    for (int l = 0; l < 3; ++l) EXPECT_EQ(p.lmi[l].scalarCounts[3] + p.lmi[l].scalarCounts[m + 3], 0);

    // LP rows: block 2 (diagonal, order 2); h = -diag(F_0), G(:, k) = diag(F_k).
    ASSERT_EQ(p.G.rows, 2);
    ASSERT_EQ(p.G.cols, m);
    EXPECT_EQ(p.h[0], 0);
    EXPECT_EQ(p.h[1], 1);
    const std::vector<int64_t> start(p.G.colStart, p.G.colStart + m + 1);
    EXPECT_EQ(start, (std::vector<int64_t>{0, 1, 1, 1, 3}));
    EXPECT_EQ(p.G.rowIndex[0], 0);
    EXPECT_EQ(p.G.value[0], 5);
    EXPECT_EQ(p.G.rowIndex[1], 0);
    EXPECT_EQ(p.G.value[1], -3);
    EXPECT_EQ(p.G.rowIndex[2], 1);
    EXPECT_EQ(p.G.value[2], 7);
    releaseSdpaProblem(&P);
    releaseSdpa(&f);
}

TEST(SdpaToProblem, ExactColumnsInTheirOrder) {
    // One block of order 3: F_1 = diag(4, -9, 0) (one added, one subtracted
    // column), F_2 = 2 (e_1 e_3' + e_3 e_1') (sqrt(1) (e_1 + e_3) added,
    // (e_1 - e_3) subtracted), F_3 = -8 at (2, 3) (the difference added, the
    // sum subtracted).
    const std::string text = "3\n1\n3\n0 0 0\n1 1 1 1 4\n1 1 2 2 -9\n2 1 1 3 2\n3 1 2 3 -8\n";
    SdpaFile f;
    SdpaError err;
    ASSERT_TRUE(read(text, &f, &err)) << err.message;
    SdpaProblem P;
    ASSERT_TRUE(sdpaToProblem(f, &P, &err)) << err.message;
    const SdpLmi& L = P.problem.lmi[0];
    const std::vector<double> counts(L.scalarCounts, L.scalarCounts + 6);
    EXPECT_EQ(counts, (std::vector<double>{1, 1, 1, 1, 1, 1}));
    const std::vector<double> plus(L.scalarPlusColumns, L.scalarPlusColumns + 9);
    const std::vector<double> minus(L.scalarMinusColumns, L.scalarMinusColumns + 9);
    EXPECT_EQ(plus, (std::vector<double>{2, 0, 0, 1, 0, 1, 0, 2, -2}));
    EXPECT_EQ(minus, (std::vector<double>{0, 3, 0, 1, 0, -1, 0, 2, 2}));
    for (int q = 0; q < 9; ++q) EXPECT_EQ(L.constTerm[q], 0);
    releaseSdpaProblem(&P);
    releaseSdpa(&f);
}

TEST(SdpaToProblem, SizesPastTheSolverIntsAreRefused) {
    // An LMI of order past 2^31 - 1, and diagonal blocks as many LP rows.
    const char* texts[] = {"1\n1\n4294967300\n1\n1 1 4294967297 4294967297 2\n",
                           "1\n2\n-2147483647 -2\n1\n1 2 2 2 2\n"};
    const char* named[] = {"block 1 of order 4294967300", "order 2147483649"};
    for (int t = 0; t < 2; ++t) {
        SdpaFile f;
        SdpaError err;
        ASSERT_TRUE(read(texts[t], &f, &err)) << err.message;
        SdpaProblem P;
        EXPECT_FALSE(sdpaToProblem(f, &P, &err));
        EXPECT_STREQ(err.id, "tooLarge");
        EXPECT_NE(std::string(err.message).find(named[t]), std::string::npos) << err.message;
        EXPECT_EQ(P.blocks, nullptr);
        releaseSdpa(&f);
    }
}

// Coefficients whose entries lie in few rows and columns (an entry's
// coefficient in A'X + XA is row i with its column) go through a cover of
// the pattern: their columns still give back F_k, as few as its rank. A
// dense rank-one F_k has no small cover and takes the full
// eigendecomposition.
TEST(SdpaToProblem, CoveredPatternsGiveTheRankInColumns) {
    const int d = 12, m = 4;
    std::vector<Dense> F(m, Dense(d));
    auto value = [](int k, int i, int j) { return std::sin(1.0 + 3.0 * k + 0.7 * i + 1.3 * j); };
    for (int j = 0; j < d; ++j) {
        F[0].at(1, j) = F[0].at(j, 1) = value(1, 1, j);  // row 2 with its diagonal: rank 2
        for (int r : {2, 6})
            if (j != 2 && j != 6) F[1].at(r, j) = F[1].at(j, r) = value(2, r, j);     // rows 3 and 7: rank 4
        for (int i = 0; i < d; ++i) F[2].at(i, j) = value(3, i, 0) * value(3, j, 0);  // v v': rank 1
        if (j != 4) F[3].at(4, j) = F[3].at(j, 4) = value(4, 4, j);  // row 5 without its diagonal: rank 2
    }
    std::string text = "4\n1\n12\n1 1 1 1\n0 1 1 1 1\n";
    char line[100];
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < d; ++j)
            for (int i = 0; i <= j; ++i)
                if (F[k].at(i, j) != 0) {
                    std::snprintf(line, sizeof line, "%d 1 %d %d %.17g\n", k + 1, i + 1, j + 1, F[k].at(i, j));
                    text += line;
                }
    SdpaFile f;
    SdpaError err;
    ASSERT_TRUE(read(text, &f, &err)) << err.message;
    SdpaProblem P;
    ASSERT_TRUE(sdpaToProblem(f, &P, &err)) << err.message;
    const SdpLmi& L = P.problem.lmi[0];
    const int rank[m] = {2, 4, 1, 2};
    int64_t plus = 0, minus = 0;
    for (int k = 0; k < m; ++k) {
        const int64_t np = static_cast<int64_t>(L.scalarCounts[k]), nm = static_cast<int64_t>(L.scalarCounts[m + k]);
        EXPECT_EQ(np + nm, rank[k]) << "F_" << k + 1;
        Dense got(d);
        double big = 0;
        for (int64_t t = 0; t < np + nm; ++t) {
            const double* u = t < np ? L.scalarPlusColumns + (plus + t) * L.scalarPlusLd
                                     : L.scalarMinusColumns + (minus + t - np) * L.scalarMinusLd;
            for (int i = 0; i < d; ++i)
                for (int j = 0; j < d; ++j) got.at(i, j) += (t < np ? 1 : -1) * u[i] * u[j];
        }
        for (int q = 0; q < d * d; ++q) big = std::max(big, std::fabs(got.v[q] - F[k].v[q]));
        EXPECT_LE(big, 1e-13) << "F_" << k + 1;
        plus += np;
        minus += nm;
    }
    releaseSdpaProblem(&P);
    releaseSdpa(&f);
}
