// oxfloor, oxceil and oxbox through the loader, as a host calls them.
//
// oxfloor/oxceil are checked against the dense reference of phi = -log det Q
// of the test support (tests/support/bound_reference.h): Q is affine in the
// packed entries of X and Y, so dQ_p is Q built from the unit vector e_p with
// a zero bound, grad_p = -trace(Q^-1 dQ_p), hess_pq = trace(Q^-1 dQ_p Q^-1 dQ_q).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "barriers/bound_evaluate.h"
#include "host/loader.h"
#include "tests/support/bound_reference.h"

namespace {

using oxtest::BoundPlace;
using Vec = std::vector<double>;
// Entries that a module must not read: a read shows up as a wrong Q or a
// changed entry.
const double kUnread = 1.0e6;

double normDiff(const Vec& a, const Vec& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}
double norm(const Vec& a) { return normDiff(a, Vec(a.size(), 0.0)); }

// ---------------------------------------------------------------- oxfloor / oxceil

struct BoundCase {
    const char* name;
    Vec layout;
    int symIndex, skewIndex;
    int n;
    int offX, offY;  // starts of X and Y in the packed vector, worked out by hand
    int N, M;        // packed length of the layout; Hessian order (M >= N)
};

// Inputs of one call; sizes beyond what is read are filled with kUnread.
struct BoundInputs {
    ArrayPtr layout, x, symIndex, skewIndex, Bsym, Bskew, grad, hess;
    int ldB;
    std::vector<const mxArray*> list() const {
        return {layout.get(), x.get(),     symIndex.get(), skewIndex.get(),
                Bsym.get(),   Bskew.get(), grad.get(),     hess.get()};
    }
};

BoundInputs makeBoundInputs(const BoundCase& c, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    const int n = c.n, L = n + 2, Bcols = n + 1;
    BoundInputs in;
    in.layout = makeMatrix(1, c.layout.size(), c.layout);
    Vec x(c.N + 1, kUnread);
    int p = c.offX;
    for (int col = 0; col < n; ++col)
        for (int r = col; r < n; ++r) x[p++] = r == col ? 2.0 * n + 2.0 + u(gen) : u(gen);
    p = c.offY;
    for (int col = 0; col < n; ++col)
        for (int r = col + 1; r < n; ++r) x[p++] = u(gen);
    in.x = makeMatrix(x.size(), 1, x);
    in.symIndex = makeScalar(c.symIndex + 0.7);  // truncated toward zero
    in.skewIndex = makeScalar(c.skewIndex);
    Vec Bs(static_cast<size_t>(L) * Bcols, kUnread), Bk(static_cast<size_t>(L) * Bcols, kUnread);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            Bs[i + j * L] = 0.6 * u(gen);
            if (i < j) Bk[i + j * L] = 0.6 * u(gen);
        }
    in.Bsym = makeMatrix(L, Bcols, Bs);
    in.Bskew = makeMatrix(L, Bcols, Bk);
    in.ldB = L;
    Vec g(c.M + 2, kUnread);
    for (int i = 0; i < c.M; ++i) g[i] = u(gen);
    in.grad = makeMatrix(g.size(), 1, g);
    Vec H(static_cast<size_t>(c.M) * c.M);
    for (int j = 0; j < c.M; ++j)
        for (int i = 0; i < c.M; ++i) H[i + j * c.M] = i <= j ? u(gen) : kUnread;  // not symmetric
    in.hess = makeMatrix(c.M, c.M, H);
    return in;
}

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

