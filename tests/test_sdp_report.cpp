// What a verbose solve prints through the caller's SdpOutput: the header
// (sizes, method, tolerances) before the iteration lines and the closing
// line after them, on SDPA problems read with the reader; and the runs of
// block orders the header prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sdp/report.h"
#include "sdp/solver.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

void collect(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

// The lines of one solve of an SDPA text with the given settings.
struct Solve {
    std::vector<std::string> lines;
    SdpResult r;
};

Solve solveText(const char* text, const SdpSettings& s) {
    Solve run;
    SdpaFile f;
    SdpaError e;
    EXPECT_TRUE(readSdpaText(text, std::string(text).size(), "fixture", nullptr, &f, &e)) << e.message;
    SdpaProblem sp;
    EXPECT_TRUE(sdpaToProblem(f, &sp, &e)) << e.message;
    SdpOutput out;
    out.line = collect;
    out.context = &run.lines;
    SdpError err{};
    EXPECT_TRUE(sdpSolve(sp.problem, s, SdpMemory(), out, &run.r, &err)) << err.message;
    releaseSdpaProblem(&sp);
    releaseSdpa(&f);
    return run;
}

// min x1 + x2 subject to [x1 1; 1 x2] >= 0, x1 >= 0.5 and x2 >= 0 (a
// diagonal block of two rows): 2 at x = (1, 1).
const char* kHyperbola =
    "2\n2\n2 -2\n1 1\n"
    "0 1 1 2 1\n"
    "1 1 1 1 1\n1 2 1 1 1\n"
    "2 1 2 2 1\n2 2 2 2 1\n"
    "0 2 1 1 0.5\n";

TEST(SdpReport, HeaderBeforeTheIterationsAndOneClosingLineAfter) {
    SdpSettings s;
    s.verbose = 1;
    const Solve run = solveText(kHyperbola, s);
    ASSERT_EQ(run.r.status, sdpSolved);
    const std::vector<std::string>& l = run.lines;
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ(l[0], "ox: interior-point method for a semidefinite program");
    EXPECT_EQ(l[1], "variables   2: 2 scalars");
    EXPECT_EQ(l[2], "constraints 1 LMI block (order 2), 2 LP rows");
    EXPECT_EQ(l[3].rfind("method      ", 0), 0u) << l[3];
    EXPECT_NE(l[3].find("(chosen by method auto), 100 iterations at most, step 0.99"), std::string::npos) << l[3];
    EXPECT_EQ(l[4], "tolerances  relgap 1e-08, pres 1e-08, dres 1e-08; reduced 1e-06");
    EXPECT_EQ(l[5].rfind("iter ", 0), 0u) << l[5];
    // Column heads, iterations 0 .. n, the closing line: nothing else.
    EXPECT_EQ(l.size(), static_cast<size_t>(run.r.iterations) + 8) << l.back();
    char want[200];
    std::snprintf(want, sizeof want, "ox: solved after %d iterations, ", run.r.iterations);
    EXPECT_EQ(l.back().rfind(want, 0), 0u) << l.back();
    std::snprintf(want, sizeof want, "primal %.10e, dual %.10e", run.r.primal, run.r.dual);
    EXPECT_NE(l.back().find(want), std::string::npos) << l.back();
    EXPECT_NEAR(run.r.primal, 2, 1e-7);
}

TEST(SdpReport, SettingsAsSetAndNothingWhenQuiet) {
    SdpSettings s;
    s.verbose = 1;
    SdpError err{};
    ASSERT_TRUE(sdpSetMethod(&s, "nt", &err));
    ASSERT_TRUE(sdpSetOption(&s, "tol", 1e-6, &err));
    ASSERT_TRUE(sdpSetOption(&s, "dresTol", 1e-7, &err));
    ASSERT_TRUE(sdpSetOption(&s, "maxIter", 2, &err));
    const Solve run = solveText(kHyperbola, s);
    ASSERT_GE(run.lines.size(), 5u);
    EXPECT_EQ(run.lines[3], "method      nt, 2 iterations at most, step 0.99");
    EXPECT_EQ(run.lines[4], "tolerances  relgap 1e-06, pres 1e-06, dres 1e-07; reduced 1e-06");
    EXPECT_EQ(run.lines.back().rfind("ox: limit after 2 iterations, ", 0), 0u) << run.lines.back();

    s.verbose = 0;
    EXPECT_TRUE(solveText(kHyperbola, s).lines.empty());
}

TEST(SdpReport, OrdersInRuns) {
    struct Case {
        std::vector<int> orders;
        int maxRuns;
        const char* want;
    };
    const Case cases[] = {
        {{2, 2, 2, 2, 2, 2, 1}, 6, "2 (x6), 1"},
        {{5}, 6, "5"},
        {{3, 4, 3}, 6, "3, 4, 3"},
        {{1, 2, 3, 4, 9, 5}, 3, "1, 2, 3, ... (largest 9)"},
        {{}, 6, ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        formatOrders(c.orders.data(), static_cast<int>(c.orders.size()), c.maxRuns, buf, sizeof buf);
        EXPECT_STREQ(buf, c.want);
    }
    // A buffer too small cuts the text and ends it.
    const int many[] = {100000, 200000, 300000};
    char small[8];
    formatOrders(many, 3, 6, small, sizeof small);
    EXPECT_STREQ(small, "100000,");
}

}  // namespace
