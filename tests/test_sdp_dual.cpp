// The dual-scaling method of the solver core on small problems with known
// optima: each solved by method dual to 1e-7, its point checked on the data
// (A(x) >= 0, Z >= 0, A'(Z) + G'z + E'y = c) and its value against method
// nt; and method auto handing an infeasible problem to the NT method.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sdp/solver.h"

namespace {

using Vec = std::vector<double>;
const double kInf = INFINITY;

// One LMI over scalar variables: A(x) = C + sum_k x_k (sum u u' - sum w w')
// with the columns u (plus[k]) and w (minus[k]) of each variable.
struct Lmi {
    int d = 0;
    Vec C;                                      // d x d
    std::vector<std::vector<Vec>> plus, minus;  // per variable: its columns
};

struct Case {
    std::string name;
    int N = 0;
    Vec c;
    std::vector<Lmi> lmi;
    Vec G, h;  // nl x N dense, nl
    Vec E, f;  // ne x N dense, ne
    Vec lo, up;
    double optimum = 0;
};

// The arrays an SdpProblem points at, kept alive beside it.
struct Built {
    Vec layout;
    std::vector<Vec> counts, plusCols, minusCols;
    std::vector<SdpLmi> lmi;
    std::vector<SdpIndex> gStart, gRow, eStart, eRow;
    Vec gVal, eVal;
    SdpProblem p;
};

void toCsc(const Vec& A, int64_t rows, int64_t cols, std::vector<SdpIndex>* start, std::vector<SdpIndex>* row, Vec* val,
           SdpSparse* out) {
    start->assign(cols + 1, 0);
    row->clear();
    val->clear();
    for (int64_t j = 0; j < cols; ++j) {
        for (int64_t i = 0; i < rows; ++i)
            if (A[i + j * rows] != 0) row->push_back(i), val->push_back(A[i + j * rows]);
        (*start)[j + 1] = static_cast<SdpIndex>(row->size());
    }
    out->rows = rows;
    out->cols = cols;
    out->colStart = start->data();
    out->rowIndex = row->data();
    out->value = val->data();
}

void build(const Case& k, Built* b) {
    const int N = k.N;
    b->layout = {0, 0, 0, static_cast<double>(N)};
    b->counts.resize(k.lmi.size());
    b->plusCols.resize(k.lmi.size());
    b->minusCols.resize(k.lmi.size());
    b->lmi.resize(k.lmi.size());
    for (size_t q = 0; q < k.lmi.size(); ++q) {
        const Lmi& m = k.lmi[q];
        Vec& cnt = b->counts[q];
        cnt.assign(2 * N, 0);
        for (int v = 0; v < N; ++v) {
            if (v < static_cast<int>(m.plus.size()))
                for (const Vec& u : m.plus[v])
                    b->plusCols[q].insert(b->plusCols[q].end(), u.begin(), u.end()), cnt[v]++;
            if (v < static_cast<int>(m.minus.size()))
                for (const Vec& u : m.minus[v])
                    b->minusCols[q].insert(b->minusCols[q].end(), u.begin(), u.end()), cnt[N + v]++;
        }
        SdpLmi& L = b->lmi[q];
        L.d = m.d;
        L.constTerm = m.C.data();
        L.scalarCounts = cnt.data();
        L.scalarPlusColumns = b->plusCols[q].data();
        L.scalarMinusColumns = b->minusCols[q].data();
        L.scalarPlusCols = static_cast<int64_t>(b->plusCols[q].size()) / m.d;
        L.scalarMinusCols = static_cast<int64_t>(b->minusCols[q].size()) / m.d;
        L.scalarPlusLd = L.scalarMinusLd = m.d;
    }
    SdpProblem& p = b->p;
    p.layout = b->layout.data();
    p.layoutLength = 4;
    p.c = k.c.data();
    p.lmi = b->lmi.data();
    p.nLmi = static_cast<int>(b->lmi.size());
    const int64_t nl = static_cast<int64_t>(k.h.size()), ne = static_cast<int64_t>(k.f.size());
    if (nl > 0) toCsc(k.G, nl, N, &b->gStart, &b->gRow, &b->gVal, &p.G), p.h = k.h.data();
    if (ne > 0) toCsc(k.E, ne, N, &b->eStart, &b->eRow, &b->eVal, &p.E), p.f = k.f.data();
    if (!k.lo.empty()) p.lo = k.lo.data();
    if (!k.up.empty()) p.up = k.up.data();
}

struct Solve {
    SdpResult r;
    Vec x, z, y, zlo, zup;
    std::vector<Vec> Z;
    std::vector<double*> Zp;
};

Solve solve(const Case& k, SdpMethod method) {
    Built b;
    build(k, &b);
    Solve run;
    SdpError err{};
    EXPECT_TRUE(sdpCheck(b.p, &err)) << k.name << ": " << err.id << ": " << err.message;
    std::vector<int> zOrder(k.lmi.size() + 1);
    SdpSizes sz;
    sdpOutputSizes(b.p, zOrder.data(), &sz);
    run.x.assign(sz.N, NAN);
    run.z.assign(sz.nl + 1, NAN);
    run.y.assign(sz.ne + 1, NAN);
    run.zlo.assign(sz.nScalar + 1, NAN);
    run.zup.assign(sz.nScalar + 1, NAN);
    for (int q = 0; q < sz.nZ; ++q) run.Z.emplace_back(static_cast<size_t>(zOrder[q]) * zOrder[q], NAN);
    for (auto& Zq : run.Z) run.Zp.push_back(Zq.data());
    run.r.x = run.x.data();
    run.r.z = run.z.data();
    run.r.y = run.y.data();
    run.r.zlo = run.zlo.data();
    run.r.zup = run.zup.data();
    run.r.Z = run.Zp.data();
    SdpSettings s;
    s.method = method;
    EXPECT_TRUE(sdpSolve(b.p, s, SdpMemory(), SdpOutput(), &run.r, &err)) << k.name << ": " << err.message;
    return run;
}

// Whether the symmetric d x d X + tol I has a Cholesky factor.
bool semidefinite(Vec X, int d, double tol) {
    for (int i = 0; i < d; ++i) X[i + i * d] += tol;
    for (int j = 0; j < d; ++j) {
        for (int k = 0; k < j; ++k) X[j + j * d] -= X[j + k * d] * X[j + k * d];
        if (!(X[j + j * d] > 0)) return false;
        X[j + j * d] = std::sqrt(X[j + j * d]);
        for (int i = j + 1; i < d; ++i) {
            for (int k = 0; k < j; ++k) X[i + j * d] -= X[i + k * d] * X[j + k * d];
            X[i + j * d] /= X[j + j * d];
        }
    }
    return true;
}

double quad(const Vec& Z, const Vec& u, int d) {
    double s = 0;
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) s += u[i] * Z[i + j * d] * u[j];
    return s;
}

