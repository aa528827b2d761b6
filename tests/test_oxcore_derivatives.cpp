// Gradient and Hessian of oxcore against a dense reference built in this file:
// A(x) is formed densely from the block-term formulas, each dA/dx_t is the
// linear part evaluated at the unit vector e_t (A is affine), and
//   grad[t]   = -trace(A^-1 dA/dx_t),
//   hess[s,t] =  trace(A^-1 dA/dx_s A^-1 dA/dx_t),
// with plain dense linear algebra. oxcore is called through the loader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "loader.h"

namespace {

// ---------------------------------------------------------------- dense matrices

struct Mat {
    int m = 0, n = 0;
    std::vector<double> v;  // column-major
    Mat() = default;
    Mat(int rows, int cols) : m(rows), n(cols), v(static_cast<size_t>(rows) * cols, 0.0) {}
    double& operator()(int i, int j) { return v[static_cast<size_t>(i) + static_cast<size_t>(j) * m]; }
    double operator()(int i, int j) const { return v[static_cast<size_t>(i) + static_cast<size_t>(j) * m]; }
};

Mat mul(const Mat& a, const Mat& b) {
    Mat c(a.m, b.n);
    for (int j = 0; j < b.n; ++j)
        for (int k = 0; k < a.n; ++k)
            for (int i = 0; i < a.m; ++i) c(i, j) += a(i, k) * b(k, j);
    return c;
}

Mat transpose(const Mat& a) {
    Mat t(a.n, a.m);
    for (int j = 0; j < a.n; ++j)
        for (int i = 0; i < a.m; ++i) t(j, i) = a(i, j);
    return t;
}

void addScaled(Mat& a, const Mat& b, double s) {
    for (size_t i = 0; i < a.v.size(); ++i) a.v[i] += s * b.v[i];
}

double frobenius(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

// Inverse by Gauss-Jordan elimination with partial pivoting.
Mat inverse(Mat a) {
    const int n = a.m;
    Mat inv(n, n);
    for (int i = 0; i < n; ++i) inv(i, i) = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(a(i, c)) > std::fabs(a(p, c))) p = i;
        for (int j = 0; j < n; ++j) {
            std::swap(a(c, j), a(p, j));
            std::swap(inv(c, j), inv(p, j));
        }
        const double piv = a(c, c);
        for (int j = 0; j < n; ++j) {
            a(c, j) /= piv;
            inv(c, j) /= piv;
        }
        for (int i = 0; i < n; ++i) {
            if (i == c) continue;
            const double f = a(i, c);
            if (f == 0.0) continue;
            for (int j = 0; j < n; ++j) {
                a(i, j) -= f * a(c, j);
                inv(i, j) -= f * inv(c, j);
            }
        }
    }
    return inv;
}

// ---------------------------------------------------------------- problems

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

struct Pair {
    Mat F, G;
};
struct SymBlock {
    int n;
    std::vector<Mat> L, K;
    std::vector<Pair> P;
};
struct SkewBlock {
    int k;
    std::vector<Pair> P;
};
struct RectBlock {
    int p, q;
    std::vector<Pair> P;
};
struct ScalarVar {
    std::vector<std::vector<double>> u, w;
};

struct Problem {
    int d = 0;
    std::vector<SymBlock> sym;
    std::vector<SkewBlock> skew;
    std::vector<RectBlock> rect;
    std::vector<ScalarVar> scalar;
    int NS = 0, NK = 0, NR = 0, N = 0;
    std::vector<double> x;  // packed variable vector
    Mat A0;                 // upper triangle meaningful; lower holds other numbers
    int strideExtra = 0;
    uint64_t seed = 0;
};

