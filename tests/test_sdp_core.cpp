// The solver core on small problems with known answers: statuses, values
// against closed forms, certificates against the data, the kernel-call
// count and the out-of-memory path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sdp/solver.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
using Vec = std::vector<double>;

// A dense column-major d x d matrix from rows written out.
struct Dense {
    int d;
    Vec a;
};

// One LMI as the tests write it: A(x) = C + sum_k x_k F_k over the scalar
// variables, or any oxcore terms set by hand (sym/skew/rect variables).
struct TestLmi {
    int d = 0;
    Vec C;               // d x d
    std::vector<Vec> F;  // per scalar variable (empty: no term)
    // Hand-set terms over the non-scalar kinds.
    Vec symCounts, skewCounts, rectCounts;
    Vec symPlus, skewLeft, skewRight, rectLeft, rectRight;
    int64_t symPlusRows = 0, skewRows = 0, rectLeftRows = 0, rectRightRows = 0;
    // Formed by build(): the scalar columns.
    Vec scalarCounts, plus, minus;
};

// The problem, with the storage behind its pointers.
struct TestProblem {
    Vec layout;
    Vec c;
    std::vector<TestLmi> lmi;
    int nl = 0;
    Vec G, h;  // G dense nl x N
    int ne = 0;
    Vec E, f;  // E dense ne x N
    Vec lo, up;
    struct Herm {
        int sym, skew, n;
        Vec bsym, bskew;
    };
    std::vector<Herm> floors, ceils;

    // Built.
    std::vector<SdpLmi> L;
    std::vector<SdpHermBound> F, U;
    std::vector<SdpIndex> gs, gr, es, er;
    Vec gv, ev;
    SdpProblem p;

    int64_t N() const {
        int64_t n = 0;
        const int nSym = static_cast<int>(layout[0]), nSkew = static_cast<int>(layout[1]),
                  nRect = static_cast<int>(layout[2]);
        for (int i = 0; i < nSym; ++i) n += static_cast<int64_t>(layout[4 + i] * (layout[4 + i] + 1) / 2);
        for (int i = 0; i < nSkew; ++i)
            n += static_cast<int64_t>(layout[4 + nSym + i] * (layout[4 + nSym + i] - 1) / 2);
        for (int i = 0; i < nRect; ++i)
            n += static_cast<int64_t>(layout[4 + nSym + nSkew + i] * layout[4 + nSym + nSkew + nRect + i]);
        return n + static_cast<int64_t>(layout[3]);
    }
};

// Scalar columns of a symmetric F: a pair v (e_i e_j' + e_j e_i') is
// |v| (e_i + s e_j)(e_i + s e_j)' - |v| (e_i e_i' + e_j e_j'), s = sign v;
// what is left on the diagonal is one column per entry.
void factorColumns(const Vec& Fk, int d, Vec* plus, Vec* minus, int* np, int* nm) {
    Vec diag(d);
    for (int i = 0; i < d; ++i) diag[i] = Fk[i + i * d];
    *np = *nm = 0;
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < j; ++i) {
            const double v = Fk[i + j * d];
            if (v == 0) continue;
            Vec u(d, 0.0);
            u[i] = std::sqrt(std::fabs(v));
            u[j] = v > 0 ? u[i] : -u[i];
            plus->insert(plus->end(), u.begin(), u.end());
            ++*np;
            diag[i] -= std::fabs(v);
            diag[j] -= std::fabs(v);
        }
    for (int i = 0; i < d; ++i) {
        if (diag[i] == 0) continue;
        Vec u(d, 0.0);
        u[i] = std::sqrt(std::fabs(diag[i]));
        if (diag[i] > 0) {
            plus->insert(plus->end(), u.begin(), u.end());
            ++*np;
        } else {
            minus->insert(minus->end(), u.begin(), u.end());
            ++*nm;
        }
    }
}

void compress(const Vec& A, int rows, int64_t cols, std::vector<SdpIndex>* s, std::vector<SdpIndex>* r, Vec* v) {
    s->assign(1, 0);
    r->clear();
    v->clear();
    for (int64_t j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i)
            if (A[i + j * rows] != 0) r->push_back(i), v->push_back(A[i + j * rows]);
        s->push_back(static_cast<SdpIndex>(r->size()));
    }
}