// x primal feasible, (Z, z, zlo, zup, y) dual feasible, to tol, on the
// case's own dense data.
void checkPoint(const Case& k, const Solve& run, double tol) {
    const int N = k.N;
    const size_t nl = k.h.size(), ne = k.f.size();
    Vec res(k.c.begin(), k.c.end());
    for (auto& v : res) v = -v;
    for (size_t q = 0; q < k.lmi.size(); ++q) {
        const Lmi& m = k.lmi[q];
        Vec A = m.C;
        for (int v = 0; v < N; ++v) {
            double a = 0;
            if (v < static_cast<int>(m.plus.size()))
                for (const Vec& u : m.plus[v]) {
                    for (int i = 0; i < m.d; ++i)
                        for (int j = 0; j < m.d; ++j) A[i + j * m.d] += run.x[v] * u[i] * u[j];
                    a += quad(run.Z[q], u, m.d);
                }
            if (v < static_cast<int>(m.minus.size()))
                for (const Vec& u : m.minus[v]) {
                    for (int i = 0; i < m.d; ++i)
                        for (int j = 0; j < m.d; ++j) A[i + j * m.d] -= run.x[v] * u[i] * u[j];
                    a -= quad(run.Z[q], u, m.d);
                }
            res[v] += a;
        }
        EXPECT_TRUE(semidefinite(A, m.d, tol)) << k.name << ": A(x) of block " << q;
        EXPECT_TRUE(semidefinite(run.Z[q], m.d, tol)) << k.name << ": Z of block " << q;
    }
    for (size_t i = 0; i < nl; ++i) {
        double s = k.h[i];
        for (int v = 0; v < N; ++v) s += k.G[i + v * nl] * run.x[v], res[v] += k.G[i + v * nl] * run.z[i];
        EXPECT_GE(s, -tol) << k.name << ": LP row " << i;
        EXPECT_GE(run.z[i], -tol) << k.name << ": z " << i;
    }
    for (size_t i = 0; i < ne; ++i) {
        double s = -k.f[i];
        for (int v = 0; v < N; ++v) s += k.E[i + v * ne] * run.x[v], res[v] += k.E[i + v * ne] * run.y[i];
        EXPECT_NEAR(s, 0, tol) << k.name << ": equality " << i;
    }
    for (int v = 0; v < N; ++v) {
        if (!k.lo.empty() && std::isfinite(k.lo[v])) {
            EXPECT_GE(run.x[v] - k.lo[v], -tol) << k.name;
            res[v] += run.zlo[v];
        }
        if (!k.up.empty() && std::isfinite(k.up[v])) {
            EXPECT_GE(k.up[v] - run.x[v], -tol) << k.name;
            res[v] -= run.zup[v];
        }
        EXPECT_NEAR(res[v], 0, tol * (1 + std::fabs(k.c[v]))) << k.name << ": dual equation " << v;
    }
}