struct Rng {
    std::mt19937_64 g;
    explicit Rng(uint64_t s) : g(s) {}
    double uniform() { return std::uniform_real_distribution<double>(-1.0, 1.0)(g); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
    Mat matrix(int m, int n) {
        Mat a(m, n);
        for (double& e : a.v) e = uniform();
        return a;
    }
};

// Linear part of A (without A0) at the packed point x, dense.
Mat blockTerms(const Problem& pb, const std::vector<double>& x) {
    const int d = pb.d;
    Mat A(d, d);
    size_t pos = 0;
    for (const SymBlock& b : pb.sym) {
        Mat X(b.n, b.n);
        for (int c = 0; c < b.n; ++c)
            for (int r = c; r < b.n; ++r) X(r, c) = X(c, r) = x[pos++];
        for (const Mat& L : b.L) addScaled(A, mul(transpose(L), mul(X, L)), 1.0);
        for (const Mat& K : b.K) addScaled(A, mul(transpose(K), mul(X, K)), -1.0);
        for (const Pair& t : b.P) {
            Mat M = mul(transpose(t.F), mul(X, t.G));
            addScaled(A, M, 1.0);
            addScaled(A, transpose(M), 1.0);
        }
    }
    for (const SkewBlock& b : pb.skew) {
        Mat Z(b.k, b.k);
        for (int c = 0; c < b.k; ++c)
            for (int r = c + 1; r < b.k; ++r) {
                Z(r, c) = x[pos];
                Z(c, r) = -x[pos];
                ++pos;
            }
        for (const Pair& t : b.P) {
            Mat M = mul(transpose(t.F), mul(Z, t.G));
            addScaled(A, M, 1.0);
            addScaled(A, transpose(M), 1.0);
        }
    }
    for (const RectBlock& b : pb.rect) {
        Mat R(b.p, b.q);
        for (int c = 0; c < b.q; ++c)
            for (int r = 0; r < b.p; ++r) R(r, c) = x[pos++];
        for (const Pair& t : b.P) {
            Mat M = mul(transpose(t.F), mul(R, t.G));
            addScaled(A, M, 1.0);
            addScaled(A, transpose(M), 1.0);
        }
    }
    for (const ScalarVar& s : pb.scalar) {
        const double xv = x[pos++];
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) {
                double e = 0;
                for (const auto& u : s.u) e += u[i] * u[j];
                for (const auto& w : s.w) e -= w[i] * w[j];
                A(i, j) += xv * e;
            }
    }
    return A;
}

// Symmetric matrix from the upper triangle of a.
Mat upperSymmetric(const Mat& a) {
    Mat s = a;
    for (int j = 0; j < a.n; ++j)
        for (int i = j + 1; i < a.m; ++i) s(i, j) = a(j, i);
    return s;
}

enum class A0Kind { definite, indefinite };