void build(TestProblem* t) {
    const int64_t N = t->N();
    const int nScalar = static_cast<int>(t->layout[3]);
    t->L.assign(t->lmi.size(), SdpLmi());
    for (size_t b = 0; b < t->lmi.size(); ++b) {
        TestLmi& m = t->lmi[b];
        SdpLmi& s = t->L[b];
        s.d = m.d;
        s.constTerm = m.C.empty() ? nullptr : m.C.data();
        m.scalarCounts.assign(2 * nScalar, 0.0);
        m.plus.clear();
        m.minus.clear();
        // Added columns of every variable first, then the subtracted ones.
        Vec minusAll;
        for (int k = 0; k < nScalar; ++k) {
            if (k >= static_cast<int>(m.F.size()) || m.F[k].empty()) continue;
            int np = 0, nm = 0;
            factorColumns(m.F[k], m.d, &m.plus, &minusAll, &np, &nm);
            m.scalarCounts[k] = np;
            m.scalarCounts[k + nScalar] = nm;
        }
        m.minus = minusAll;
        s.scalarCounts = nScalar > 0 ? m.scalarCounts.data() : nullptr;
        s.scalarPlusColumns = m.plus.empty() ? nullptr : m.plus.data();
        s.scalarMinusColumns = m.minus.empty() ? nullptr : m.minus.data();
        s.scalarPlusCols = static_cast<int64_t>(m.plus.size()) / std::max(1, m.d);
        s.scalarMinusCols = static_cast<int64_t>(m.minus.size()) / std::max(1, m.d);
        s.scalarPlusLd = s.scalarMinusLd = m.d;
        if (!m.symCounts.empty()) s.symCounts = m.symCounts.data();
        if (!m.skewCounts.empty()) s.skewCounts = m.skewCounts.data();
        if (!m.rectCounts.empty()) s.rectCounts = m.rectCounts.data();
        s.symPlusFactors = m.symPlus.empty() ? nullptr : m.symPlus.data();
        s.symPlusRows = m.symPlusRows;
        s.skewPairLeft = m.skewLeft.empty() ? nullptr : m.skewLeft.data();
        s.skewPairRight = m.skewRight.empty() ? nullptr : m.skewRight.data();
        s.skewPairRows = m.skewRows;
        s.rectPairLeft = m.rectLeft.empty() ? nullptr : m.rectLeft.data();
        s.rectPairRight = m.rectRight.empty() ? nullptr : m.rectRight.data();
        s.rectLeftRows = m.rectLeftRows;
        s.rectRightRows = m.rectRightRows;
    }
    auto herm = [](const TestProblem::Herm& h) {
        SdpHermBound b;
        b.symIndex = h.sym, b.skewIndex = h.skew, b.n = h.n;
        b.boundSym = h.bsym.data(), b.boundSkew = h.bskew.data(), b.ld = h.n;
        return b;
    };
    t->F.clear();
    t->U.clear();
    for (auto& h : t->floors) t->F.push_back(herm(h));
    for (auto& h : t->ceils) t->U.push_back(herm(h));
    SdpProblem& p = t->p;
    p = SdpProblem();
    p.layout = t->layout.data();
    p.layoutLength = static_cast<int64_t>(t->layout.size());
    p.c = t->c.data();
    p.lmi = t->L.empty() ? nullptr : t->L.data();
    p.nLmi = static_cast<int>(t->L.size());
    if (t->nl > 0) {
        compress(t->G, t->nl, N, &t->gs, &t->gr, &t->gv);
        p.G = SdpSparse{t->nl, N, t->gs.data(), t->gr.data(), t->gv.data()};
        p.h = t->h.data();
    }
    if (t->ne > 0) {
        compress(t->E, t->ne, N, &t->es, &t->er, &t->ev);
        p.E = SdpSparse{t->ne, N, t->es.data(), t->er.data(), t->ev.data()};
        p.f = t->f.data();
    }
    p.lo = t->lo.empty() ? nullptr : t->lo.data();
    p.up = t->up.empty() ? nullptr : t->up.data();
    p.floors = t->F.empty() ? nullptr : t->F.data();
    p.nFloor = static_cast<int>(t->F.size());
    p.ceils = t->U.empty() ? nullptr : t->U.data();
    p.nCeil = static_cast<int>(t->U.size());
}

// The outputs of one solve, sized by sdpOutputSizes.
struct Solved {
    bool ok = false;
    SdpResult r;
    SdpError err{};
    Vec x, z, y, zlo, zup;
    std::vector<Vec> Z;
    std::vector<double*> Zp;
};

std::unique_ptr<Solved> solve(TestProblem* t, SdpSettings s = SdpSettings(), SdpMemory mem = SdpMemory()) {
    build(t);
    auto out = std::make_unique<Solved>();
    SdpError err{};
    EXPECT_TRUE(sdpCheck(t->p, &err)) << err.id << ": " << err.message;
    std::vector<int> zOrder(t->p.nLmi + t->p.nFloor + t->p.nCeil + 1);
    SdpSizes sz;
    sdpOutputSizes(t->p, zOrder.data(), &sz);
    out->x.assign(sz.N, NAN);
    out->z.assign(sz.nl + 1, NAN);
    out->y.assign(sz.ne + 1, NAN);
    out->zlo.assign(sz.nScalar + 1, NAN);
    out->zup.assign(sz.nScalar + 1, NAN);
    for (int k = 0; k < sz.nZ; ++k) out->Z.emplace_back(static_cast<size_t>(zOrder[k]) * zOrder[k] + 1, NAN);
    for (auto& Zk : out->Z) out->Zp.push_back(Zk.data());
    out->r.x = out->x.data();
    out->r.z = out->z.data();
    out->r.y = out->y.data();
    out->r.zlo = out->zlo.data();
    out->r.zup = out->zup.data();
    out->r.Z = out->Zp.data();
    out->ok = sdpSolve(t->p, s, mem, SdpOutput(), &out->r, &out->err);
    return out;
}

// The problem's pieces for the certificate checks below, straight from the
// test's own dense data.
Dense lmiAt(const TestLmi& m, const Vec& x) {
    Dense A{m.d, m.C};
    for (size_t k = 0; k < m.F.size() && k < x.size(); ++k)
        if (!m.F[k].empty())
            for (int e = 0; e < m.d * m.d; ++e) A.a[e] += x[k] * m.F[k][e];
    return A;
}

double minEig2(const Dense& A) {  // orders 1 and 2 are all the checks need
    if (A.d == 1) return A.a[0];
    const double p = 0.5 * (A.a[0] + A.a[3]),
                 q = std::sqrt(0.25 * (A.a[0] - A.a[3]) * (A.a[0] - A.a[3]) + A.a[1] * A.a[1]);
    return p - q;
}

// |A'(Z) + G'z + E'y| for scalar-variable problems, with or without E'y.
double dualEquationResidual(const TestProblem& t, const Solved& s, bool withEquality) {
    const int64_t N = t.N();
    double n2 = 0;
    for (int64_t k = 0; k < N; ++k) {
        double g = 0;
        for (size_t b = 0; b < t.lmi.size(); ++b)
            if (k < static_cast<int64_t>(t.lmi[b].F.size()) && !t.lmi[b].F[k].empty())
                for (int e = 0; e < t.lmi[b].d * t.lmi[b].d; ++e) g += t.lmi[b].F[k][e] * s.Z[b][e];
        for (int i = 0; i < t.nl; ++i) g += t.G[i + k * t.nl] * s.z[i];
        if (withEquality)
            for (int i = 0; i < t.ne; ++i) g += t.E[i + k * t.ne] * s.y[i];
        n2 += g * g;
    }
    return std::sqrt(n2);
}