Vec unit(int d, int i, double s = 1) {
    Vec u(d, 0);
    u[i] = s;
    return u;
}

// Max-cut relaxation of a graph on d nodes: minimise sum x_i subject to
// Diag(x) - L/4 >= 0 (its optimum is the cut bound).
Case maxCut(const std::string& name, int d, const std::vector<std::pair<int, int>>& edges, double optimum) {
    Case k;
    k.name = name;
    k.N = d;
    k.c.assign(d, 1);
    Lmi m;
    m.d = d;
    m.C.assign(d * d, 0);
    for (auto e : edges) {
        m.C[e.first + e.first * d] -= 0.25, m.C[e.second + e.second * d] -= 0.25;
        m.C[e.first + e.second * d] += 0.25, m.C[e.second + e.first * d] += 0.25;
    }
    m.plus.resize(d);
    for (int i = 0; i < d; ++i) m.plus[i].push_back(unit(d, i));
    k.lmi.push_back(m);
    k.optimum = optimum;
    return k;
}

// Lovasz theta of the graph: minimise t subject to t I - J - sum_{ij in E}
// y_ij (E_ij + E_ji) >= 0; E_ij + E_ji = (a a' - b b') / 2 with
// a = e_i - e_j, b = e_i + e_j.
Case theta(const std::string& name, int d, const std::vector<std::pair<int, int>>& edges, double optimum) {
    Case k;
    k.name = name;
    k.N = 1 + static_cast<int>(edges.size());
    k.c.assign(k.N, 0);
    k.c[0] = 1;
    Lmi m;
    m.d = d;
    m.C.assign(d * d, -1);
    m.plus.resize(k.N);
    m.minus.resize(k.N);
    for (int i = 0; i < d; ++i) m.plus[0].push_back(unit(d, i));
    const double r = std::sqrt(0.5);
    for (size_t e = 0; e < edges.size(); ++e) {
        Vec a(d, 0), b(d, 0);
        a[edges[e].first] = r, a[edges[e].second] = -r;
        b[edges[e].first] = r, b[edges[e].second] = r;
        m.plus[1 + e].push_back(b);  // -(E_ij + E_ji) = (b b' - a a') / 2
        m.minus[1 + e].push_back(a);
    }
    k.lmi.push_back(m);
    k.optimum = optimum;
    return k;
}

std::vector<std::pair<int, int>> cycle(int d) {
    std::vector<std::pair<int, int>> e;
    for (int i = 0; i < d; ++i) e.push_back({i, (i + 1) % d});
    return e;
}