Problem makeProblem(const Desc& ds, A0Kind a0 = A0Kind::definite) {
    Rng rng(ds.seed);
    Problem pb;
    pb.d = ds.d;
    pb.strideExtra = ds.strideExtra;
    pb.seed = ds.seed;
    const int d = ds.d;
    for (const auto& s : ds.sym) {
        SymBlock b;
        b.n = s[0];
        for (int t = 0; t < s[1]; ++t) b.L.push_back(rng.matrix(b.n, d));
        for (int t = 0; t < s[2]; ++t) b.K.push_back(rng.matrix(b.n, d));
        for (int t = 0; t < s[3]; ++t) b.P.push_back({rng.matrix(b.n, d), rng.matrix(b.n, d)});
        pb.sym.push_back(b);
        pb.NS += b.n * (b.n + 1) / 2;
    }
    for (const auto& s : ds.skew) {
        SkewBlock b;
        b.k = s[0];
        for (int t = 0; t < s[1]; ++t) b.P.push_back({rng.matrix(b.k, d), rng.matrix(b.k, d)});
        pb.skew.push_back(b);
        pb.NK += b.k * (b.k - 1) / 2;
    }
    for (const auto& s : ds.rect) {
        RectBlock b;
        b.p = s[0];
        b.q = s[1];
        for (int t = 0; t < s[2]; ++t) b.P.push_back({rng.matrix(b.p, d), rng.matrix(b.q, d)});
        pb.rect.push_back(b);
        pb.NR += b.p * b.q;
    }
    for (const auto& s : ds.scalar) {
        ScalarVar v;
        for (int t = 0; t < s[0]; ++t) v.u.push_back(rng.matrix(d, 1).v);
        for (int t = 0; t < s[1]; ++t) v.w.push_back(rng.matrix(d, 1).v);
        pb.scalar.push_back(v);
    }
    pb.N = pb.NS + pb.NK + pb.NR + static_cast<int>(pb.scalar.size());
    pb.x.resize(pb.N);
    for (double& e : pb.x) e = rng.uniform();

    // A0 = alpha*D + a small symmetric part, D = I (definite) or a diagonal of
    // alternating signs (indefinite); alpha is large enough against the block
    // terms that every eigenvalue of A stays at least alpha/2 away from 0 and
    // at most 3 alpha/2 in size (Weyl), so A is well conditioned.
    Mat small = upperSymmetric(rng.matrix(d, d));
    for (double& e : small.v) e *= 0.1;
    Mat terms = blockTerms(pb, pb.x);
    const double alpha = 2.0 * (frobenius(terms.v) + frobenius(small.v)) + 1.0;
    pb.A0 = small;
    for (int i = 0; i < d; ++i)
        pb.A0(i, i) += (a0 == A0Kind::indefinite && i % 2 == 1) ? -alpha : alpha;
    for (int j = 0; j < d; ++j)  // the lower triangle of A0 is not part of A
        for (int i = j + 1; i < d; ++i) pb.A0(i, j) = 100.0 + rng.uniform();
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
        {"d = 0, blocks without terms, a scalar without columns", 0, {{2, 0, 0, 0}}, {{3, 0}}, {{1, 2, 0}},
         {{0, 0}}, 0, 2},
        {"blocks with all counts zero next to blocks with terms", 4, {{2, 0, 0, 0}, {2, 1, 1, 1}},
         {{3, 0}, {2, 2}}, {{2, 2, 0}, {1, 2, 1}}, {{0, 0}, {1, 1}}, 1, 3},
        {"order-1 skew blocks with terms", 4, {{1, 1, 0, 0}}, {{1, 2}, {3, 1}, {1, 1}}, {}, {{1, 0}}, 0, 4},
        {"empty rectangular blocks", 4, {}, {{2, 1}}, {{0, 3, 2}, {2, 0, 1}, {2, 2, 1}, {0, 0, 1}}, {{1, 1}}, 0, 5},
        {"scalars with no columns", 3, {{2, 1, 0, 0}}, {}, {{1, 1, 1}}, {{0, 0}, {2, 0}, {0, 0}, {0, 3}}, 2, 6},
        {"several blocks, different term counts", 6, {{1, 2, 0, 1}, {3, 1, 2, 0}, {2, 0, 1, 2}},
         {{2, 3}, {3, 1}, {4, 2}}, {{2, 3, 1}, {3, 1, 2}, {1, 1, 3}}, {{2, 1}, {0, 2}, {3, 0}}, 3, 7},
        {"symmetric order 1, added term only", 2, {{1, 1, 0, 0}}, {}, {}, {}, 0, 8},
        {"more rows than d", 3, {{3, 2, 2, 2}}, {{3, 3}}, {{2, 3, 2}}, {{3, 3}}, 0, 9},
        // N > 64: several tiles of the mirror, in both directions.
        {"large, several mirror tiles", 8, {{8, 1, 0, 1}, {3, 0, 1, 0}}, {{4, 1}}, {{5, 6, 1}}, {{1, 1}, {2, 0}, {0, 1}},
         0, 10},
    };
}

std::vector<Desc> allDescs() {
    std::vector<Desc> all = edgeDescs();
    for (int mask = 1; mask < 16; ++mask)  // every kind alone, every pair, triples, all four
        for (uint64_t s = 0; s < 3; ++s) all.push_back(randomDesc(mask, 100 + 10 * mask + s));
    return all;
}

// ---------------------------------------------------------------- reference

struct Reference {
    Mat A;
    std::vector<double> grad;
    Mat hess;
    std::vector<int> kind;  // kind of every packed entry: 0 sym, 1 skew, 2 rect, 3 scalar
};

Reference denseReference(const Problem& pb) {
    const int N = pb.N, d = pb.d;
    Reference ref;
    ref.A = upperSymmetric(pb.A0);
    addScaled(ref.A, blockTerms(pb, pb.x), 1.0);
    const Mat Ainv = inverse(ref.A);

    std::vector<Mat> P(N);  // A^-1 dA/dx_t
    for (int t = 0; t < N; ++t) {
        std::vector<double> e(N, 0.0);
        e[t] = 1.0;
        P[t] = mul(Ainv, blockTerms(pb, e));
    }
    ref.grad.assign(N, 0.0);
    ref.hess = Mat(N, N);
    for (int t = 0; t < N; ++t) {
        double tr = 0;
        for (int i = 0; i < d; ++i) tr += P[t](i, i);
        ref.grad[t] = -tr;
        for (int s = 0; s < N; ++s) {
            double h = 0;
            for (int j = 0; j < d; ++j)
                for (int i = 0; i < d; ++i) h += P[s](i, j) * P[t](j, i);
            ref.hess(s, t) = h;
        }
    }
    for (int t = 0; t < N; ++t)
        ref.kind.push_back(t < pb.NS ? 0 : t < pb.NS + pb.NK ? 1 : t < pb.NS + pb.NK + pb.NR ? 2 : 3);
    return ref;
}