TestProblem scalarProblem(int m, Vec c) {
    TestProblem t;
    t.layout = {0, 0, 0, static_cast<double>(m)};
    t.c = std::move(c);
    return t;
}

void lpRows(TestProblem* t, int nl, Vec G, Vec h) {
    t->nl = nl;
    t->G = std::move(G);
    t->h = std::move(h);
}

void equalities(TestProblem* t, int ne, Vec E, Vec f) {
    t->ne = ne;
    t->E = std::move(E);
    t->f = std::move(f);
}

// ---- Solved problems with closed-form answers ----

struct Known {
    const char* name;
    TestProblem (*make)();
    Vec x;          // expected x (empty: not compared)
    double primal;  // expected optimal value
};

TestProblem lambdaMax() {
    // minimise t subject to t I - M >= 0: t = lambda_max(M) = 3 + sqrt(3).
    TestProblem t = scalarProblem(1, {1});
    TestLmi m;
    m.d = 3;
    m.C = {-2, -1, 0, -1, -3, -1, 0, -1, -4};
    m.F = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    t.lmi.push_back(m);
    return t;
}

TestProblem lambdaMaxWithLpRow() {
    // The same with an LP row t >= 7: t = 7.
    TestProblem t = lambdaMax();
    lpRows(&t, 1, {1}, {-7});
    return t;
}

TestProblem traceOneSymmetric() {
    // minimise <C, X> subject to trace X = 1, X >= 0, X a 2 x 2 symmetric
    // variable (X >= 0 as the term I' X I): the least eigenvalue of C.
    TestProblem t;
    t.layout = {1, 0, 0, 0, 2};
    // x = (X11, X21, X22); <C, X> = C11 X11 + 2 C21 X21 + C22 X22, C = [2 1; 1 4].
    t.c = {2, 2, 4};
    TestLmi m;
    m.d = 2;
    m.C = {0, 0, 0, 0};
    m.symCounts = {1, 0, 0};
    m.symPlus = {1, 0, 0, 1};
    m.symPlusRows = 2;
    t.lmi.push_back(m);
    equalities(&t, 1, {1, 0, 1}, {1});
    return t;
}

TestProblem dependentEqualities() {
    // The same with the equality given three times, once scaled.
    TestProblem t = traceOneSymmetric();
    equalities(&t, 3, {1, 1, 2, 0, 0, 0, 1, 1, 2}, {1, 1, 2});
    return t;
}

TestProblem freeVariablesNotUnique() {
    // minimise x1 subject to x1 >= 1, with x2 - x3 = 0 over two variables in
    // no inequality: every x2 = x3 is optimal.
    TestProblem t = scalarProblem(3, {1, 0, 0});
    lpRows(&t, 1, {1, 0, 0}, {-1});
    equalities(&t, 1, {0, 1, -1}, {0});
    return t;
}

TestProblem freeVariableOnAFace() {
    // minimise x1 + x2 subject to x1 >= 0 and x1 + x2 = 1, x2 in no
    // inequality: every x1 >= 0 with x2 = 1 - x1 is optimal, value 1.
    TestProblem t = scalarProblem(2, {1, 1});
    lpRows(&t, 1, {1, 0}, {0});
    equalities(&t, 1, {1, 1}, {1});
    return t;
}

TestProblem oneByOneBlocks() {
    // A 1 x 1 LMI without terms (1 >= 0) beside the 1 x 1 LMI x - 2 >= 0: x = 2.
    TestProblem t = scalarProblem(1, {1});
    TestLmi e;
    e.d = 1;
    e.C = {1};
    TestLmi m;
    m.d = 1;
    m.C = {-2};
    m.F = {{1}};
    t.lmi.push_back(e);
    t.lmi.push_back(m);
    return t;
}

TestProblem skewVariable() {
    // A 2 x 2 skew variable Z (entry z = Z(2,1)) with the term F' Z G + G' Z' F,
    // F = I, G = [0 1; 1 0]: I + 2 diag(-z, z) >= 0, so minimising z gives -1/2.
    TestProblem t;
    t.layout = {0, 1, 0, 0, 2};
    t.c = {1};
    TestLmi m;
    m.d = 2;
    m.C = {1, 0, 0, 1};
    m.skewCounts = {1};
    m.skewLeft = {1, 0, 0, 1};
    m.skewRight = {0, 1, 1, 0};
    m.skewRows = 2;
    t.lmi.push_back(m);
    return t;
}

TestProblem rectVariable() {
    // A 1 x 1 rectangular variable r with F = [1 0], G = [0 1]: [1 r; r 1] >= 0,
    // so minimising -r gives r = 1.
    TestProblem t;
    t.layout = {0, 0, 1, 0, 1, 1};
    t.c = {-1};
    TestLmi m;
    m.d = 2;
    m.C = {1, 0, 0, 1};
    m.rectCounts = {1};
    m.rectLeft = {1, 0};
    m.rectRight = {0, 1};
    m.rectLeftRows = 1;
    m.rectRightRows = 1;
    t.lmi.push_back(m);
    return t;
}

TestProblem hermitianCeil() {
    // X + iY <= I (X 2 x 2 symmetric, Y 2 x 2 skew), maximise trace X:
    // X + iY = I, value -2.
    TestProblem t;
    t.layout = {1, 1, 0, 0, 2, 2};
    t.c = {-1, 0, -1, 0};
    TestProblem::Herm h{0, 0, 2, {1, 0, 0, 1}, {0, 0, 0, 0}};
    t.ceils.push_back(h);
    return t;
}

TestProblem hermitianFloorAndCeil() {
    // L <= X + iY <= U with L = 0 and U = [2 i; -i 2] (Usym = 2I, Uskew(1,2) = 1):
    // minimise x11 + x22 - y21 ... the floor forces X + iY >= 0; the least
    // trace is 0 at X = Y = 0.
    TestProblem t;
    t.layout = {1, 1, 0, 0, 2, 2};
    t.c = {1, 0, 1, 0};
    t.floors.push_back(TestProblem::Herm{0, 0, 2, {0, 0, 0, 0}, {0, 0, 0, 0}});
    t.ceils.push_back(TestProblem::Herm{0, 0, 2, {2, 0, 0, 2}, {0, 0, 1, 0}});
    return t;
}