const BoundCase kBoundCases[] = {
    // name, layout, symIndex, skewIndex, n, offX, offY, N, M
    {"order0", {2, 2, 0, 1, 2, 0, 3, 0}, 2, 2, 0, 3, 6, 7, 7},
    {"order1", {2, 2, 1, 1, 2, 1, 3, 1, 2, 2}, 2, 2, 1, 3, 7, 12, 12},
    {"order2First", {1, 1, 0, 0, 2, 2}, 1, 1, 2, 0, 3, 4, 4},
    {"order2", {2, 2, 0, 2, 1, 2, 2, 2}, 2, 2, 2, 1, 5, 8, 8},
    {"order3", {2, 1, 0, 0, 2, 3, 3}, 2, 1, 3, 3, 9, 12, 12},
    {"order5", {3, 2, 1, 2, 2, 5, 1, 3, 5, 1, 3}, 2, 2, 5, 3, 22, 37, 37},
    {"order7LargerHessian", {2, 2, 0, 0, 1, 7, 2, 7}, 2, 2, 7, 1, 30, 51, 70},  // M past one mirror tile
};

class BoundTest : public ::testing::TestWithParam<BoundCase> {};

// One module against the reference: Q exact, Qinv, the increments on the X and
// Y entries, every other gradient entry and upper Hessian entry unchanged,
// output Hessian symmetric.
void checkAgainstReference(const BoundCase& c, const BoundInputs& in, const CallResult& r, double sign) {
    ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
    ASSERT_EQ(r.outputs.size(), 4u);
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_FALSE(r.inputsModified);
    const int M = c.M, ld = 2 * c.n;
    ASSERT_EQ(mxGetM(r.outputs[0].get()), size_t(M));
    ASSERT_EQ(mxGetN(r.outputs[0].get()), 1u);
    ASSERT_EQ(mxGetM(r.outputs[1].get()), size_t(M));
    ASSERT_EQ(mxGetN(r.outputs[1].get()), size_t(M));
    for (int k = 2; k < 4; ++k) {
        ASSERT_EQ(mxGetM(r.outputs[k].get()), size_t(ld));
        ASSERT_EQ(mxGetN(r.outputs[k].get()), size_t(ld));
    }
    const oxtest::BoundReference ref =
        oxtest::boundReference({c.n, c.offX, c.offY}, ox::values(in.x.get()), ox::values(in.Bsym.get()),
                               ox::values(in.Bskew.get()), in.ldB, sign);
    EXPECT_EQ(ox::values(r.outputs[2].get()), ref.Q.v);
    if (ld > 0) {
        EXPECT_LE(normDiff(ox::values(r.outputs[3].get()), ref.Qinv.v), 1e-10 * norm(ref.Qinv.v));
    }

    const Vec g0 = ox::values(in.grad.get()), H0 = ox::values(in.hess.get());
    const Vec g = ox::values(r.outputs[0].get()), H = ox::values(r.outputs[1].get());
    std::vector<int> var(M, -1);  // index into ref.pos, or -1
    for (size_t k = 0; k < ref.pos.size(); ++k) var[ref.pos[k]] = static_cast<int>(k);

    Vec dg, dgRef, dH, dHRef;
    for (int i = 0; i < M; ++i) {
        if (var[i] < 0) {
            EXPECT_EQ(g[i], g0[i]) << "gradient entry " << i;
        } else {
            dg.push_back(g[i] - g0[i]);
            dgRef.push_back(ref.grad[var[i]]);
        }
    }
    const size_t V = ref.pos.size();
    for (int j = 0; j < M; ++j)
        for (int i = 0; i < M; ++i) {
            ASSERT_EQ(H[i + j * M], H[j + i * M]) << "not symmetric at " << i << ", " << j;
            const double h0 = i <= j ? H0[i + j * M] : H0[j + i * M];
            if (var[i] < 0 || var[j] < 0) {
                EXPECT_EQ(H[i + j * M], h0) << "Hessian entry " << i << ", " << j;
            } else {
                dH.push_back(H[i + j * M] - h0);
                dHRef.push_back(ref.hess(var[i], var[j]));
            }
        }
    if (V > 0) {
        EXPECT_LE(normDiff(dg, dgRef), 1e-10 * norm(dgRef));
        EXPECT_LE(normDiff(dH, dHRef), 1e-10 * norm(dHRef));
    }
}

