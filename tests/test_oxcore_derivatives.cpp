// Gradient and Hessian of oxcore against the dense reference of the test
// support (tests/support/core_problem.h): A(x) formed densely from the
// block-term formulas, dA/dx_t = A(e_t) - A(0), grad[t] = -trace(A^-1 dA_t),
// hess[s, t] = trace(A^-1 dA_s A^-1 dA_t). oxcore is called through the loader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/loader.h"
#include "tests/support/call.h"
#include "tests/support/core_problem.h"

namespace {

using namespace oxtest;

// Description of a problem: sizes and term counts only; the numbers come from
// the seed.
struct Desc {
    std::string name;
    int d;
    std::vector<std::array<int, 4>> sym;     // order n, added, subtracted, paired terms
    std::vector<std::array<int, 2>> skew;    // order k, paired terms
    std::vector<std::array<int, 3>> rect;    // p, q, paired terms
    std::vector<std::array<int, 2>> scalar;  // added, subtracted columns
    int strideExtra;                         // rows of inputs 16 and 17 beyond d
    uint64_t seed;
};

struct Problem : CoreProblem {
    int strideExtra = 0;
    uint64_t seed = 0;
};

// identity: x = 0 and A0 = I, so that A is exactly the identity (the NT
// iterations' scaled block, which the factorisation skips).
enum class A0Kind { definite, indefinite, identity };

Problem makeProblem(const Desc& ds, A0Kind a0 = A0Kind::definite) {
    Rng rng(ds.seed);
    Problem pb;
    static_cast<CoreProblem&>(pb) = randomProblem(CoreShape{ds.d, ds.sym, ds.skew, ds.rect, ds.scalar}, rng);
    pb.strideExtra = ds.strideExtra;
    pb.seed = ds.seed;
    wellConditionedA0(&pb, rng, a0 == A0Kind::indefinite);
    if (a0 == A0Kind::identity) {
        for (double& x : pb.x) x = 0.0;
        for (int j = 0; j < pb.d; ++j)
            for (int i = 0; i < pb.d; ++i) pb.A0(i, j) = i == j ? 1.0 : 0.0;
    }
    return pb;
}

// Random description using the kinds in `mask` (bit 0 symmetric, 1 skew,
// 2 rectangular, 3 scalar): one to three blocks each, small orders (skew order
// 1 and empty rectangular sides included), zero to two terms per count.
Desc randomDesc(int mask, uint64_t seed) {
    Rng rng(seed * 7919 + 17);
    Desc ds;
    ds.name = "random kinds " + std::to_string(mask) + " seed " + std::to_string(seed);
    ds.d = rng.between(2, 7);
    ds.strideExtra = rng.between(0, 2);
    ds.seed = seed;
    if (mask & 1)
        for (int b = rng.between(1, 3); b > 0; --b)
            ds.sym.push_back({rng.between(1, 3), rng.between(0, 2), rng.between(0, 1), rng.between(0, 2)});
    if (mask & 2)
        for (int b = rng.between(1, 3); b > 0; --b) ds.skew.push_back({rng.between(1, 4), rng.between(0, 2)});
    if (mask & 4)
        for (int b = rng.between(1, 3); b > 0; --b)
            ds.rect.push_back({rng.between(0, 3), rng.between(0, 3), rng.between(0, 2)});
    if (mask & 8)
        for (int b = rng.between(1, 3); b > 0; --b) ds.scalar.push_back({rng.between(0, 2), rng.between(0, 2)});
    return ds;
}

// Hand-written descriptions of the edge cases.
std::vector<Desc> edgeDescs() {
    return {
        {"no blocks", 3, {}, {}, {}, {}, 0, 1},
        {"d = 0, blocks without terms, a scalar without columns",
         0,
         {{2, 0, 0, 0}},
         {{3, 0}},
         {{1, 2, 0}},
         {{0, 0}},
         0,
         2},
        {"blocks with all counts zero next to blocks with terms",
         4,
         {{2, 0, 0, 0}, {2, 1, 1, 1}},
         {{3, 0}, {2, 2}},
         {{2, 2, 0}, {1, 2, 1}},
         {{0, 0}, {1, 1}},
         1,
         3},
        {"order-1 skew blocks with terms", 4, {{1, 1, 0, 0}}, {{1, 2}, {3, 1}, {1, 1}}, {}, {{1, 0}}, 0, 4},
        {"empty rectangular blocks", 4, {}, {{2, 1}}, {{0, 3, 2}, {2, 0, 1}, {2, 2, 1}, {0, 0, 1}}, {{1, 1}}, 0, 5},
        {"scalars with no columns", 3, {{2, 1, 0, 0}}, {}, {{1, 1, 1}}, {{0, 0}, {2, 0}, {0, 0}, {0, 3}}, 2, 6},
        {"several blocks, different term counts",
         6,
         {{1, 2, 0, 1}, {3, 1, 2, 0}, {2, 0, 1, 2}},
         {{2, 3}, {3, 1}, {4, 2}},
         {{2, 3, 1}, {3, 1, 2}, {1, 1, 3}},
         {{2, 1}, {0, 2}, {3, 0}},
         3,
         7},
        {"symmetric order 1, added term only", 2, {{1, 1, 0, 0}}, {}, {}, {}, 0, 8},
        {"more rows than d", 3, {{3, 2, 2, 2}}, {{3, 3}}, {{2, 3, 2}}, {{3, 3}}, 0, 9},
        // N > 64: several tiles of the mirror, in both directions.
        {"large, several mirror tiles",
         8,
         {{8, 1, 0, 1}, {3, 0, 1, 0}},
         {{4, 1}},
         {{5, 6, 1}},
         {{1, 1}, {2, 0}, {0, 1}},
         0,
         10},
    };
}

std::vector<Desc> allDescs() {
    std::vector<Desc> all = edgeDescs();
    for (int mask = 1; mask < 16; ++mask)  // every kind alone, every pair, triples, all four
        for (uint64_t s = 0; s < 3; ++s) all.push_back(randomDesc(mask, 100 + 10 * mask + s));
    return all;
}

// Inputs 16 and 17 with strideExtra rows past d holding numbers that must not be read.
Call buildInputs(const Problem& pb, double control0, double control1) {
    Rng rng(pb.seed + 999);
    CoreForm form;
    form.columnStrideExtra = pb.strideExtra;
    form.unread = [&rng] { return 1e3 + rng.uniform(); };
    return coreCall(pb, control0, control1, form);
}

const Module& core() {
    static Module m(modulePath("oxcore"));
    return m;
}

// Outputs of one call that completed.
struct Derivs {
    std::vector<double> A, grad, hess;
    std::vector<std::string> warnings;
};

Derivs run(const Problem& pb, double control0, double control1) {
    Call in = buildInputs(pb, control0, control1);
    CallResult r = core().call(in.list, 4);
    Derivs out;
    EXPECT_FALSE(r.failed) << r.errorId << ": " << r.errorText;
    EXPECT_FALSE(r.slotOverrun);
    EXPECT_FALSE(r.inputsModified);
    for (const HostWarning& w : r.warnings) out.warnings.push_back(w.id);
    if (r.failed || r.outputs.size() < 4 || !r.outputs[2] || !r.outputs[3]) {
        ADD_FAILURE() << "grad and hess missing";
        return out;
    }
    EXPECT_EQ(mxGetM(r.outputs[0].get()), size_t(pb.d));
    EXPECT_EQ(mxGetN(r.outputs[0].get()), size_t(pb.d));
    EXPECT_EQ(mxGetM(r.outputs[2].get()), size_t(pb.N));
    EXPECT_EQ(mxGetN(r.outputs[2].get()), 1u);
    EXPECT_EQ(mxGetM(r.outputs[3].get()), size_t(pb.N));
    EXPECT_EQ(mxGetN(r.outputs[3].get()), size_t(pb.N));
    out.A = ox::values(r.outputs[0].get());
    out.grad = ox::values(r.outputs[2].get());
    out.hess = ox::values(r.outputs[3].get());
    return out;
}

void expectExactlySymmetric(const std::vector<double>& h, int N) {
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < j; ++i)
            if (h[i + size_t(j) * N] != h[j + size_t(i) * N]) {
                ADD_FAILURE() << "hess not symmetric at (" << i << ", " << j << ")";
                return;
            }
}