// A 1 x 1 block -1 + x_1 + ... + x_9 >= 0 with x >= 0, min sum k x_k: x =
// e_1. Its 9 columns on an order of 1 take the Schur matrix through
// evaluateCore; the other cases' blocks through the columns' own products
// with S^-1.
Case manyColumns() {
    Case k;
    k.name = "block of more columns than 8 times its order";
    k.N = 9;
    Lmi m;
    m.d = 1;
    m.C = {-1};
    for (int v = 0; v < 9; ++v) {
        k.c.push_back(v + 1);
        m.plus.push_back({Vec{1.0}});
    }
    k.lmi.push_back(m);
    k.lo.assign(9, 0);
    k.up.assign(9, kInf);
    k.optimum = 1;
    return k;
}

std::vector<Case> cases() {
    std::vector<Case> t;
    t.push_back(maxCut("max-cut of the 5-cycle", 5, cycle(5), (25 + 5 * std::sqrt(5.0)) / 8));
    t.push_back(maxCut("max-cut of K4", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 4));
    t.push_back(theta("theta of the 5-cycle", 5, cycle(5), std::sqrt(5.0)));
    {
        // min -x1 - 2 x2, x1 + x2 <= 4, 0 <= x <= 3: x = (1, 3).
        Case k;
        k.name = "LP with bounds";
        k.N = 2;
        k.c = {-1, -2};
        k.G = {-1, -1};
        k.h = {4};
        k.lo = {0, 0};
        k.up = {3, 3};
        k.optimum = -7;
        t.push_back(k);
    }
    {
        // Max-cut of the 5-cycle with x1 = x2 and x3 + x4 = 2 x5, which
        // its optimum (every x_i equal) meets.
        Case k = maxCut("with equalities", 5, cycle(5), (25 + 5 * std::sqrt(5.0)) / 8);
        k.E = {1, 0, -1, 0, 0, 1, 0, 1, 0, -2};
        k.f = {0, 0};
        t.push_back(k);
    }
    {
        // [x1 1 0; 1 x2 0; 0 0 1 + x1 - x2] >= 0, min x1 + x2: x = (1, 1).
        // x = 0 is not feasible and I is not in the span of the
        // coefficients, so the start is through the shift.
        Case k;
        k.name = "infeasible start";
        k.N = 2;
        k.c = {1, 1};
        Lmi m;
        m.d = 3;
        m.C = {0, 1, 0, 1, 0, 0, 0, 0, 1};
        m.plus = {{unit(3, 0), unit(3, 2)}, {unit(3, 1)}};
        m.minus = {{}, {unit(3, 2)}};
        k.lmi.push_back(m);
        k.optimum = 2;
        t.push_back(k);
    }
    {
        // The LP rows beside a block: max-cut of the 5-cycle with x_i <= 1.2
        // and x_1 >= 0.1 (neither binds: x_i = 0.9045 each).
        Case k = maxCut("block and rows", 5, cycle(5), (25 + 5 * std::sqrt(5.0)) / 8);
        k.name = "block and rows";
        k.lo.assign(5, -kInf);
        k.lo[0] = 0.1;
        k.up.assign(5, 1.2);
        t.push_back(k);
    }
    t.push_back(manyColumns());
    return t;
}

TEST(SdpDual, KnownOptimaAgreeWithNt) {
    for (const Case& k : cases()) {
        const Solve d = solve(k, sdpMethodDual);
        ASSERT_EQ(d.r.status, sdpSolved) << k.name << ": " << sdpStatusName(d.r.status) << " " << d.r.reason;
        EXPECT_NEAR(d.r.primal, k.optimum, 1e-7 * (1 + std::fabs(k.optimum))) << k.name;
        EXPECT_NEAR(d.r.dual, k.optimum, 1e-7 * (1 + std::fabs(k.optimum))) << k.name;
        EXPECT_LE(d.r.relgap, 1e-8) << k.name;
        EXPECT_GT(d.r.iterations, 0) << k.name;
        EXPECT_EQ(d.r.handedOverIterations, 0) << k.name;
        checkPoint(k, d, 1e-7);
        const Solve n = solve(k, sdpMethodNt);
        ASSERT_EQ(n.r.status, sdpSolved) << k.name;
        EXPECT_NEAR(d.r.primal, n.r.primal, 1e-7 * (1 + std::fabs(k.optimum))) << k.name;
    }
}