// ---------------------------------------------------------------- module inputs

ArrayPtr fromMat(const Mat& a) { return makeMatrix(a.m, a.n, a.v); }

// Factor matrices stacked on top of each other, d columns.
Mat stackRows(const std::vector<const Mat*>& parts, int d) {
    int rows = 0;
    for (const Mat* p : parts) rows += p->m;
    Mat s(rows, d);
    int r0 = 0;
    for (const Mat* p : parts) {
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < p->m; ++i) s(r0 + i, j) = (*p)(i, j);
        r0 += p->m;
    }
    return s;
}

struct Inputs {
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> list;
};

Inputs buildInputs(const Problem& pb, double control0, double control1) {
    const int d = pb.d;
    Rng rng(pb.seed + 999);
    std::vector<Mat> in(23);

    std::vector<double> layout = {double(pb.sym.size()), double(pb.skew.size()), double(pb.rect.size()),
                                  double(pb.scalar.size())};
    for (const auto& b : pb.sym) layout.push_back(b.n);
    for (const auto& b : pb.skew) layout.push_back(b.k);
    for (const auto& b : pb.rect) layout.push_back(b.p);
    for (const auto& b : pb.rect) layout.push_back(b.q);
    in[0] = Mat(1, static_cast<int>(layout.size()));
    in[0].v = layout;

    const int nSym = static_cast<int>(pb.sym.size());
    in[1] = Mat(nSym, 3);
    std::vector<const Mat*> L, K, F, G;
    for (int i = 0; i < nSym; ++i) {
        const SymBlock& b = pb.sym[i];
        in[1](i, 0) = double(b.L.size());
        in[1](i, 1) = double(b.K.size());
        in[1](i, 2) = double(b.P.size());
        for (const Mat& m : b.L) L.push_back(&m);
        for (const Mat& m : b.K) K.push_back(&m);
        for (const Pair& p : b.P) {
            F.push_back(&p.F);
            G.push_back(&p.G);
        }
    }
    in[2] = stackRows(L, d);
    in[3] = stackRows(K, d);
    in[4] = stackRows(F, d);
    in[5] = stackRows(G, d);

    F.clear();
    G.clear();
    in[7] = Mat(static_cast<int>(pb.skew.size()), 1);
    for (size_t i = 0; i < pb.skew.size(); ++i) {
        in[7](static_cast<int>(i), 0) = double(pb.skew[i].P.size());
        for (const Pair& p : pb.skew[i].P) {
            F.push_back(&p.F);
            G.push_back(&p.G);
        }
    }
    in[8] = stackRows(F, d);
    in[9] = stackRows(G, d);

    F.clear();
    G.clear();
    in[11] = Mat(static_cast<int>(pb.rect.size()), 1);
    for (size_t i = 0; i < pb.rect.size(); ++i) {
        in[11](static_cast<int>(i), 0) = double(pb.rect[i].P.size());
        for (const Pair& p : pb.rect[i].P) {
            F.push_back(&p.F);
            G.push_back(&p.G);
        }
    }
    in[12] = stackRows(F, d);
    in[13] = stackRows(G, d);

    const int nScalar = static_cast<int>(pb.scalar.size());
    in[15] = Mat(nScalar, 2);
    std::vector<const std::vector<double>*> U, W;
    for (int v = 0; v < nScalar; ++v) {
        in[15](v, 0) = double(pb.scalar[v].u.size());
        in[15](v, 1) = double(pb.scalar[v].w.size());
        for (const auto& c : pb.scalar[v].u) U.push_back(&c);
        for (const auto& c : pb.scalar[v].w) W.push_back(&c);
    }
    // Column stride d + strideExtra; the rows past d hold numbers that must not be read.
    auto columns = [&](const std::vector<const std::vector<double>*>& cols) {
        Mat m(d + pb.strideExtra, static_cast<int>(cols.size()));
        for (int j = 0; j < m.n; ++j)
            for (int i = 0; i < m.m; ++i) m(i, j) = i < d ? (*cols[j])[i] : 1e3 + rng.uniform();
        return m;
    };
    in[16] = columns(U);
    in[17] = columns(W);
    std::vector<const std::vector<double>*> all = U;
    all.insert(all.end(), W.begin(), W.end());
    in[19] = Mat(d, static_cast<int>(all.size()));
    for (int j = 0; j < in[19].n; ++j)
        for (int i = 0; i < d; ++i) in[19](i, j) = (*all[j])[i];
    in[20] = transpose(in[19]);

    // Value segments of the packed vector.
    auto segment = [&](int from, int count) {
        Mat m(count, 1);
        for (int i = 0; i < count; ++i) m(i, 0) = pb.x[from + i];
        return m;
    };
    in[6] = segment(0, pb.NS);
    in[10] = segment(pb.NS, pb.NK);
    in[14] = segment(pb.NS + pb.NK, pb.NR);
    in[18] = segment(pb.NS + pb.NK + pb.NR, nScalar);
    in[21] = pb.A0;
    in[22] = Mat(1, 2);
    in[22].v = {control0, control1};

    Inputs r;
    for (const Mat& m : in) {
        r.owned.push_back(fromMat(m));
        r.list.push_back(r.owned.back().get());
    }
    return r;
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
    Inputs in = buildInputs(pb, control0, control1);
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
    out.A = values(r.outputs[0].get());
    out.grad = values(r.outputs[2].get());
    out.hess = values(r.outputs[3].get());
    return out;
}