TestProblem dependentCoefficients() {
    // minimise x1 + x2 subject to (x1 + x2) I - M >= 0 and x3 (I) + ... : the
    // coefficients of x1 and x2 are equal (m larger than their span); every
    // x1 + x2 = lambda_max(M) is optimal.
    TestProblem t = scalarProblem(3, {1, 1, 2});
    TestLmi m;
    m.d = 3;
    m.C = {-2, -1, 0, -1, -3, -1, 0, -1, -4};
    m.F = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 0, 0, 0, 2, 0, 0, 0, 2}};
    t.lmi.push_back(m);
    return t;
}

TestProblem dependentLpColumns() {
    // minimise -2.4 (x1 + 2 x2) subject to the row -(x1 + 2 x2) - 0.167765 >= 0
    // twice and two rows without variables: the columns of x1 and x2 are
    // dependent, the identity-scaled M = [2 4; 4 8] factors with a pivot of
    // rounding size; the value is 2.4 * 0.167765.
    TestProblem t = scalarProblem(2, {-2.4, -4.8});
    lpRows(&t, 4, {-1, 0, -1, 0, -2, 0, -2, 0}, {-0.167765, 1.47472, -0.167765, 0.511228});
    return t;
}

TestProblem boundsOnly() {
    // minimise x1 - x2 with -1 <= x1 <= 2, 0 <= x2 <= 3: x = (-1, 3).
    TestProblem t = scalarProblem(2, {1, -1});
    t.lo = {-1, 0};
    t.up = {2, 3};
    return t;
}

TestProblem boundsWithLmi() {
    // minimise x1 + x2 with x2 >= 1.5 (a bound) and [x1 0; 0 x1] >= 0: x = (0, 1.5).
    TestProblem t = scalarProblem(2, {1, 1});
    TestLmi m;
    m.d = 2;
    m.C = {0, 0, 0, 0};
    m.F = {{1, 0, 0, 1}, {}};
    t.lmi.push_back(m);
    t.lo = {-kInf, 1.5};
    return t;
}

TestProblem nothingConstrained() {
    // No variable in any constraint and every cost 0: a constant LMI I >= 0.
    TestProblem t = scalarProblem(2, {0, 0});
    TestLmi m;
    m.d = 2;
    m.C = {1, 0, 0, 1};
    t.lmi.push_back(m);
    return t;
}

TEST(SdpCoreSolved, KnownAnswers) {
    const Known cases[] = {
        {"lambda_max", lambdaMax, {3 + std::sqrt(3.0)}, 3 + std::sqrt(3.0)},
        {"lambda_max with an LP row", lambdaMaxWithLpRow, {7}, 7},
        {"trace one, symmetric variable", traceOneSymmetric, {}, 3 - std::sqrt(2.0)},
        {"dependent equalities", dependentEqualities, {}, 3 - std::sqrt(2.0)},
        {"free variables, optimum not unique", freeVariablesNotUnique, {}, 1},
        {"a free variable on an optimal face", freeVariableOnAFace, {}, 1},
        {"1 x 1 blocks, one without terms", oneByOneBlocks, {2}, 2},
        {"dependent coefficient matrices", dependentCoefficients, {}, 3 + std::sqrt(3.0)},
        {"dependent LP columns", dependentLpColumns, {}, 2.4 * 0.167765},
        {"skew variable", skewVariable, {-0.5}, -0.5},
        {"rectangular variable", rectVariable, {1}, -1},
        {"Hermitian ceil", hermitianCeil, {1, 0, 1, 0}, -2},
        {"Hermitian floor and ceil", hermitianFloorAndCeil, {0, 0, 0, 0}, 0},
        {"bounds only", boundsOnly, {-1, 3}, -4},
        {"bounds with an LMI", boundsWithLmi, {0, 1.5}, 1.5},
        {"nothing constrained, no cost", nothingConstrained, {0, 0}, 0},
    };
    for (const Known& k : cases) {
        TestProblem t = k.make();
        auto s = solve(&t);
        ASSERT_TRUE(s->ok) << k.name << ": " << s->err.message;
        EXPECT_EQ(s->r.status, sdpSolved) << k.name << ": " << sdpStatusName(s->r.status) << " " << s->r.reason;
        EXPECT_NEAR(s->r.primal, k.primal, 1e-7 * (1 + std::fabs(k.primal))) << k.name;
        for (size_t i = 0; i < k.x.size(); ++i) EXPECT_NEAR(s->x[i], k.x[i], 1e-6) << k.name << " x" << i;
        EXPECT_LE(s->r.relgap, 1e-8) << k.name;
    }
}

TEST(SdpCoreSolved, FreeVariablesMeetTheirEquality) {
    TestProblem t = freeVariablesNotUnique();
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpSolved) << s->r.reason;
    EXPECT_NEAR(s->x[1], s->x[2], 1e-8);
    EXPECT_TRUE(std::isfinite(s->x[1]));
}

TEST(SdpCoreSolved, DualMatrixOfTheTraceProblem) {
    // The dual of min <C, X>, trace X = 1, X >= 0: Z = C - y I >= 0 with y =
    // lambda_min(C); Z is singular and A'(Z) + E'y = c.
    TestProblem t = traceOneSymmetric();
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpSolved);
    const double lmin = 3 - std::sqrt(2.0);
    EXPECT_NEAR(s->y[0], lmin, 1e-7);
    EXPECT_NEAR(s->Z[0][0], 2 - lmin, 1e-6);
    EXPECT_NEAR(s->Z[0][1], 1, 1e-6);
    EXPECT_NEAR(s->Z[0][3], 4 - lmin, 1e-6);
}