// A slack singular at x = 0: [p^2 + x1, p q; p q, q^2 + x2] >= 0, that is
// (p^2 + x1)(q^2 + x2) >= p^2 q^2, min x1 + 2 x2: 2 sqrt(2) |p q| - p^2 -
// 2 q^2. The least eigenvalue of the rounded p p' at x = 0 is 0 to
// rounding, of either sign, and its Cholesky factor may not exist: x = 0 is
// no start, the shift is.
TEST(SdpDual, SlackSingularAtZeroStartsThroughTheShift) {
    const double pq[][2] = {
        {1.0 / 3, 0.7}, {0.1, 0.3},          {1.0 / 7, 2.0 / 3}, {0.3, 1.0 / 11}, {std::sqrt(2.0), 1.0 / 3},
        {0.6, 0.2},     {1.0 / 9, 1.0 / 13}, {0.7, 0.1}};
    for (const auto& v : pq) {
        const double p = v[0], q = v[1];
        Case k;
        k.name = "p " + std::to_string(p) + ", q " + std::to_string(q);
        k.N = 2;
        k.c = {1, 2};
        Lmi m;
        m.d = 2;
        m.C = {p * p, p * q, p * q, q * q};
        m.plus = {{unit(2, 0)}, {unit(2, 1)}};
        k.lmi.push_back(m);
        k.optimum = 2 * std::sqrt(2.0) * p * q - p * p - 2 * q * q;
        const Solve d = solve(k, sdpMethodDual);
        ASSERT_EQ(d.r.status, sdpSolved) << k.name << ": " << sdpStatusName(d.r.status) << " " << d.r.reason;
        EXPECT_NEAR(d.r.primal, k.optimum, 1e-7 * (1 + std::fabs(k.optimum))) << k.name;
        checkPoint(k, d, 1e-7);
    }
}

// The Schur matrix of a block with more columns than 8 times its order is
// one evaluateCore call per block and iteration with a Newton step; that of
// a max-cut block (one column per variable) is formed from its columns
// without one.
TEST(SdpDual, KernelCallsPerBlockAndIteration) {
    Case many = manyColumns();
    many.lmi.push_back(many.lmi[0]);  // the same block twice: the same optimum
    const Solve d = solve(many, sdpMethodDual);
    ASSERT_EQ(d.r.status, sdpSolved) << d.r.reason;
    EXPECT_NEAR(d.r.primal, 1, 1e-7);
    EXPECT_EQ(d.r.kernelCalls % 2, 0);
    EXPECT_GE(d.r.kernelCalls, 2);
    EXPECT_LE(d.r.kernelCalls, 2 * d.r.iterations);
    Case k = maxCut("max-cut of the 5-cycle", 5, cycle(5), 0);
    k.lmi.push_back(k.lmi[0]);
    const Solve m = solve(k, sdpMethodDual);
    ASSERT_EQ(m.r.status, sdpSolved) << m.r.reason;
    EXPECT_NEAR(m.r.primal, (25 + 5 * std::sqrt(5.0)) / 8, 1e-7);
    EXPECT_EQ(m.r.kernelCalls, 0);
}

// A Hermitian pair bounded on both sides, 0 <= X + iY <= U, with the cost
// -trace(X): the optimum is X + iY = U. Its two blocks' Schur matrices come
// from their At with the scaling L^-1.
TEST(SdpDual, HermitianBoundsSolved) {
    const Vec layout = {1, 1, 0, 0, 3, 3};
    const Vec c = {-1, 0, 0, -1, 0, -1, 0, 0, 0};
    const Vec Us = {2, 0.5, 0, 0.5, 1, 0.2, 0, 0.2, 3};
    const Vec Uk = {0, 0, 0, 0.3, 0, 0, -0.1, 0.4, 0};  // strict upper triangle read
    const Vec zero(9, 0);
    SdpHermBound lo, up;
    lo.n = up.n = 3;
    lo.ld = up.ld = 3;
    lo.boundSym = zero.data(), lo.boundSkew = zero.data();
    up.boundSym = Us.data(), up.boundSkew = Uk.data();
    SdpProblem p;
    p.layout = layout.data();
    p.layoutLength = 6;
    p.c = c.data();
    p.floors = &lo;
    p.nFloor = 1;
    p.ceils = &up;
    p.nCeil = 1;
    SdpError err{};
    ASSERT_TRUE(sdpCheck(p, &err)) << err.id << ": " << err.message;
    Vec x(9, NAN);
    SdpResult r;
    r.x = x.data();
    SdpSettings s;
    s.method = sdpMethodDual;
    ASSERT_TRUE(sdpSolve(p, s, SdpMemory(), SdpOutput(), &r, &err)) << err.message;
    ASSERT_EQ(r.status, sdpSolved) << r.reason;
    // X (lower triangle by columns), then Y = -(Uk - Uk')' below the diagonal.
    const Vec want = {2, 0.5, 0, 1, 0.2, 3, 0.3, -0.1, 0.4};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(x[i], want[i], 1e-6) << i;
    EXPECT_NEAR(r.primal, -6, 1e-7);
    EXPECT_NEAR(r.dual, -6, 1e-7);
}

