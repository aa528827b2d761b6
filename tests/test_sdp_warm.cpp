// Warm starts of the solver core: a sweep of nearby problems solved from
// the previous solution gives the cold solve's results in fewer iterations
// in total; starts that do not fit the problem are refused by sdpCheckStart;
// starts far off, at zero or at the optimum of another problem change no
// status and no value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sdp/solver.h"
#include "sdp/warm_start.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

using Vec = std::vector<double>;

// A random SDPA problem with a strictly feasible and a strictly dual
// feasible point: m variables, one block of order d and a diagonal block of
// order nd (LP rows). F0 = sum xh_i F_i - I, c_i = <F_i, Zh> with Zh > 0.
std::string randomSdpa(unsigned seed, int m, int d, int nd) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    // Both blocks share one dense column-major matrix of order n: rows 0 .. d-1 are the
    // semidefinite block, d .. n-1 the diagonal one. The entries between the two stay zero in
    // every F_i, and so in F_0.
    const int n = d + nd;
    std::vector<Vec> F(m + 1, Vec(static_cast<size_t>(n) * n, 0.0));
    Vec xh(m);
    for (int i = 1; i <= m; ++i) {
        for (int j = 0; j < d; ++j)
            for (int r = 0; r <= j; ++r) F[i][r + j * n] = F[i][j + r * n] = u(gen);
        for (int j = d; j < n; ++j) F[i][j + j * n] = u(gen);
        xh[i - 1] = u(gen);
    }
    // With this F_0, sum xh_i F_i - F_0 is the identity at x = xh, so xh is strictly feasible
    // whatever the seed drew. The subtraction of 1 on the diagonal below completes it.
    for (int i = 1; i <= m; ++i)
        for (size_t e = 0; e < F[0].size(); ++e) F[0][e] += xh[i - 1] * F[i][e];
    for (int j = 0; j < n; ++j) F[0][j + j * n] -= 1;
    // Zh is diagonal with entries of at least 1, hence positive definite; taking c_i as its inner
    // product with F_i makes it satisfy the dual equalities exactly, up to rounding.
    Vec Zh(static_cast<size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j) Zh[j + j * n] = 1 + 0.5 * std::fabs(u(gen));
    // A negative size marks a diagonal block in the SDPA format: d = 8, nd = 3 gives the size line
    // "8 -3", and nd = 0 gives one block and no second size.
    std::string text = std::to_string(m) + (nd > 0 ? "\n2\n" : "\n1\n") + std::to_string(d) +
                       (nd > 0 ? " " + std::to_string(-nd) : std::string()) + "\n";
    for (int i = 1; i <= m; ++i) {
        double c = 0;
        for (size_t e = 0; e < Zh.size(); ++e) c += F[i][e] * Zh[e];
        char buf[64];
        // 17 significant digits bring a double back unchanged when the text is read, so the
        // feasible points built above hold for the problem that is solved.
        std::snprintf(buf, sizeof buf, "%.17g ", c);
        text += buf;
    }
    text += "\n";
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j < n; ++j)
            for (int r = 0; r <= j; ++r) {
                const double v = F[i][r + j * n];
                if (v == 0) continue;
                // Indices in the text are 1-based and count from the start of their own block.
                // With d = 8, the entry r = j = 9 is in block 2 with offset 8 and is written as "2
                // 2 2" after the matrix number.
                const int blk = j < d ? 1 : 2, o = j < d ? 0 : d;
                if (blk == 2 && r != j) continue;
                char buf[96];
                std::snprintf(buf, sizeof buf, "%d %d %d %d %.17g\n", i, blk, r - o + 1, j - o + 1, v);
                text += buf;
            }
    return text;
}

// A problem read from SDPA text, and the outputs of its solves.
struct Case {
    SdpaFile file;
    SdpaProblem sp;
    Vec c0;  // the cost as read
    // The expectations here do not stop the test when reading fails; they record a failure and
    // carry on. c0 is a copy because the sweep overwrites sp.c and forms each new cost from the
    // one read.
    explicit Case(const std::string& text) {
        SdpaError e;
        EXPECT_TRUE(readSdpaText(text.data(), text.size(), "warm", nullptr, &file, &e)) << e.message;
        EXPECT_TRUE(sdpaToProblem(file, &sp, &e)) << e.message;
        c0.assign(sp.c, sp.c + static_cast<int64_t>(sp.layout[3]));
    }
    ~Case() {
        releaseSdpaProblem(&sp);
        releaseSdpa(&file);
    }
    // The destructor releases sp and file, so a member-wise copy would have two objects release
    // the same problem.
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;
};