// Reference Hessian with every entry between two different kinds set to 0.
std::vector<double> withoutCross(const CoreReference& ref, int N) {
    std::vector<double> h = ref.hess.v;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            if (ref.kind[i] != ref.kind[j]) h[i + size_t(j) * N] = 0.0;
    return h;
}

const double kTol = 1e-10;

// Checks both control settings of one problem against the reference.
void checkProblem(const Problem& pb) {
    const CoreReference ref = coreReference(pb);
    const int N = pb.N;

    Derivs on = run(pb, 0, 1);
    EXPECT_LE(relError(on.A, ref.A.v), kTol) << "A";
    EXPECT_LE(relError(on.grad, ref.grad), kTol) << "grad";
    EXPECT_LE(relError(on.hess, ref.hess.v), kTol) << "hess with cross blocks";
    expectExactlySymmetric(on.hess, N);
    EXPECT_TRUE(on.warnings.empty());

    Derivs off = run(pb, 0, 0);
    EXPECT_LE(relError(off.grad, ref.grad), kTol) << "grad without cross blocks";
    EXPECT_LE(relError(off.hess, withoutCross(ref, N)), kTol) << "hess without cross blocks";
    expectExactlySymmetric(off.hess, N);
    if (off.hess.size() == size_t(N) * N)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i)
                if (ref.kind[i] != ref.kind[j] && off.hess[i + size_t(j) * N] != 0.0) {
                    ADD_FAILURE() << "cross entry (" << i << ", " << j << ") not 0 without cross blocks";
                    i = j = N;
                }
    // Within a kind, the diagonal blocks do not depend on the cross setting.
    EXPECT_EQ(on.grad, off.grad);
    if (on.hess.size() == off.hess.size())
        for (size_t e = 0; e < on.hess.size(); ++e) {
            const int i = int(e % N), j = int(e / N);
            if (ref.kind[i] == ref.kind[j] && on.hess[e] != off.hess[e]) {
                ADD_FAILURE() << "diagonal-block entry (" << i << ", " << j << ") depends on the cross setting";
                break;
            }
        }

    // Only control[1] == 1 (after truncation) enables the cross blocks.
    Derivs two = run(pb, 0, 2);
    EXPECT_EQ(two.grad, off.grad);
    EXPECT_EQ(two.hess, off.hess);
    Derivs half = run(pb, 0.5, 1.7);
    EXPECT_EQ(half.grad, on.grad);
    EXPECT_EQ(half.hess, on.hess);
}