// Method auto's rule on the block shapes: seven copies of a block of order
// 5 (many small blocks, as in truss) run dual scaling, three copies (as in
// hinf and control) the NT method; the runs of auto are those of the method
// it picked, iterate for iterate.
TEST(SdpDual, AutoPicksDualScalingForManySmallBlocks) {
    struct Shape {
        int copies;
        SdpMethod picked;
    };
    for (const Shape& k : {Shape{7, sdpMethodDual}, Shape{3, sdpMethodNt}, Shape{1, sdpMethodNt}}) {
        Case c = maxCut("max-cut of the 5-cycle", 5, cycle(5), 0);
        for (int q = 1; q < k.copies; ++q) c.lmi.push_back(c.lmi[0]);
        const Solve a = solve(c, sdpMethodAuto), p = solve(c, k.picked);
        ASSERT_EQ(a.r.status, sdpSolved) << k.copies << ": " << a.r.reason;
        EXPECT_NEAR(a.r.primal, (25 + 5 * std::sqrt(5.0)) / 8, 1e-7) << k.copies;
        EXPECT_EQ(a.r.iterations, p.r.iterations) << k.copies;
        EXPECT_EQ(a.r.primal, p.r.primal) << k.copies;
        EXPECT_EQ(a.r.handedOverIterations, 0) << k.copies;
        const Solve other = solve(c, k.picked == sdpMethodDual ? sdpMethodNt : sdpMethodDual);
        EXPECT_NE(a.r.iterations * 1e3 + a.r.primal, other.r.iterations * 1e3 + other.r.primal)
            << k.copies << ": the two methods ran alike, so the test tells nothing";
    }
}

// Diag(x) >= 0 with sum x <= -1 has no solution: dual scaling finds no
// strictly feasible start and claims nothing; method auto, whose rule picks
// dual scaling for this block of order 50 with rank-one coefficients, hands
// the problem to the NT method, whose certificate is checked here on the
// data: Z >= 0, z >= 0 with Z_ii - z = 0 and <A0, Z> + h'z = -z = -1.
TEST(SdpDual, InfeasibleHandedToNt) {
    const int d = 50;
    Case k = maxCut("infeasible", d, {}, 0);
    k.G.assign(d, -1);
    k.h = {-1};

    const Solve ds = solve(k, sdpMethodDual);
    EXPECT_EQ(ds.r.status, sdpStalled) << ds.r.reason;
    EXPECT_NE(std::string(ds.r.reason).find("no strictly feasible"), std::string::npos) << ds.r.reason;

    const Solve a = solve(k, sdpMethodAuto);
    ASSERT_EQ(a.r.status, sdpInfeasible) << a.r.reason;
    EXPECT_GT(a.r.handedOverIterations, 0);
    EXPECT_TRUE(semidefinite(a.Z[0], d, 1e-8));
    EXPECT_NEAR(a.z[0], 1, 1e-6);
    for (int i = 0; i < d; ++i) EXPECT_NEAR(a.Z[0][i + i * d], a.z[0], 1e-6) << i;

    const Solve n = solve(k, sdpMethodNt);
    EXPECT_EQ(n.r.status, sdpInfeasible);
    EXPECT_EQ(n.r.handedOverIterations, 0);
}

}  // namespace