// The pointers in r and Zp aim at the vectors of the object that solve() filled. Moving it keeps
// them valid, since the buffers move along; after a copy they still aim at the source, so a copy
// should be read through its vectors, or through start(), and the plain numbers in r.
struct Solution {
    SdpResult r;
    Vec x, z, y, zlo, zup;
    std::vector<Vec> Z;
    std::vector<double*> Zp;
    std::vector<const double*> Zc;
    // The solution as a start; Zc is formed here, from this object's own
    // arrays (a copied Solution's pointers would be the original's).
    SdpStart start() {
        // Clearing first lets start() be called repeatedly on one Solution without the matrices
        // piling up. The returned start only borrows the arrays: it is good while this object
        // lives and its vectors are not reassigned.
        Zc.clear();
        for (const auto& Zk : Z) Zc.push_back(Zk.data());
        SdpStart s;
        s.x = x.data();
        s.nZ = static_cast<int>(Zc.size());
        s.Z = Zc.data();
        s.z = z.data();
        s.y = y.data();
        s.zlo = zlo.data();
        s.zup = zup.data();
        return s;
    }
};

// Allocates every output array, solves by the NT method, and returns the arrays with the result. A
// null start means a cold solve; both kinds use the same settings otherwise, so their iteration
// counts can be compared.
Solution solve(const SdpProblem& p, const SdpStart* start) {
    Solution o;
    // The extra entry here and in the arrays below keeps them nonempty when a count is zero, so
    // that data() is not null.
    std::vector<int> order(p.nLmi + p.nFloor + p.nCeil + 1);
    SdpSizes sz;
    sdpOutputSizes(p, order.data(), &sz);
    o.x.assign(sz.N, 0);
    o.z.assign(sz.nl + 1, 0);
    o.y.assign(sz.ne + 1, 0);
    o.zlo.assign(sz.nScalar + 1, 0);
    o.zup.assign(sz.nScalar + 1, 0);
    for (int k = 0; k < sz.nZ; ++k) o.Z.emplace_back(static_cast<size_t>(order[k]) * order[k], 0.0);
    for (auto& Zk : o.Z) o.Zp.push_back(Zk.data());
    o.r.x = o.x.data();
    o.r.z = o.z.data();
    o.r.y = o.y.data();
    o.r.zlo = o.zlo.data();
    o.r.zup = o.zup.data();
    o.r.Z = o.Zp.data();
    SdpSettings s;
    s.method = sdpMethodNt;
    s.start = start;
    SdpError err{};
    // Poor starts must pass this check too: it judges whether a start fits the problem, not
    // whether it is any good.
    if (start != nullptr) {
        EXPECT_TRUE(sdpCheckStart(p, *start, &err)) << err.message;
    }
    EXPECT_TRUE(sdpSolve(p, s, SdpMemory(), SdpOutput(), &o.r, &err)) << err.message;
    return o;
}

// Near zero this is an absolute difference and for large values a relative one. A bound of 1e-7
// allows about 1e-7 between optima near 0, and about 1e-5 between optima near 50 (1e-7 * 101).
double relDiff(double a, double b) { return std::fabs(a - b) / (1 + std::fabs(a) + std::fabs(b)); }

TEST(SdpWarm, SweepOfCostsSavesIterationsAndKeepsResults) {
    struct Row {
        unsigned seed;
        int m, d, nd;
        double step;  // of the cost, relative to its norm
    };
    const Row rows[] = {{1, 10, 8, 3, 0.01}, {2, 20, 12, 0, 0.01}, {3, 6, 5, 4, 0.03}};
    for (const Row& row : rows) {
        Case k(randomSdpa(row.seed, row.m, row.d, row.nd));
        std::mt19937 gen(row.seed + 100);
        std::normal_distribution<double> g;
        Vec dc(row.m);
        double ndc = 0, nc = 0;
        for (int i = 0; i < row.m; ++i) dc[i] = g(gen), ndc += dc[i] * dc[i], nc += k.c0[i] * k.c0[i];
        int cold = 0, warm = 0;
        Solution prev;
        for (int step = 0; step < 10; ++step) {
            // The square root scales dc to the norm of c0, so consecutive costs differ by row.step
            // of that norm: with 0.01, step 9 is 9% away from c0. Step 0 is c0 itself.
            for (int i = 0; i < row.m; ++i) k.sp.c[i] = k.c0[i] + step * row.step * dc[i] * std::sqrt(nc / ndc);
            Solution c = solve(k.sp.problem, nullptr);
            ASSERT_EQ(c.r.status, sdpSolved) << "seed " << row.seed << " step " << step;
            cold += c.r.iterations;
            // The first problem has no predecessor, so its cold count goes into both totals and
            // any difference comes from the nine warm solves.
            if (step == 0) {
                warm += c.r.iterations;
                prev = c;
                continue;
            }
            const SdpStart st = prev.start();
            Solution w = solve(k.sp.problem, &st);
            EXPECT_EQ(w.r.status, sdpSolved) << "seed " << row.seed << " step " << step << ": " << w.r.reason;
            // The reference is the cold solve of the same cost, not the previous step.
            EXPECT_LE(relDiff(w.r.primal, c.r.primal), 1e-7) << "seed " << row.seed << " step " << step;
            EXPECT_LE(w.r.relgap, 1e-8);
            EXPECT_LE(w.r.pres, 1e-8);
            EXPECT_LE(w.r.dres, 1e-8);
            warm += w.r.iterations;
            // The next start is the warm solution, not the cold one, so errors building up along
            // the chain would show in later steps. The copy owns its arrays and outlives w.
            prev = w;
        }
        // Only the totals are compared; a single warm solve may take as many iterations as its
        // cold one, or more.
        EXPECT_LT(warm, cold) << "seed " << row.seed;
    }
}