TEST_P(BoundTest, BothSidesMatchDenseReference) {
    const BoundCase& c = GetParam();
    const BoundInputs in = makeBoundInputs(c, 17u + static_cast<unsigned>(c.n));
    Module floorModule(modulePath("oxfloor")), ceilModule(modulePath("oxceil"));
    const CallResult rf = floorModule.call(in.list(), 4);
    const CallResult rc = ceilModule.call(in.list(), 4);
    {
        SCOPED_TRACE("oxfloor");
        checkAgainstReference(c, in, rf, 1.0);
    }
    {
        SCOPED_TRACE("oxceil");
        checkAgainstReference(c, in, rc, -1.0);
    }
    if (HasFatalFailure()) return;
    // The same inputs through both modules: Q and Qinv change sign, the
    // derivatives of -log det Q do not.
    Vec Qf = ox::values(rf.outputs[2].get()), Qc = ox::values(rc.outputs[2].get());
    for (double& v : Qf) v = -v;
    EXPECT_EQ(Qc, Qf);
    Vec Wf = ox::values(rf.outputs[3].get()), Wc = ox::values(rc.outputs[3].get());
    for (double& v : Wf) v = -v;
    EXPECT_LE(normDiff(Wc, Wf), 1e-13 * norm(Wf));
    for (int k = 0; k < 2; ++k) {
        const Vec a = ox::values(rf.outputs[k].get()), b = ox::values(rc.outputs[k].get());
        EXPECT_LE(normDiff(a, b), 1e-13 * norm(a)) << "output " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundTest, ::testing::ValuesIn(kBoundCases),
                         [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

// Order 2 with one symmetric and one skew block: the rows of Q are
// (a, b, 0, k), (b, d, -k, 0), (0, -k, a, b), (k, 0, b, d).
// The bound's evaluation writes every entry of grad and hess and reads none
// before (the gateway creates both uninitialised): NaN there gives bit for
// bit what zeros give. X of order 3 after one entry, Y after it and two more
// entries; W any 6 x 6 matrix (the formulas hold for every W).
TEST(BoundEvaluate, GradAndHessMayHoldAnythingOnEntry) {
    const int n = 3, M = 14;
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Vec W(36), grad(M), hess(M * M);
    for (double& e : W) e = u(g);
    for (double& e : grad) e = u(g);
    for (double& e : hess) e = u(g);
    for (BoundSide side : {lowerBound, upperBound}) {
        SCOPED_TRACE(side == lowerBound ? "lower" : "upper");
        BoundProblem P{};
        P.side = side;
        P.n = n;
        P.offX = 1;
        P.offY = 9;
        P.M = M;
        P.grad = grad.data();
        P.hess = hess.data();
        Vec g0(M, 0.0), h0(M * M, 0.0), g1(M, NAN), h1(M * M, NAN);
        evaluateBound(P, W.data(), g0.data(), h0.data());
        evaluateBound(P, W.data(), g1.data(), h1.data());
        for (double e : g1) ASSERT_FALSE(std::isnan(e)) << "a grad entry left unwritten";
        for (double e : h1) ASSERT_FALSE(std::isnan(e)) << "a hess entry left unwritten";
        EXPECT_EQ(g0, g1);
        EXPECT_EQ(h0, h1);
        for (int j = 0; j < M; ++j)
            for (int i = 0; i < j; ++i) ASSERT_EQ(h1[i + j * M], h1[j + i * M]) << i << ", " << j;
    }
}

TEST(BoundSlack, OrderTwoRows) {
    const double x0 = 3, x1 = 0.25, x2 = 4, y0 = 0.5;
    const ArrayPtr layout = makeMatrix(1, 6, {1, 1, 0, 0, 2, 2}), x = makeMatrix(4, 1, {x0, x1, x2, y0}),
                   one = makeScalar(1), Bs = makeMatrix(2, 2, {0.5, kUnread, 0.125, 1}),
                   Bk = makeMatrix(2, 2, {kUnread, kUnread, -0.75, kUnread}), g = makeMatrix(4, 1),
                   H = makeMatrix(4, 4);
    for (const char* name : {"oxfloor", "oxceil"}) {
        SCOPED_TRACE(name);
        const double s = std::string(name) == "oxfloor" ? 1 : -1;
        const double a = s * (x0 - 0.5), b = s * (x1 - 0.125), d = s * (x2 - 1), k = s * (y0 + 0.75);
        Module m(modulePath(name));
        const CallResult r =
            m.call({layout.get(), x.get(), one.get(), one.get(), Bs.get(), Bk.get(), g.get(), H.get()}, 4);
        ASSERT_FALSE(r.failed) << r.errorText;
        // Column-major, so the columns of the symmetric Q equal its rows.
        const Vec expected = {a, b, 0, k, b, d, -k, 0, 0, -k, a, b, k, 0, b, d};
        EXPECT_EQ(ox::values(r.outputs[2].get()), expected);
    }
}

// A singular Q (zero slack, or X - bound of rank one): what the modules do
// today is pinned here. They hand Q to the host's inverse, which warns
// (oxhost:singularMatrix) and gives infinities; they raise nothing of their
// own and go on: Q exact, Qinv the host's, the X and Y entries of grad and
// hess not finite, every other entry unchanged.
TEST(BoundSlack, SingularQGoesOnWithTheHostsWarning) {
    // Symmetric blocks of orders 1 and 2, a skew block of order 2, a scalar:
    // X (block 2) is entries 1 to 3, Y entry 4, N = M = 6.
    const BoundPlace at{2, 1, 4};
    const int M = 6;
    struct Case {
        const char* what;
        Vec x, Bsym, Bskew;
    };
    const Case cases[] = {
        {"zero slack", {0.5, 3, 0.25, 4, 0.5, 7}, {3, kUnread, 0.25, 4}, {kUnread, kUnread, 0.5, kUnread}},
        {"rank one", {0.5, 1, 1, 1, 0, 7}, {0, kUnread, 0, 0}, {kUnread, kUnread, 0, kUnread}},
    };
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1, 1);
    Vec g0(M), H0(static_cast<size_t>(M) * M);
    for (double& v : g0) v = u(gen);
    for (int j = 0; j < M; ++j)
        for (int i = 0; i <= j; ++i) H0[i + j * M] = H0[j + i * M] = u(gen);
    const ArrayPtr layout = makeMatrix(1, 7, {2, 1, 0, 1, 1, 2, 2}), two = makeScalar(2), one = makeScalar(1),
                   g = makeMatrix(M, 1, g0), H = makeMatrix(M, M, H0);
    const auto onXY = [](int i) { return i >= 1 && i <= 4; };
    for (const Case& c : cases)
        for (const char* name : {"oxfloor", "oxceil"}) {
            SCOPED_TRACE(std::string(name) + " " + c.what);
            const double sign = std::string(name) == "oxfloor" ? 1 : -1;
            const ArrayPtr x = makeMatrix(M, 1, c.x), Bs = makeMatrix(2, 2, c.Bsym), Bk = makeMatrix(2, 2, c.Bskew);
            Module m(modulePath(name));
            const CallResult r =
                m.call({layout.get(), x.get(), two.get(), one.get(), Bs.get(), Bk.get(), g.get(), H.get()}, 4);
            ASSERT_FALSE(r.failed) << r.errorId << " " << r.errorText;
            EXPECT_EQ(r.leakedArrays, 0);
            EXPECT_EQ(r.console, "");
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_EQ(r.warnings[0].id, "oxhost:singularMatrix");
            EXPECT_EQ(ox::values(r.outputs[2].get()), oxtest::boundSlack(at, c.x, c.Bsym, c.Bskew, 2, sign).v);
            for (double e : ox::values(r.outputs[3].get())) EXPECT_EQ(e, INFINITY);
            const Vec gOut = ox::values(r.outputs[0].get()), HOut = ox::values(r.outputs[1].get());
            for (int i = 0; i < M; ++i) {
                if (onXY(i))
                    EXPECT_FALSE(std::isfinite(gOut[i])) << "gradient entry " << i;
                else
                    EXPECT_EQ(gOut[i], g0[i]) << "gradient entry " << i;
                for (int j = 0; j < M; ++j) {
                    if (onXY(i) && onXY(j))
                        EXPECT_FALSE(std::isfinite(HOut[i + j * M])) << "Hessian entry " << i << ", " << j;
                    else
                        EXPECT_EQ(HOut[i + j * M], H0[i + j * M]) << "Hessian entry " << i << ", " << j;
                }
            }
        }
}

// ---------------------------------------------------------------- oxbox

struct BoxCase {
    const char* name;
    Vec layout;
    int u, M;        // scalar offset; Hessian order
    Vec xs, lo, up;  // the scalar variables and their bounds
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxCases[] = {
    {"noScalars", {1, 1, 1, 0, 2, 3, 2, 2}, 10, 10, {}, {}, {}},
    {"insideBounds", {1, 0, 1, 3, 2, 1, 2}, 5, 9, {0.5, -2, 3}, {0, -3, 1}, {1, 4, 3.5}},
    {"atAndBelowLower", {0, 1, 0, 3, 3}, 3, 6, {1, -1, 0.25}, {1, 0, -0.5}, {2, 2, 0.5}},
};

class BoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxTest, UpdatesOnlyScalarEntries) {
    const BoxCase& c = GetParam();
    const int M = c.M, ns = static_cast<int>(c.xs.size());
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> dist(-1, 1);
    Vec x(c.u + ns, kUnread);
    for (int i = 0; i < ns; ++i) x[c.u + i] = c.xs[i];
    Vec g0(M + 1), H0(static_cast<size_t>(M) * M);
    for (double& v : g0) v = dist(gen);
    for (double& v : H0) v = dist(gen);  // not symmetric
    const ArrayPtr layout = makeMatrix(c.layout.size(), 1, c.layout), xa = makeMatrix(x.size(), 1, x),
                   lo = makeMatrix(ns, 1, c.lo), up = makeMatrix(1, ns, c.up), ga = makeMatrix(M + 1, 1, g0),
                   Ha = makeMatrix(M, M, H0);
    Module m(modulePath("oxbox"));
    const CallResult r = m.call({layout.get(), xa.get(), lo.get(), up.get(), ga.get(), Ha.get()}, 5);
    ASSERT_FALSE(r.failed) << r.errorText;
    ASSERT_EQ(r.outputs.size(), 5u);
    EXPECT_EQ(r.leakedArrays, 0);
    EXPECT_FALSE(r.inputsModified);
    EXPECT_EQ(ox::values(r.outputs[0].get()), Vec{ns > 0 ? 1.0 : 0.0});
    for (int k = 3; k < 5; ++k) {
        EXPECT_EQ(mxGetM(r.outputs[k].get()), size_t(2 * ns));
        EXPECT_EQ(mxGetN(r.outputs[k].get()), 1u);
    }
    ASSERT_EQ(mxGetM(r.outputs[1].get()), size_t(M));
    ASSERT_EQ(mxGetM(r.outputs[2].get()), size_t(M));
    ASSERT_EQ(mxGetN(r.outputs[2].get()), size_t(M));
    const Vec slack = ox::values(r.outputs[3].get()), recip = ox::values(r.outputs[4].get());
    // d/dx of -log(x - lo) - log(up - x) is 1/b - 1/a, the second derivative 1/a^2 + 1/b^2.
    Vec g = Vec(g0.begin(), g0.begin() + M), H = H0;
    for (int i = 0; i < ns; ++i) {
        const double a = c.xs[i] - c.lo[i], b = c.up[i] - c.xs[i];
        EXPECT_EQ(slack[2 * i], a);
        EXPECT_EQ(slack[2 * i + 1], b);
        EXPECT_EQ(recip[2 * i], 1 / a);
        EXPECT_EQ(recip[2 * i + 1], 1 / b);
        const int p = c.u + i;
        g[p] += 1 / b - 1 / a;
        H[p + p * M] += 1 / (a * a) + 1 / (b * b);
    }
    const Vec gOut = ox::values(r.outputs[1].get()), HOut = ox::values(r.outputs[2].get());
    for (int i = 0; i < M; ++i) EXPECT_DOUBLE_EQ(gOut[i], g[i]) << "gradient entry " << i;
    for (int i = 0; i < M * M; ++i) {
        if (i % (M + 1) == 0 && i / M >= c.u && i / M < c.u + ns)
            EXPECT_DOUBLE_EQ(HOut[i], H[i]) << "Hessian diagonal " << i / M;
        else
            EXPECT_EQ(HOut[i], H0[i]) << "Hessian entry " << i % M << ", " << i / M;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxTest, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- errors

// A valid oxfloor/oxceil call (symmetric block 2 of order 2 at offset 1, skew
// block 2 of order 2 at offset 7, N = M = 9) and a valid oxbox call, each
// changed in one input per error case.
std::vector<ArrayPtr> boundCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeMatrix(1, 8, {2, 2, 0, 1, 1, 2, 3, 2}));
    in.push_back(makeMatrix(9, 1, {1, 5, 0.1, 5, 0, 0, 0, 0.2, 0}));
    in.push_back(makeScalar(2));
    in.push_back(makeScalar(2));
    in.push_back(makeMatrix(2, 2, {0.1, 0, 0.2, 0.3}));
    in.push_back(makeMatrix(2, 2, {0, 0, 0.1, 0}));
    in.push_back(makeMatrix(9, 1));
    in.push_back(makeMatrix(9, 9));
    return in;
}
std::vector<ArrayPtr> boxCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeMatrix(1, 6, {1, 0, 0, 2, 2}));  // u = 3, nScalar = 2
    in.push_back(makeMatrix(5, 1, {0, 0, 0, 0.5, 0.5}));
    in.push_back(makeMatrix(2, 1, {0, 0}));
    in.push_back(makeMatrix(2, 1, {1, 1}));
    in.push_back(makeMatrix(5, 1));
    in.push_back(makeMatrix(5, 5));
    return in;
}