TEST(SdpCoreSolved, BlockWithoutDualInteriorIsReducedAndGivenBack) {
    // minimise x1 subject to x1 I + x2 e e' - diag(1, 0) >= 0, e = (1, 1): x2
    // has cost 0 and a coefficient of rank 1, so every dual Z has <e e', Z> =
    // 0. On e's complement the block is x1 - 1/2 >= 0: the infimum is 1/2.
    TestProblem t = scalarProblem(2, {1, 0});
    TestLmi m;
    m.d = 2;
    m.C = {-1, 0, 0, 0};
    m.F = {{1, 0, 0, 1}, {1, 1, 1, 1}};
    t.lmi.push_back(m);
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpSolved) << s->r.reason;
    EXPECT_NEAR(s->r.primal, 0.5, 1e-8);
    EXPECT_NEAR(s->x[0], 0.5, 1e-8);
    EXPECT_TRUE(std::isfinite(s->x[1]) && s->x[1] >= 0);
    // Z at the block's own order: semidefinite and the dual equations
    // <e e', Z> = c2 = 0, <I, Z> = c1 = 1.
    const Vec& Z = s->Z[0];
    EXPECT_GE(minEig2(Dense{2, Vec(Z.begin(), Z.begin() + 4)}), -1e-9);
    EXPECT_NEAR(Z[0] + Z[1] + Z[2] + Z[3], 0, 1e-8);
    EXPECT_NEAR(Z[0] + Z[3], 1, 1e-8);
}

// A random problem with a known optimum: S* = Q diag(s, 0) Q' and Z* = Q
// diag(0, z) Q' (strictly complementary, rank k and d - k), random A_i and
// x*, A0 = S* - sum x*_i A_i, c_i = <A_i, Z*>: x* is optimal with value
// c'x* = -<A0, Z*>.
TestProblem randomKnown(unsigned seed, int d, int m, int k, double* value) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    // Q from Gram-Schmidt on random columns.
    Vec Q(static_cast<size_t>(d) * d);
    for (auto& q : Q) q = u(gen);
    for (int j = 0; j < d; ++j) {
        for (int i = 0; i < j; ++i) {
            double a = 0;
            for (int r = 0; r < d; ++r) a += Q[r + i * d] * Q[r + j * d];
            for (int r = 0; r < d; ++r) Q[r + j * d] -= a * Q[r + i * d];
        }
        double n = 0;
        for (int r = 0; r < d; ++r) n += Q[r + j * d] * Q[r + j * d];
        for (int r = 0; r < d; ++r) Q[r + j * d] /= std::sqrt(n);
    }
    Vec S(static_cast<size_t>(d) * d, 0.0), Z(static_cast<size_t>(d) * d, 0.0);
    for (int q = 0; q < d; ++q) {
        const double l = 0.5 + std::fabs(u(gen));
        Vec& T = q < k ? S : Z;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) T[i + j * d] += l * Q[i + q * d] * Q[j + q * d];
    }
    TestProblem t = scalarProblem(m, Vec(m, 0.0));
    TestLmi L;
    L.d = d;
    L.C = S;
    Vec x(m);
    for (int i = 0; i < m; ++i) {
        Vec F(static_cast<size_t>(d) * d);
        for (int j = 0; j < d; ++j)
            for (int r = 0; r <= j; ++r) F[r + j * d] = F[j + r * d] = std::round(4 * u(gen)) / 4;
        x[i] = u(gen);
        double ci = 0;
        for (int e = 0; e < d * d; ++e) L.C[e] -= x[i] * F[e], ci += F[e] * Z[e];
        t.c[i] = ci;
        L.F.push_back(F);
    }
    *value = 0;
    for (int i = 0; i < m; ++i) *value += t.c[i] * x[i];
    t.lmi.push_back(L);
    return t;
}

TEST(SdpCoreSolved, RandomProblemsWithKnownOptima) {
    struct Case {
        unsigned seed;
        int d, m, k;
    };
    // The last three have more variables than symmetric matrices of their
    // order have dimensions: their coefficient matrices are dependent.
    const Case cases[] = {{1, 4, 3, 2}, {2, 6, 10, 3}, {3, 8, 20, 4}, {4, 5, 12, 1}, {5, 10, 30, 6},
                          {6, 3, 5, 1}, {2, 4, 11, 2}, {3, 5, 16, 3}, {10, 5, 17, 0}};
    for (const Case& k : cases) {
        double value = 0;
        TestProblem t = randomKnown(k.seed, k.d, k.m, k.k, &value);
        auto s = solve(&t);
        EXPECT_EQ(s->r.status, sdpSolved) << "seed " << k.seed << ": " << s->r.reason;
        EXPECT_NEAR(s->r.primal, value, 1e-7 * (1 + std::fabs(value))) << "seed " << k.seed;
    }
}

TEST(SdpCoreSolved, InfeasibleBelowTheToleranceIsNoInfeasibility) {
    // One variable fixed by 2 x = 2 x0, x0 the solved optimum of the same
    // problem without the equality, where A is singular (rank 1 of 2): A(x0)
    // misses semidefiniteness by rounding (1e-9), so exactly the problem is
    // infeasible, within the tolerance it is feasible. The iterates came
    // within 1.3e-8 of x0 and then followed a certificate of size 1e9, which
    // was claimed (method nt); the answer is the point.
    double value = 0;
    TestProblem t = randomKnown(7, 2, 1, 1, &value);
    SdpSettings nt;
    nt.method = sdpMethodNt;
    auto base = solve(&t, nt);
    ASSERT_EQ(base->r.status, sdpSolved);
    equalities(&t, 1, {2}, {2 * base->x[0]});
    auto s = solve(&t, nt);
    EXPECT_TRUE(s->r.status == sdpSolved || s->r.status == sdpInaccurate)
        << sdpStatusName(s->r.status) << ": " << s->r.reason;
    EXPECT_NEAR(s->r.primal, value, 1e-6 * (1 + std::fabs(value)));
}

// ---- Certificates ----