TEST(SdpWarm, OwnSolutionAsStartNeedsFewerIterations) {
    Case k(randomSdpa(4, 12, 10, 2));
    Solution c = solve(k.sp.problem, nullptr);
    ASSERT_EQ(c.r.status, sdpSolved);
    const SdpStart st = c.start();
    Solution w = solve(k.sp.problem, &st);
    EXPECT_EQ(w.r.status, sdpSolved);
    EXPECT_LE(relDiff(w.r.primal, c.r.primal), 1e-8);
    // At least two iterations must be saved: a cold solve of 12 allows a warm one of 10 at most.
    EXPECT_LE(w.r.iterations + 2, c.r.iterations);
}

// Starts of no use (far off, zero, the optimum of another problem, a dual
// that is not semidefinite): the same status and value as the cold solve,
// in at most three iterations more.
TEST(SdpWarm, PoorStartsChangeNoResult) {
    Case k(randomSdpa(5, 10, 8, 3));
    // The same m, d and nd as the problem under test, so its optimum fits in every dimension and
    // is wrong only in its values.
    Case other(randomSdpa(6, 10, 8, 3));
    Solution c = solve(k.sp.problem, nullptr);
    Solution o = solve(other.sp.problem, nullptr);
    ASSERT_EQ(c.r.status, sdpSolved);
    const int m = 10;
    // 1e300 is finite, so it passes the check for NaN and Inf, yet its square is beyond the range
    // of a double. These vectors must outlive rows, whose starts hold pointers to them.
    Vec far(m, 1e8), huge(m, 1e300), zero(m, 0.0), alt(m);
    for (int i = 0; i < m; ++i) alt[i] = (i % 2 ? -1 : 1) * 50.0;
    Vec negZ(static_cast<size_t>(8) * 8, 0.0);
    for (int i = 0; i < 8; ++i) negZ[i + i * 8] = -1;
    const double* negZs[1] = {negZ.data()};
    struct Row {
        const char* name;
        SdpStart st;
    };
    std::vector<Row> rows;
    SdpStart s;
    s.x = far.data();
    rows.push_back({"far x0", s});
    s.x = huge.data();
    rows.push_back({"x0 whose A(x0) overflows", s});
    s.x = zero.data();
    rows.push_back({"zero x0", s});
    s.x = alt.data();
    rows.push_back({"alternating x0 of size 50", s});
    rows.push_back({"another problem's optimum", o.start()});
    // A separate start with no x: the dual matrix is given alone, just as the rows above that set
    // s.x give no dual.
    SdpStart d;
    d.nZ = 1;
    d.Z = negZs;
    rows.push_back({"negative definite Z0", d});
    for (const Row& row : rows) {
        Solution w = solve(k.sp.problem, &row.st);
        EXPECT_EQ(w.r.status, sdpSolved) << row.name << ": " << w.r.reason;
        EXPECT_LE(relDiff(w.r.primal, c.r.primal), 1e-7) << row.name;
        EXPECT_LE(w.r.iterations, c.r.iterations + 3) << row.name;
    }
}

std::string sdplibPath(const char* name) {
    std::string here = __FILE__;
    // Cuts the source path at its last "/tests/" to reach the project's root, so the path given to
    // the compiler must contain that part, with forward slashes.
    return here.substr(0, here.rfind("/tests/")) + "/data/sdplib/" + name;
}