struct ErrorCase {
    const char* module;
    const char* what;
    int input;           // input to replace, -1: drop the last input
    ArrayPtr (*make)();  // the replacement
    int nlhs;
    const char* id;
    const char* text;  // expected text (exact when `exact`), else a part of it
    bool exact;
};

ArrayPtr none() { return nullptr; }
ArrayPtr int32Scalar() {
    ArrayPtr a(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL));
    return a;
}
ArrayPtr complex2x2() { return ArrayPtr(mxCreateDoubleMatrix(2, 2, mxCOMPLEX)); }
ArrayPtr sparse9x9() { return ArrayPtr(mxCreateSparse(9, 9, 1, mxREAL)); }

const ErrorCase kErrorCases[] = {
    {"oxfloor", "sevenInputs", -1, none, 4, "oxfloor:nargin", "Expecting 8 input arguments.", true},
    {"oxceil", "sevenInputs", -1, none, 4, "oxceil:nargin", "Expecting 8 input arguments.", true},
    {"oxbox", "fiveInputs", -1, none, 5, "oxbox:nargin", "Expecting 6 input arguments.", true},
    {"oxfloor", "fiveOutputs", 0, nullptr, 5, "oxfloor:nargout", "", false},
    {"oxbox", "sixOutputs", 0, nullptr, 6, "oxbox:nargout", "", false},
    {"oxfloor", "intX", 1, int32Scalar, 4, "oxfloor:notDouble", "input 1 (x)", false},
    {"oxceil", "complexBound", 4, complex2x2, 4, "oxceil:complex", "input 4 (Usym)", false},
    {"oxfloor", "sparseHessian", 7, sparse9x9, 4, "oxfloor:sparse", "input 7 (hess)", false},
    {"oxbox", "intLo", 2, int32Scalar, 5, "oxbox:notDouble", "input 2 (lo)", false},
    {"oxfloor", "layoutShort", 0,
     [] {
         return makeMatrix(1, 6, {2, 2, 0, 1, 1, 2});
     },
     4, "oxfloor:layoutShort", "input 0 (layout)", false},
    {"oxbox", "layoutNegative", 0,
     [] {
         return makeMatrix(1, 4, {0, 0, 0, -1});
     },
     5, "oxbox:badCount", "input 0 (layout)", false},
    {"oxfloor", "symIndexEmpty", 2, [] { return makeMatrix(0, 1); }, 4, "oxfloor:badSize", "input 2 (symIndex)", false},
    {"oxfloor", "symIndexZero", 2, [] { return makeScalar(0.9); }, 4, "oxfloor:badCount", "input 2 (symIndex)", false},
    {"oxceil", "symIndexPastBlocks", 2, [] { return makeScalar(3); }, 4, "oxceil:badCount", "input 2 (symIndex)",
     false},
    {"oxfloor", "skewIndexNaN", 3, [] { return makeScalar(std::nan("")); }, 4, "oxfloor:badCount",
     "input 3 (skewIndex)", false},
    {"oxfloor", "ordersDiffer", 3, [] { return makeScalar(1); }, 4, "oxfloor:dimensions", "Dimensions are incorrect\n",
     true},
    {"oxceil", "ordersDiffer", 3, [] { return makeScalar(1); }, 4, "oxceil:dimensions", "Dimensions are incorrect\n",
     true},
    {"oxfloor", "boundFewRows", 4, [] { return makeMatrix(1, 2); }, 4, "oxfloor:badSize",
     "oxfloor: input 4 (Lsym) has 1 rows; the block order needs at least 2.", true},
    {"oxfloor", "boundFewColumns", 4, [] { return makeMatrix(2, 1); }, 4, "oxfloor:badSize", "input 4 (Lsym)", false},
    {"oxfloor", "skewBoundOtherRows", 5, [] { return makeMatrix(3, 2); }, 4, "oxfloor:badSize", "input 5 (Lskew)",
     false},
    {"oxceil", "skewBoundFewColumns", 5, [] { return makeMatrix(2, 1); }, 4, "oxceil:badSize", "input 5 (Uskew)",
     false},
    {"oxfloor", "xShort", 1, [] { return makeMatrix(8, 1); }, 4, "oxfloor:badSize", "input 1 (x)", false},
    {"oxfloor", "hessNotSquare", 7, [] { return makeMatrix(9, 8); }, 4, "oxfloor:badSize", "input 7 (hess)", false},
    {"oxfloor", "gradShort", 6, [] { return makeMatrix(8, 1); }, 4, "oxfloor:badSize", "input 6 (grad)", false},
    {"oxfloor", "symBlockPastHessian", 7, [] { return makeMatrix(3, 3); }, 4, "oxfloor:badSize",
     "symmetric block 2 ends at position 4", false},
    {"oxceil", "skewBlockPastHessian", 7, [] { return makeMatrix(7, 7); }, 4, "oxceil:badSize",
     "skew block 2 ends at position 8", false},
    {"oxbox", "xShort", 1, [] { return makeMatrix(4, 1); }, 5, "oxbox:badSize", "input 1 (x)", false},
    {"oxbox", "loShort", 2, [] { return makeMatrix(1, 1); }, 5, "oxbox:badSize", "input 2 (lo)", false},
    {"oxbox", "upShort", 3, [] { return makeMatrix(1, 1); }, 5, "oxbox:badSize", "input 3 (up)", false},
    {"oxbox", "gradShort", 4, [] { return makeMatrix(4, 1); }, 5, "oxbox:badSize", "input 4 (grad)", false},
    {"oxbox", "hessNotSquare", 5, [] { return makeMatrix(5, 6); }, 5, "oxbox:badSize", "input 5 (hess)", false},
    {"oxbox", "scalarsPastHessian", 5, [] { return makeMatrix(4, 4); }, 5, "oxbox:badSize",
     "the scalar variables end at position 5", false},
};