// Normwise relative error; an exactly zero reference asks for an exactly zero result.
double relError(const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return INFINITY;
    std::vector<double> diff(got.size());
    for (size_t i = 0; i < got.size(); ++i) diff[i] = got[i] - want[i];
    const double w = frobenius(want);
    return w == 0.0 ? frobenius(diff) : frobenius(diff) / w;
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
std::vector<double> withoutCross(const Reference& ref, int N) {
    std::vector<double> h = ref.hess.v;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i)
            if (ref.kind[i] != ref.kind[j]) h[i + size_t(j) * N] = 0.0;
    return h;
}

const double kTol = 1e-10;

// Checks both control settings of one problem against the reference.
void checkProblem(const Problem& pb) {
    const Reference ref = denseReference(pb);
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

// A indefinite but well conditioned: not positive definite, so the
// factorisation falls back to LU; the results still follow the formulas.
TEST(OxcoreDerivatives, IndefiniteMatchesDenseReference) {
    std::vector<Desc> descs = {
        {"indefinite, every kind", 6, {{2, 1, 1, 1}, {1, 0, 0, 2}}, {{3, 1}, {1, 1}}, {{2, 1, 2}, {0, 2, 1}},
         {{1, 1}, {0, 0}}, 1, 31},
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

// Lack of memory at any allocation of a call (the second phase's scratch
// included, on both factorisation paths) ends the call through the host.
TEST(OxcoreDerivatives, AllocationFailureEndsTheCall) {
    const Desc ds = {"every kind", 4, {{2, 1, 1, 1}}, {{2, 1}}, {{1, 2, 1}}, {{1, 1}}, 0, 61};
    for (A0Kind a0 : {A0Kind::definite, A0Kind::indefinite}) {
        Inputs in = buildInputs(makeProblem(ds, a0), 0, 1);
        const CallResult full = core().call(in.list, 4);
        ASSERT_FALSE(full.failed) << full.errorText;
        ASSERT_GT(full.allocations, 0);
        for (long k = 1; k <= full.allocations; ++k) {
            CallOptions opt;
            opt.failAllocation = k;
            const CallResult r = core().call(in.list, 4, opt);
            EXPECT_TRUE(r.failed) << "allocation " << k;
            EXPECT_EQ(r.errorId, "oxhost:outOfMemory") << "allocation " << k;
            EXPECT_FALSE(r.slotOverrun);
        }
    }
}

// Ownership and shapes at N = 0, with and without the cross blocks.
TEST(OxcoreDerivatives, EmptyPackedVector) {
    for (int d : {0, 3}) {
        SCOPED_TRACE("d = " + std::to_string(d));
        Problem pb = makeProblem({"empty", d, {}, {}, {}, {}, 0, 51});
        for (double c1 : {0.0, 1.0}) {
            Inputs in = buildInputs(pb, 0, c1);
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
