// The command line oxsdp as a user runs it: the built program started as a
// process on SDPA files, its exit status, what it prints and what --out
// writes. OX_OXSDP_PATH (the program) and OX_SOURCE_DIR come from CMake.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sdp/settings.h"

extern char** environ;

namespace {

struct CliRun {
    int code = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A folder of this test's own, for fixtures and outputs.
std::string scratchDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/test_sdp_cli.XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

std::string writeFixture(const std::string& name, const std::string& text) {
    const std::string path = scratchDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string sdplib(const char* name) { return std::string(OX_SOURCE_DIR) + "/data/sdplib/" + name + ".dat-s"; }

// Runs oxsdp with args; stdout and stderr through files of the scratch folder.
CliRun oxsdp(const std::vector<std::string>& args) {
    const std::string outPath = scratchDir() + "/stdout", errPath = scratchDir() + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    const std::string program = OX_OXSDP_PATH;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    CliRun r;
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

// The text after "key: " on a line of the summary ("" when missing).
std::string summaryText(const std::string& out, const std::string& key) {
    const std::string text = "\n" + out;
    const size_t at = text.find("\n" + key + ": ");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 3;
    return text.substr(from, text.find('\n', from) - from);
}

// The number that starts it (NaN when missing).
double summaryValue(const std::string& out, const std::string& key) {
    const std::string text = summaryText(out, key);
    return text.empty() ? NAN : std::strtod(text.c_str(), nullptr);
}

const double kTruss1 = -8.9999963152868905;  // data/sdplib/optima.csv

}  // namespace

TEST(SdpCli, HelpListsEveryOptionAndExitsZero) {
    const CliRun r = oxsdp({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("usage: oxsdp FILE.dat-s"), std::string::npos);
    for (const char* flag : {"--tol", "--gap-tol", "--max-iter", "--step", "--method", "--quiet", "--out"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
    for (int k = 0; sdpOptionNames[k] != nullptr; ++k) {
        std::string flag = "--";
        for (const char* c = sdpOptionNames[k]; *c; ++c) {
            if (*c >= 'A' && *c <= 'Z') flag += '-';
            flag += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        }
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
    }
    for (const char* code : {"0 solved", "1 inaccurate", "2 bad input", "3 infeasible", "4 unbounded", "5 stalled"})
        EXPECT_NE(r.out.find(code), std::string::npos) << code;
}

// Every misuse of the command line: exit 2, nothing on stdout, and a reason
// on stderr that names what was wrong. The values are refused by the same
// rules as ox_sdp's options.
TEST(SdpCli, BadArgumentsExitTwoNamingTheArgument) {
    const std::string file = sdplib("truss1");
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    const Case cases[] = {
        {{file, "--bogus"}, "--bogus"},
        {{file, "--tol"}, "--tol"},     // no value
        {{file, "--tol", "0"}, "tol"},  // not positive
        {{file, "--tol", "-1e-8"}, "tol"},
        {{file, "--tol", "1e-8x"}, "--tol"},  // not a number
        {{file, "--tol=nan"}, "tol"},
        {{file, "--max-iter", "2.5"}, "maxIter"},  // not whole
        {{file, "--max-iter", "0"}, "maxIter"},
        {{file, "--step", "1"}, "step"},
        {{file, "--method", "fast"}, "method"},
        {{file, "--tol", "1e-3", "--reduced-tol", "1e-5"}, "reducedTol"},
        {{file, "--out"}, "--out"},
        {{file, file}, "one FILE"},
        {{}, "usage"},
        {{"-x", file}, "-x"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const CliRun r = oxsdp(c.args);
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << line << "\nstderr: " << r.err;
        EXPECT_EQ(r.out.find("status:"), std::string::npos) << line;
    }
}

// A file that cannot be read, or one that is not SDPA: exit 2 and
// "FILE:LINE: reason" (the line where the fault is) on stderr.
TEST(SdpCli, MalformedFileExitsTwoWithFileAndLine) {
    struct Case {
        const char* name;
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"word.dat-s", "1\n1\n2\n1.0\n0 1 1 1 1.0\n1 1 1 1 abc\n", 6},   // not a number
        {"index.dat-s", "1\n1\n2\n1.0\n1 1 3 3 1.0\n", 5},               // index past the block's order
        {"block.dat-s", "1\n1\n2\n1.0\n1 2 1 1 1.0\n", 5},               // no block 2
        {"short.dat-s", "1\n1\n2\n1.0\n1 1 1 1\n", 5},                   // entry of 4 numbers
        {"twice.dat-s", "1\n1\n2\n1.0\n1 1 1 1 1.0\n1 1 1 1 2.0\n", 6},  // entry given twice
    };
    for (const Case& c : cases) {
        const std::string path = writeFixture(c.name, c.text);
        const CliRun r = oxsdp({path});
        EXPECT_EQ(r.code, 2) << c.name;
        const std::string where = path + ":" + std::to_string(c.line) + ": ";
        EXPECT_EQ(r.err.compare(0, where.size(), where), 0) << c.name << "\nstderr: " << r.err;
        EXPECT_EQ(r.out.find("status:"), std::string::npos) << c.name;
    }
    // A file that reads but whose sizes pass the solver's ints (LP rows of
    // 2^32 + 4, indices past 2^31 that are no duplicate of (1, 1)): the file
    // named, the size named.
    const std::string huge =
        writeFixture("huge.dat-s", "1\n1\n-4294967300\n1\n1 1 1 1 1\n1 1 4294967297 4294967297 2\n");
    const CliRun h = oxsdp({huge});
    EXPECT_EQ(h.code, 2);
    EXPECT_EQ(h.err.compare(0, huge.size() + 2, huge + ": "), 0) << h.err;
    EXPECT_NE(h.err.find("4294967300"), std::string::npos) << h.err;
    EXPECT_EQ(h.err.find("duplicate"), std::string::npos) << h.err;
    const std::string missing = scratchDir() + "/no-such-file.dat-s";
    const CliRun r = oxsdp({missing});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.compare(0, missing.size(), missing), 0) << r.err;
}

TEST(SdpCli, Truss1SolvedWithIterationLinesAndSummary) {
    const CliRun r = oxsdp({sdplib("truss1")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(summaryText(r.out, "status"), "solved");
    EXPECT_NEAR(summaryValue(r.out, "primal objective"), kTruss1, 1e-6 * std::fabs(kTruss1));
    EXPECT_NEAR(summaryValue(r.out, "dual objective"), kTruss1, 1e-6 * std::fabs(kTruss1));
    EXPECT_LE(summaryValue(r.out, "relative gap"), 1e-8);
    EXPECT_LE(summaryValue(r.out, "primal residual"), 1e-8);
    EXPECT_LE(summaryValue(r.out, "dual residual"), 1e-8);
    const double iterations = summaryValue(r.out, "iterations");
    EXPECT_GE(iterations, 1);
    EXPECT_GE(summaryValue(r.out, "time"), 0);
    // One line per iteration before the summary, numbered 0 .. iterations.
    const std::string before = r.out.substr(0, r.out.find("status:"));
    int lines = 0;
    for (char ch : before) lines += ch == '\n';
    EXPECT_GE(lines, iterations + 1) << before;

    const CliRun quiet = oxsdp({sdplib("truss1"), "--quiet"});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out.compare(0, 8, "status: "), 0) << quiet.out;
}

// The header before the iteration lines and the closing line after them,
// the text the library prints for ox_sdp's verbose too; --quiet drops both.
TEST(SdpCli, HeaderAndClosingLineAroundTheIterations) {
    const CliRun r = oxsdp({sdplib("truss1")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "ox: interior-point method for a semidefinite program");
    EXPECT_EQ(lines[1], "variables   6: 6 scalars");
    EXPECT_EQ(lines[2], "constraints 7 LMI blocks (orders 2 (x6), 1)");
    EXPECT_EQ(lines[3], "method      dual scaling (chosen by method auto), 100 iterations at most, step 0.99");
    EXPECT_EQ(lines[4], "tolerances  relgap 1e-08, pres 1e-08, dres 1e-08; reduced 1e-06");
    EXPECT_EQ(lines[5].compare(0, 5, "iter "), 0) << lines[5];
    // The closing line is the last before the summary and agrees with it.
    size_t summary = 0;
    while (summary < lines.size() && lines[summary].compare(0, 8, "status: ") != 0) ++summary;
    ASSERT_LT(summary, lines.size());
    const std::string closing = lines[summary - 1];
    const int iterations = static_cast<int>(summaryValue(r.out, "iterations"));
    EXPECT_EQ(summary, static_cast<size_t>(iterations) + 8) << closing;
    const std::string head = "ox: solved after " + std::to_string(iterations) + " iterations, ";
    EXPECT_EQ(closing.compare(0, head.size(), head), 0) << closing;
    EXPECT_NE(closing.find("primal " + summaryText(r.out, "primal objective") + ", dual " +
                           summaryText(r.out, "dual objective")),
              std::string::npos)
        << closing;
    EXPECT_NE(closing.find("relgap " + summaryText(r.out, "relative gap")), std::string::npos) << closing;

    const CliRun dual = oxsdp({sdplib("truss1"), "--method", "dual", "--tol", "1e-6"});
    EXPECT_NE(dual.out.find("\nmethod      dual scaling, 100 iterations at most"), std::string::npos) << dual.out;
    EXPECT_NE(dual.out.find("\ntolerances  relgap 1e-06, pres 1e-06, dres 1e-06"), std::string::npos) << dual.out;

    const CliRun quiet = oxsdp({sdplib("truss1"), "--quiet"});
    EXPECT_EQ(quiet.out.find("ox: "), std::string::npos) << quiet.out;
}

TEST(SdpCli, OutWritesXAndOneDualMatrixPerBlock) {
    const std::string path = scratchDir() + "/truss1.sol";
    const CliRun r = oxsdp({sdplib("truss1"), "--quiet", "--out", path});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(slurp(path));
    std::string word;
    while (in >> std::ws && in.peek() == '#') std::getline(in, word);
    long m = 0;
    ASSERT_TRUE(in >> word >> m);
    ASSERT_EQ(word, "x");
    ASSERT_EQ(m, 6);  // truss1: m = 6
    std::vector<double> x(6);
    for (double& v : x) ASSERT_TRUE(in >> v);
    // c = [-1 0 -2 0 0 0]: c'x is the primal objective.
    EXPECT_NEAR(-x[0] - 2 * x[2], kTruss1, 1e-6 * std::fabs(kTruss1));
    // Blocks 2 2 2 2 2 2 1, each "Z b n" and n x n numbers, in file order.
    const int sizes[] = {2, 2, 2, 2, 2, 2, 1};
    for (int b = 0; b < 7; ++b) {
        long block = 0, n = 0;
        ASSERT_TRUE(in >> word >> block >> n) << b;
        EXPECT_EQ(word, "Z");
        EXPECT_EQ(block, b + 1);
        ASSERT_EQ(n, sizes[b]);
        std::vector<double> Z(n * n);
        for (double& v : Z) ASSERT_TRUE(in >> v);
        for (long i = 0; i < n; ++i) {
            EXPECT_GE(Z[i + i * n], -1e-8) << "block " << b + 1;
            for (long j = 0; j < n; ++j) EXPECT_EQ(Z[i + j * n], Z[j + i * n]);
        }
    }
    EXPECT_FALSE(in >> word) << "after the last block: " << word;

    const CliRun bad = oxsdp({sdplib("truss1"), "--out", scratchDir() + "/no/such/dir/x.sol"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("cannot write"), std::string::npos) << bad.err;

    // A diagonal block: "Z b -n" and its n LP duals on one line. min x
    // subject to x - 1 >= 0, x >= 0 (and 0 >= 0): x = 1, duals 1 and 0.
    const std::string lp = writeFixture("lp.dat-s", "1\n1\n-3\n1\n1 1 1 1 1.0\n1 1 2 2 1.0\n0 1 1 1 1.0\n");
    const std::string lpOut = scratchDir() + "/lp.sol";
    ASSERT_EQ(oxsdp({lp, "--quiet", "--out", lpOut}).code, 0);
    std::istringstream lpIn(slurp(lpOut));
    while (lpIn >> std::ws && lpIn.peek() == '#') std::getline(lpIn, word);
    double x1 = 0, z1 = 0, z2 = 0, z3 = 0;
    long block = 0, n = 0;
    ASSERT_TRUE(lpIn >> word >> m >> x1);
    EXPECT_EQ(word, "x");
    EXPECT_EQ(m, 1);
    EXPECT_NEAR(x1, 1, 1e-7);
    ASSERT_TRUE(lpIn >> word >> block >> n >> z1 >> z2 >> z3);
    EXPECT_EQ(word, "Z");
    EXPECT_EQ(block, 1);
    EXPECT_EQ(n, -3);
    EXPECT_NEAR(z1, 1, 1e-7);
    EXPECT_NEAR(z2, 0, 1e-7);
    EXPECT_GE(z3, 0);
    EXPECT_FALSE(lpIn >> word) << "after the last block: " << word;

    // --out naming the input: the file is read before it is replaced.
    const std::string copy = writeFixture("truss1-copy.dat-s", slurp(sdplib("truss1")));
    const CliRun same = oxsdp({copy, "--quiet", "--out", copy});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(slurp(copy).compare(0, 20, "# oxsdp solution of "), 0);
}

// The statuses' exit codes on problems whose outcome is known.
TEST(SdpCli, ExitCodeSaysTheStatus) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* status;
    };
    const Case cases[] = {
        {{sdplib("infp1"), "--quiet"}, 3, "infeasible"},
        {{sdplib("infd1"), "--quiet"}, 4, "unbounded"},
        {{sdplib("truss1"), "--quiet", "--max-iter", "1"}, 5, "limit"},
        // A file of exactly one entry, one number a line: min x, x E11 >= 0.
        {{writeFixture("one.dat-s", "1\n1\n2\n1\n1 1 1 1 1.0\n"), "--quiet"}, 0, "solved"},
        // Latin-1 bytes in comments and in the notes after the numbers.
        {{writeFixture("latin1.dat-s", "\" caf\xe9\n* \xff\n1 = m\xfc\n1\n2\n1\n0 1 1 2 3\n1 1 1 1 1\n1 1 2 2 1\n"),
          "--quiet"},
         0,
         "solved"},
    };
    for (const Case& c : cases) {
        const CliRun r = oxsdp(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.out << r.err;
        EXPECT_EQ(summaryText(r.out, "status"), c.status) << c.args[0];
    }
}