TEST(BarrierErrors, EachPathEndsTheCallBeforeAnyAllocation) {
    for (const ErrorCase& e : kErrorCases) {
        SCOPED_TRACE(std::string(e.module) + " " + e.what);
        const bool box = std::string(e.module) == "oxbox";
        std::vector<ArrayPtr> in = box ? boxCall() : boundCall();
        if (e.input < 0)
            in.pop_back();
        else if (e.make)
            in[e.input] = e.make();
        std::vector<const mxArray*> list;
        for (const ArrayPtr& a : in) list.push_back(a.get());
        Module m(modulePath(e.module));
        const CallResult r = m.call(list, e.nlhs);
        ASSERT_TRUE(r.failed);
        EXPECT_EQ(r.errorId, e.id);
        if (e.exact)
            EXPECT_EQ(r.errorText, e.text);
        else
            EXPECT_NE(r.errorText.find(e.text), std::string::npos) << r.errorText;
        EXPECT_EQ(r.allocations, 0);
        EXPECT_EQ(r.leakedArrays, 0);
        EXPECT_FALSE(r.inputsModified);
        const bool ceilOrders = std::string(e.id) == "oxceil:dimensions";
        EXPECT_EQ(r.console, ceilOrders ? "Something is WRONG" : "");
    }
}