// Infeasible and unbounded problems started from points that are feasible
// for nothing: the certificates of the cold solve.
TEST(SdpWarm, CertificatesStayWithAnyStart) {
    struct Row {
        const char* file;
        SdpStatus status;
    };
    const Row rows[] = {{"infp1.dat-s", sdpInfeasible}, {"infd1.dat-s", sdpUnbounded}};
    for (const Row& row : rows) {
        SdpaFile f;
        SdpaError e;
        ASSERT_TRUE(readSdpaFile(sdplibPath(row.file).c_str(), nullptr, &f, &e)) << e.message;
        SdpaProblem sp;
        ASSERT_TRUE(sdpaToProblem(f, &sp, &e)) << e.message;
        const int64_t m = static_cast<int64_t>(sp.layout[3]);
        Solution c = solve(sp.problem, nullptr);
        EXPECT_EQ(c.r.status, row.status) << row.file;
        for (double scale : {1.0, -3.0, 1e4}) {
            Vec x0(m);
            // The sine gives a repeatable vector of mixed signs; the scales then flip it and
            // stretch it to about 1e4.
            for (int64_t i = 0; i < m; ++i) x0[i] = scale * std::sin(1.0 + static_cast<double>(i));
            SdpStart st = c.start();  // the cold solve's certificate as the dual
            st.x = x0.data();
            Solution w = solve(sp.problem, &st);
            EXPECT_EQ(w.r.status, row.status) << row.file << " x0 scale " << scale;
        }
        releaseSdpaProblem(&sp);
        releaseSdpa(&f);
    }
}

// Every field of a start that does not fit is refused by name.
TEST(SdpWarm, StartsThatDoNotFitAreRefused) {
    // Four variables, a block of order 3 and two LP rows: a fitting start has 4 entries in x, 9 in
    // Z{1} and 2 in z.
    Case k(randomSdpa(7, 4, 3, 2));
    const SdpProblem& p = k.sp.problem;
    Vec x(4, 0.0), x5(5, 0.0), xnan(4, 0.0), Z(9, 0.0), Znan(9, 0.0), Z4(16, 0.0), z(2, 0.0), z3(3, 0.0);
    // Messages count from 1 and by columns: xnan[2] is reported as x0(3), and Znan[4] of the 3 x 3
    // matrix as Z{1}(2, 2).
    xnan[2] = NAN;
    Znan[4] = INFINITY;
    const double* Zs[1] = {Z.data()};
    const double* ZsNan[1] = {Znan.data()};
    const double* Zs4[1] = {Z4.data()};
    SdpShape xBad;
    // A 2 x 2 array has the right number of entries, 4, and must still be refused because it is
    // not a vector.
    xBad.rows = 2, xBad.cols = 2, xBad.held = true;
    SdpShape x5Shape;
    x5Shape.rows = 5, x5Shape.cols = 1, x5Shape.held = true;
    SdpShape z4Shape;
    z4Shape.rows = 4, z4Shape.cols = 4, z4Shape.held = true;
    struct Row {
        const char* fragment;
        SdpStart st;
    };
    std::vector<Row> rows;
    SdpStart s;
    s.x = x5.data(), s.xShape = x5Shape;
    rows.push_back({"opts.x0 is 5 x 1; it must be a vector of 4 entries", s});
    // Each row begins from a default start, so that it has a single misfit and the message can
    // only be about that one.
    s = SdpStart();
    s.x = x.data(), s.xShape = xBad;
    rows.push_back({"opts.x0 is 2 x 2", s});
    s = SdpStart();
    s.x = xnan.data();
    rows.push_back({"opts.x0(3) is NaN", s});
    s = SdpStart();
    // Zs holds one pointer, so the wrong count has to be refused before a second matrix is looked
    // up.
    s.Z = Zs, s.nZ = 2;
    rows.push_back({"opts.dual0.Z has 2 dual matrices; the problem has 1", s});
    s = SdpStart();
    s.Z = Zs4, s.nZ = 1, s.ZShape = &z4Shape;
    rows.push_back({"opts.dual0.Z{1} is 4 x 4; block 1 has order 3", s});
    s = SdpStart();
    s.Z = ZsNan, s.nZ = 1;
    rows.push_back({"opts.dual0.Z{1}(2, 2) is Inf", s});
    s = SdpStart();
    SdpShape z3Shape;
    z3Shape.rows = 3, z3Shape.cols = 1, z3Shape.held = true;
    // The dual of the LP rows is a field of its own here, but messages name it as the last cell of
    // Z.
    s.z = z3.data(), s.zShape = z3Shape;
    rows.push_back({"opts.dual0.Z{end} is 3 x 1; it must be a vector of 2 entries", s});
    for (const Row& row : rows) {
        SdpError err{};
        EXPECT_FALSE(sdpCheckStart(p, row.st, &err)) << row.fragment;
        EXPECT_STREQ(err.id, "badStart") << row.fragment;
        EXPECT_NE(std::strstr(err.message, row.fragment), nullptr) << err.message;
    }
    // The counterpart of the refusals: the same arrays with the right sizes pass, with no shapes
    // set and y, zlo and zup left out.
    SdpStart fits;
    fits.x = x.data();
    fits.Z = Zs, fits.nZ = 1;
    fits.z = z.data();
    SdpError err{};
    EXPECT_TRUE(sdpCheckStart(p, fits, &err)) << err.message;
}

}  // namespace