TEST(OxcoreDerivatives, MatchDenseReference) {
    for (const Desc& ds : allDescs()) {
        SCOPED_TRACE(ds.name);
        checkProblem(makeProblem(ds));
    }
}

TEST(OxcoreDerivatives, IdentityAMatchesDenseReference) {
    for (const Desc& ds : allDescs()) {
        SCOPED_TRACE(ds.name);
        checkProblem(makeProblem(ds, A0Kind::identity));
    }
}

// A indefinite but well conditioned: not positive definite, so the
// factorisation falls back to LU; the results still follow the formulas.
TEST(OxcoreDerivatives, IndefiniteMatchesDenseReference) {
    std::vector<Desc> descs = {
        {"indefinite, every kind",
         6,
         {{2, 1, 1, 1}, {1, 0, 0, 2}},
         {{3, 1}, {1, 1}},
         {{2, 1, 2}, {0, 2, 1}},
         {{1, 1}, {0, 0}},
         1,
         31},
        {"indefinite, symmetric and scalar", 4, {{3, 1, 0, 0}}, {}, {}, {{2, 1}}, 0, 32},
    };
    for (int mask : {3, 5, 10, 12, 15}) descs.push_back(randomDesc(mask, 300 + mask));
    for (const Desc& ds : descs) {
        SCOPED_TRACE(ds.name);
        checkProblem(makeProblem(ds, A0Kind::indefinite));
    }
}

// An exactly singular A: oxcore warns with oxcore:singular, does not fail and
// still returns grad N x 1 and hess N x N.
TEST(OxcoreDerivatives, SingularWarnsAndGoesOn) {
    for (const Desc& ds : std::vector<Desc>{
             {"singular, symmetric and scalar", 3, {{2, 1, 0, 1}}, {}, {}, {{1, 0}}, 0, 41},
             {"singular, every kind", 3, {{1, 1, 0, 0}}, {{2, 1}}, {{1, 2, 1}}, {{0, 1}}, 0, 42},
         }) {
        SCOPED_TRACE(ds.name);
        Problem pb = makeProblem(ds);
        // All values 0 and A0 = v v' of rank 1 (v in powers of two, so the
        // elimination is exact) or A0 = 0: A is exactly singular.
        for (double& e : pb.x) e = 0.0;
        for (double scale : {1.0, 0.0}) {
            const double v[3] = {1, 2, 4};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) pb.A0(i, j) = scale * v[i] * v[j];
            for (double c1 : {0.0, 1.0}) {
                Derivs r = run(pb, 0, c1);
                ASSERT_EQ(r.warnings.size(), 1u);
                EXPECT_EQ(r.warnings[0], "oxcore:singular");
                EXPECT_EQ(r.grad.size(), size_t(pb.N));
                EXPECT_EQ(r.hess.size(), size_t(pb.N) * pb.N);
            }
        }
    }
}

// Ownership and shapes at N = 0, with and without the cross blocks.
TEST(OxcoreDerivatives, EmptyPackedVector) {
    for (int d : {0, 3}) {
        SCOPED_TRACE("d = " + std::to_string(d));
        Problem pb = makeProblem({"empty", d, {}, {}, {}, {}, 0, 51});
        for (double c1 : {0.0, 1.0}) {
            Call in = buildInputs(pb, 0, c1);
            CallResult r = core().call(in.list, 4);
            ASSERT_FALSE(r.failed) << r.errorText;
            ASSERT_EQ(r.outputs.size(), 4u);
            ASSERT_TRUE(r.outputs[2] && r.outputs[3]);
            EXPECT_EQ(mxGetM(r.outputs[2].get()), 0u);
            EXPECT_EQ(mxGetN(r.outputs[2].get()), 1u);
            EXPECT_EQ(mxGetM(r.outputs[3].get()), 0u);
            EXPECT_EQ(mxGetN(r.outputs[3].get()), 0u);
        }
    }
}

}  // namespace