TEST(SdpCoreCertificates, InfeasibleLpRows) {
    // x >= 1 and -x >= 0.
    TestProblem t = scalarProblem(1, {1});
    lpRows(&t, 2, {1, -1}, {-1, 0});
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpInfeasible) << s->r.reason;
    EXPECT_GE(std::min(s->z[0], s->z[1]), 0);
    EXPECT_NEAR(-(t.h[0] * s->z[0] + t.h[1] * s->z[1]), 1, 1e-9);  // dual objective normalised
    EXPECT_LE(dualEquationResidual(t, *s, true), 1e-8);
}

TEST(SdpCoreCertificates, InfeasibilityThatNeedsTheEqualityMultipliers) {
    // x >= 0 and x = -1: the certificate is z = 1 on the row with y = -1 on
    // the equality; without E'y, A'(Z) + G'z is 1, not 0.
    TestProblem t = scalarProblem(1, {1});
    lpRows(&t, 1, {1}, {0});
    equalities(&t, 1, {1}, {-1});
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpInfeasible) << s->r.reason;
    EXPECT_LE(dualEquationResidual(t, *s, true), 1e-8);
    EXPECT_GE(dualEquationResidual(t, *s, false), 0.5);  // a check without E'y fails here
    EXPECT_NEAR(t.h[0] * s->z[0] - t.f[0] * s->y[0], -1, 1e-9);
}

TEST(SdpCoreCertificates, InfeasibleLmi) {
    // [x 1; 1 -x] >= 0 has no solution; the certificate Z >= 0 with
    // <F, Z> = 0 and <C, Z> = -1.
    TestProblem t = scalarProblem(1, {0});
    TestLmi m;
    m.d = 2;
    m.C = {0, 1, 1, 0};
    m.F = {{1, 0, 0, -1}};
    t.lmi.push_back(m);
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpInfeasible) << s->r.reason;
    EXPECT_GE(minEig2(Dense{2, Vec(s->Z[0].begin(), s->Z[0].begin() + 4)}), -1e-9);
    EXPECT_LE(dualEquationResidual(t, *s, true), 1e-8);
    double c0 = 0;
    for (int e = 0; e < 4; ++e) c0 += m.C[e] * s->Z[0][e];
    EXPECT_NEAR(c0, -1, 1e-9);
}

TEST(SdpCoreCertificates, ConstantLmiWithoutVariables) {
    // No variables and the constant diag(-1, 1) >= 0: the certificate is a Z
    // >= 0 with <A0, Z> = -1, of a size whose <A0, Z> is not rounding (the
    // start's Z = I has <A0, Z> = 0 to the last digit, and scaled by 1e16 it
    // would pass an unscaled check).
    TestProblem t;
    t.layout = {0, 0, 0, 0};
    TestLmi m;
    m.d = 2;
    m.C = {-1, 0, 0, 1};
    t.lmi.push_back(m);
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpInfeasible) << s->r.reason;
    const Vec& Z = s->Z[0];
    EXPECT_NEAR(-Z[0] + Z[3], -1, 1e-9);
    EXPECT_GE(minEig2(Dense{2, Vec(Z.begin(), Z.begin() + 4)}), -1e-9);
    EXPECT_LT(std::fabs(Z[0]) + std::fabs(Z[3]), 1e3);
}

TEST(SdpCoreCertificates, InconsistentEqualities) {
    TestProblem t = scalarProblem(2, {1, 1});
    lpRows(&t, 2, {1, 0, 0, 1}, {0, 0});
    equalities(&t, 2, {1, 1, 1, 1}, {1, 2});
    auto s = solve(&t);
    ASSERT_EQ(s->r.status, sdpInfeasible);
    EXPECT_EQ(s->r.iterations, 0);
    EXPECT_NEAR(s->y[0] + s->y[1], 0, 1e-12);          // E'y = 0
    EXPECT_NEAR(s->y[0] * 1 + s->y[1] * 2, 1, 1e-12);  // f'y = 1
}

struct UnboundedCase {
    const char* name;
    TestProblem (*make)();
};

TestProblem unboundedLp() {
    TestProblem t = scalarProblem(1, {-1});  // minimise -x, x >= 0
    lpRows(&t, 1, {1}, {0});
    return t;
}

TestProblem unboundedWithEquality() {
    // minimise -x1 with x1 - x2 = 0 and [x1 0; 0 x2] >= 0: the direction (1, 1).
    TestProblem t = scalarProblem(2, {-1, 0});
    TestLmi m;
    m.d = 2;
    m.C = {0, 0, 0, 0};
    m.F = {{1, 0, 0, 0}, {0, 0, 0, 1}};
    t.lmi.push_back(m);
    equalities(&t, 1, {1, -1}, {0});
    return t;
}

TestProblem unboundedDependentCoefficients() {
    // The coefficients of x1 and x2 are equal and their costs are not: x1 - x2
    // can fall without bound.
    TestProblem t = dependentCoefficients();
    t.c = {1, 2, 2};
    return t;
}

TestProblem unboundedLoneVariable() {
    TestProblem t = scalarProblem(2, {0, 1});  // x2 in no constraint, with a cost
    lpRows(&t, 1, {1, 0}, {0});
    return t;
}