// The base calls of the error table are themselves valid.
TEST(BarrierErrors, BaseCallsSucceed) {
    for (const char* name : {"oxfloor", "oxceil", "oxbox"}) {
        const bool box = std::string(name) == "oxbox";
        std::vector<ArrayPtr> in = box ? boxCall() : boundCall();
        std::vector<const mxArray*> list;
        for (const ArrayPtr& a : in) list.push_back(a.get());
        Module m(modulePath(name));
        const CallResult r = m.call(list, box ? 5 : 4);
        EXPECT_FALSE(r.failed) << name << ": " << r.errorText;
    }
}

// As many outputs as asked for (at least one slot), the rest released.
TEST(BarrierOutputs, OnlyRequestedSlotsAreFilled) {
    for (const char* name : {"oxfloor", "oxceil", "oxbox"}) {
        const bool box = std::string(name) == "oxbox";
        std::vector<ArrayPtr> in = box ? boxCall() : boundCall();
        std::vector<const mxArray*> list;
        for (const ArrayPtr& a : in) list.push_back(a.get());
        Module m(modulePath(name));
        const CallResult full = m.call(list, box ? 5 : 4);
        ASSERT_FALSE(full.failed) << full.errorText;
        for (int nlhs : {0, 1, 2}) {
            SCOPED_TRACE(std::string(name) + " nlhs " + std::to_string(nlhs));
            const CallResult r = m.call(list, nlhs);
            ASSERT_FALSE(r.failed) << r.errorText;
            ASSERT_EQ(r.outputs.size(), size_t(std::max(nlhs, 1)));
            for (size_t k = 0; k < r.outputs.size(); ++k) {
                ASSERT_NE(r.outputs[k], nullptr);
                EXPECT_EQ(ox::values(r.outputs[k].get()), ox::values(full.outputs[k].get()));
            }
            EXPECT_EQ(r.leakedArrays, 0);
            EXPECT_FALSE(r.slotOverrun);
        }
    }
}

}  // namespace