TEST(SdpCoreCertificates, UnboundedDirectionsHoldOnTheData) {
    const UnboundedCase cases[] = {{"LP", unboundedLp},
                                   {"LMI with an equality", unboundedWithEquality},
                                   {"dependent coefficients", unboundedDependentCoefficients},
                                   {"variable in no constraint", unboundedLoneVariable}};
    for (const UnboundedCase& k : cases) {
        TestProblem t = k.make();
        auto s = solve(&t);
        ASSERT_EQ(s->r.status, sdpUnbounded) << k.name << ": " << s->r.reason;
        const int64_t N = t.N();
        double cx = 0;
        for (int64_t j = 0; j < N; ++j) cx += t.c[j] * s->x[j];
        EXPECT_NEAR(cx, -1, 1e-9) << k.name;
        for (int i = 0; i < t.nl; ++i) {
            double g = 0;
            for (int64_t j = 0; j < N; ++j) g += t.G[i + j * t.nl] * s->x[j];
            EXPECT_GE(g, -1e-8) << k.name;
        }
        for (int i = 0; i < t.ne; ++i) {
            double e = 0;
            for (int64_t j = 0; j < N; ++j) e += t.E[i + j * t.ne] * s->x[j];
            EXPECT_NEAR(e, 0, 1e-8) << k.name;
        }
        for (const TestLmi& m : t.lmi) {
            TestLmi lin = m;
            std::fill(lin.C.begin(), lin.C.end(), 0.0);
            const Dense A = lmiAt(lin, s->x);
            for (int i = 0; i + 1 < A.d; i += 2) {  // its leading 2 x 2 (and 1 x 1) principal parts
                Dense P{2,
                        {A.a[i + i * A.d], A.a[i + 1 + i * A.d], A.a[i + (i + 1) * A.d], A.a[i + 1 + (i + 1) * A.d]}};
                EXPECT_GE(minEig2(P), -1e-8) << k.name;
            }
            for (int i = 0; i < A.d; ++i) EXPECT_GE(A.a[i + i * A.d], -1e-8) << k.name;
        }
    }
    TestProblem lone = unboundedLoneVariable();
    auto s = solve(&lone);
    EXPECT_EQ(s->r.iterations, 0);
    EXPECT_EQ(s->x[1], -1);
}

// ---- Loose tolerances: no certificate that does not hold ----

std::string sdplibPath(const char* name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/data/sdplib/" + name;
}

TEST(SdpCoreCertificates, LooseTolerancesClaimNoFalseCertificate) {
    // tol set by name, as ox_sdp and the command line set it: that also
    // raises reducedTol, which must not loosen the certificate check.
    const char* files[] = {"qap5.dat-s",   "truss1.dat-s",   "truss2.dat-s",
                           "theta1.dat-s", "control1.dat-s", "hinf2.dat-s"};
    for (const char* name : files) {
        SdpaFile f;
        SdpaError e;
        ASSERT_TRUE(readSdpaFile(sdplibPath(name).c_str(), nullptr, &f, &e)) << e.message;
        SdpaProblem sp;
        ASSERT_TRUE(sdpaToProblem(f, &sp, &e)) << e.message;
        for (double tol : {0.1, 0.01}) {
            SdpSettings s;
            SdpError err{};
            ASSERT_TRUE(sdpSetOption(&s, "tol", tol, &err)) << err.message;
            SdpResult r;
            ASSERT_TRUE(sdpSolve(sp.problem, s, SdpMemory(), SdpOutput(), &r, &err)) << err.message;
            EXPECT_TRUE(r.status == sdpSolved || r.status == sdpInaccurate)
                << name << " at tol " << tol << ": " << sdpStatusName(r.status);
        }
        releaseSdpaProblem(&sp);
        releaseSdpa(&f);
    }
}

// ---- Problems whose dual has no interior: the best point's accuracy ----

// The high-precision optimum of an SDPLIB problem from optima.csv (NaN when
// the file gives none).
double sdplibOptimum(const std::string& problem) {
    std::FILE* f = std::fopen(sdplibPath("optima.csv").c_str(), "r");
    if (f == nullptr) return NAN;
    char line[512];
    double v = NAN;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string l(line);
        if (l.compare(0, problem.size() + 1, problem + ",") != 0) continue;
        const size_t last = l.rfind(',');
        if (last != std::string::npos && last + 1 < l.size()) v = std::strtod(l.c_str() + last + 1, nullptr);
        if (v == 0) v = NAN;
    }
    std::fclose(f);
    return v;
}

TEST(SdpCoreIllConditioned, HinfEndsWithinReducedTolOfTheOptimum) {
    // hinf2 and hinf3 have no strictly feasible dual point and are
    // approached as x grows without bound; NT ends them solved or
    // inaccurate, and the point it returns is within reducedTol (1e-6) of
    // the optimum (hinf3 ended 1.8e-6 off while its dual residual drifted
    // with the scaling's products). Inaccurate, they end 5 steps after a
    // best point within reducedTol that no later one improves on, not 10
    // (or earlier, on a step too short).
    for (const char* name : {"hinf2", "hinf3"}) {
        const double opt = sdplibOptimum(name);
        ASSERT_TRUE(std::isfinite(opt)) << name;
        SdpaFile f;
        SdpaError e;
        ASSERT_TRUE(readSdpaFile(sdplibPath((std::string(name) + ".dat-s").c_str()).c_str(), nullptr, &f, &e))
            << e.message;
        SdpaProblem sp;
        ASSERT_TRUE(sdpaToProblem(f, &sp, &e)) << e.message;
        SdpSettings s;
        s.method = sdpMethodNt;
        SdpError err{};
        SdpResult r;
        ASSERT_TRUE(sdpSolve(sp.problem, s, SdpMemory(), SdpOutput(), &r, &err)) << err.message;
        EXPECT_TRUE(r.status == sdpSolved || r.status == sdpInaccurate) << name << ": " << sdpStatusName(r.status);
        EXPECT_LE(std::fabs(r.primal - opt) / std::fabs(opt), s.reducedTol) << name << ": primal " << r.primal;
        EXPECT_LE(std::fmax(r.relgap, std::fmax(r.pres, r.dres)), s.reducedTol) << name;
        // A stall of such a run is the 5-step rule's, never the 10-iteration
        // window (under valgrind's arithmetic hinf3 ends on a short step).
        if (r.status == sdpInaccurate) {
            EXPECT_EQ(std::strstr(r.reason, "no progress in 10 iterations"), nullptr) << name << ": " << r.reason;
        }
        releaseSdpaProblem(&sp);
        releaseSdpa(&f);
    }
}

// ---- Kernel calls, history, limits ----

TEST(SdpCoreCounts, OneKernelCallPerLmiBlockAndSchurMatrix) {
    // Two LMI blocks: each Schur matrix (the start's and one per iteration)
    // takes one evaluateCore call per block, none for At.
    TestProblem t = lambdaMax();
    TestLmi m;
    m.d = 1;
    m.C = {-1};
    m.F = {{1}};
    t.lmi.push_back(m);
    Vec hist(12 * 101);
    build(&t);
    SdpResult r;
    r.history = hist.data();
    SdpError err{};
    ASSERT_TRUE(sdpSolve(t.p, SdpSettings(), SdpMemory(), SdpOutput(), &r, &err));
    ASSERT_EQ(r.status, sdpSolved);
    EXPECT_EQ(r.kernelCalls, 2 * (r.iterations + 1));
    EXPECT_EQ(r.historyRows, r.iterations + 1);
    for (int i = 0; i < r.historyRows; ++i) EXPECT_EQ(hist[i * sdpHistoryColumns], i);
}

TEST(SdpCoreCounts, IterationLimitAndVerboseLines) {
    TestProblem t = lambdaMax();
    build(&t);
    SdpSettings s;
    s.maxIter = 3;
    s.verbose = 1;
    std::vector<std::string> lines;
    SdpOutput out;
    out.context = &lines;
    out.line = [](const char* text, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(text); };
    Vec hist(12 * 4);
    SdpResult r;
    r.history = hist.data();
    SdpError err{};
    ASSERT_TRUE(sdpSolve(t.p, s, SdpMemory(), out, &r, &err));
    EXPECT_EQ(r.status, sdpLimit);
    EXPECT_EQ(r.iterations, 3);
    EXPECT_EQ(r.historyRows, 4);
    // The problem's header (5 lines), the column heads, one line per
    // iteration from 0, the closing line (sdp/report.h).
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].compare(0, 4, "ox: "), 0) << lines[0];
    EXPECT_NE(lines[5].find("relgap"), std::string::npos);
    EXPECT_EQ(lines[10].compare(0, 26, "ox: limit after 3 iteratio"), 0) << lines[10];
}

// ---- Out of memory ----

// An allocator that refuses blocks above `limit` bytes, or its failAt-th
// request (counted from 1; 0: none), and counts the blocks it holds.
struct Budget {
    size_t limit;
    int64_t live = 0;
    int64_t requests = 0;
    int64_t failAt = 0;
};

void* budgetAllocate(size_t bytes, void* ctx) {
    Budget* b = static_cast<Budget*>(ctx);
    ++b->requests;
    if (bytes > b->limit || b->requests == b->failAt) return nullptr;
    ++b->live;
    return std::malloc(bytes);
}

void budgetRelease(void* p, void* ctx) {
    --static_cast<Budget*>(ctx)->live;
    std::free(p);
}

TEST(SdpCoreMemory, TooLargeASchurMatrixIsAnErrorNamingItsSize) {
    // 300 scalar variables in one LP row each: a 720 000-byte Schur matrix
    // against an allocator that gives at most 100 000 bytes a block.
    const int m = 300;
    TestProblem t = scalarProblem(m, Vec(m, 1.0));
    Vec G(static_cast<size_t>(m) * m, 0.0);
    for (int i = 0; i < m; ++i) G[i + i * m] = 1;
    lpRows(&t, m, G, Vec(m, 0.0));
    Budget b{100000};
    SdpMemory mem;
    mem.allocate = budgetAllocate;
    mem.release = budgetRelease;
    mem.context = &b;
    auto s = solve(&t, SdpSettings(), mem);
    EXPECT_FALSE(s->ok);
    EXPECT_STREQ(s->err.id, "outOfMemory");
    EXPECT_NE(std::string(s->err.message).find("720000 bytes"), std::string::npos) << s->err.message;
    EXPECT_EQ(b.live, 0);  // everything given back
    // With room enough the same problem solves, and again gives all back.
    b.limit = 1 << 30;
    auto s2 = solve(&t, SdpSettings(), mem);
    EXPECT_TRUE(s2->ok);
    EXPECT_EQ(s2->r.status, sdpSolved);
    EXPECT_EQ(b.live, 0);
}

TEST(SdpCoreMemory, EveryFailedAllocationEndsInOutOfMemoryWithNothingHeld) {
    // Each request of a small solve refused in turn (the kernels' scratch
    // among them): the solve ends in outOfMemory and gives back every block.
    struct Case {
        const char* name;
        TestProblem (*make)();
        SdpMethod method;
    };
    const Case cases[] = {
        {"LMI block and an LP row", lambdaMaxWithLpRow, sdpMethodNt},
        {"LMI block, dual scaling", lambdaMax, sdpMethodDual},
        {"Hermitian floor and ceil", hermitianFloorAndCeil, sdpMethodNt},
        {"rectangular variable", rectVariable, sdpMethodNt},
        {"bounds and an LMI block", boundsWithLmi, sdpMethodAuto},
        {"dependent equalities", dependentEqualities, sdpMethodNt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProblem t = c.make();
        SdpSettings set;
        set.method = c.method;
        Budget b{static_cast<size_t>(1) << 30};
        SdpMemory mem;
        mem.allocate = budgetAllocate;
        mem.release = budgetRelease;
        mem.context = &b;
        auto full = solve(&t, set, mem);
        ASSERT_TRUE(full->ok) << full->err.message;
        EXPECT_EQ(b.live, 0);
        const int64_t n = b.requests;
        ASSERT_GT(n, 0);
        for (int64_t k = 1; k <= n; ++k) {
            b.requests = 0;
            b.failAt = k;
            auto s = solve(&t, set, mem);
            ASSERT_FALSE(s->ok) << "request " << k << " of " << n << " refused, yet the solve ended "
                                << sdpStatusName(s->r.status);
            EXPECT_STREQ(s->err.id, "outOfMemory") << "request " << k;
            ASSERT_EQ(b.live, 0) << "blocks kept after request " << k << " of " << n << " was refused";
        }
        // Past the last request the same solve runs to the same end.
        b.requests = 0;
        b.failAt = n + 1;
        auto again = solve(&t, set, mem);
        EXPECT_TRUE(again->ok);
        EXPECT_EQ(again->r.status, full->r.status);
        EXPECT_EQ(again->r.iterations, full->r.iterations);
        EXPECT_EQ(b.live, 0);
    }
}

}  // namespace
