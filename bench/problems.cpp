/*
 * Builds random matrices A(x) from factor blocks and expands their derivatives densely.
 * makeProblem draws the factors with a generator seeded by the descriptor, and coreInputs turns
 * them into a call. makeDefinite makes one such call to size A0 and replaces it, while
 * denseDerivatives reads the factors alone, so its result depends on neither A0 nor x.
 */
#include "bench/problems.h"

#include <cmath>

namespace bench {
namespace {

// D_t += w (f g' + g f'), f and g d-vectors with strides fs and gs.
void addOuter(double* Dt, int d, double w, const double* f, int fs, const double* g, int gs) {
    // Both triangles are written. With f = g the two products coincide, so w = 0.5 adds f f' once:
    // f = (1, 2) gives columns (1, 2) and (2, 4).
    for (int j = 0; j < d; ++j) {
        const double fj = w * f[j * fs], gj = w * g[j * gs];
        double* col = Dt + static_cast<int64_t>(j) * d;
        for (int i = 0; i < d; ++i) col[i] += f[i * fs] * gj + g[i * gs] * fj;
    }
}

}  // namespace

Problem makeProblem(const Desc& desc) {
    oxtest::Rng rng(desc.seed);
    Problem pb;
    pb.desc = desc;
    pb.core = oxtest::randomProblem({desc.d, desc.sym, desc.skew, desc.rect, desc.scalar}, rng);
    pb.N = pb.core.N;
    pb.NS = pb.core.NS;
    pb.NK = pb.core.NK;
    pb.NR = pb.core.NR;
    return pb;
}

Inputs coreInputs(const Problem& pb, double control0, double control1) {
    return oxtest::coreCall(pb.core, control0, control1);
}

void makeDefinite(Problem& pb, const Module& core) {
    const int d = pb.desc.d;
    pb.core.A0 = oxtest::Mat(d, d);
    Inputs in = coreInputs(pb, 1, 0);
    CallResult r = core.call(in.list, 1);
    double f = 0.0;
    if (!r.failed && r.outputs[0])
        for (double e : ox::values(r.outputs[0].get())) f += e * e;
    // sqrt(f), the Frobenius norm, bounds every eigenvalue of the block terms in magnitude. A norm
    // of 5 gives alpha = 11 and eigenvalues of A between 6 and 16.
    const double alpha = 2.0 * std::sqrt(f) + 1.0;
    for (int i = 0; i < d; ++i) pb.core.A0(i, i) = alpha;
}

std::vector<double> denseDerivatives(const Problem& pb) {
    const oxtest::CoreProblem& c = pb.core;
    const int d = c.d;
    const int64_t dd = static_cast<int64_t>(d) * d;
    std::vector<double> D(static_cast<size_t>(dd * pb.N), 0.0);
    // t runs on through all four groups, so the loop order here is the packed order of x.
    int64_t t = 0;
    auto row = [](const oxtest::Mat& f, int r) { return f.v.data() + r; };  // stride f.m
    for (const oxtest::SymBlock& b : c.sym) {
        const int n = b.n;
        for (int col = 0; col < n; ++col)
            for (int r = col; r < n; ++r, ++t) {
                double* Dt = D.data() + t * dd;
                const double w = r == col ? 0.5 : 1.0;  // X gains E_rc + E_cr (E_cc once on the diagonal)
                for (const oxtest::Mat& L : b.L) addOuter(Dt, d, w, row(L, r), n, row(L, col), n);
                for (const oxtest::Mat& K : b.K) addOuter(Dt, d, -w, row(K, r), n, row(K, col), n);
                for (const oxtest::Pair& p : b.P) {
                    addOuter(Dt, d, 1.0, row(p.F, r), n, row(p.G, col), n);
                    // Off the diagonal X changes in two entries, and the second one needs this
                    // term; for r == col it would count the same entry twice.
                    if (r != col) addOuter(Dt, d, 1.0, row(p.F, col), n, row(p.G, r), n);
                }
            }
    }
    for (const oxtest::SkewBlock& b : c.skew) {
        const int k = b.k;
        for (int col = 0; col < k; ++col)
            for (int r = col + 1; r < k; ++r, ++t) {
                double* Dt = D.data() + t * dd;  // Z gains E_rc - E_cr
                for (const oxtest::Pair& p : b.P) {
                    addOuter(Dt, d, 1.0, row(p.F, r), k, row(p.G, col), k);
                    addOuter(Dt, d, -1.0, row(p.F, col), k, row(p.G, r), k);
                }
            }
    }
    for (const oxtest::RectBlock& b : c.rect) {
        for (int col = 0; col < b.q; ++col)
            for (int r = 0; r < b.p; ++r, ++t) {
                double* Dt = D.data() + t * dd;  // R gains E_rc
                for (const oxtest::Pair& p : b.P) addOuter(Dt, d, 1.0, row(p.F, r), b.p, row(p.G, col), b.q);
            }
    }
    for (const oxtest::ScalarVar& v : c.scalar) {
        double* Dt = D.data() + t * dd;
        for (const auto& u : v.u) addOuter(Dt, d, 0.5, u.data(), 1, u.data(), 1);
        for (const auto& w : v.w) addOuter(Dt, d, -0.5, w.data(), 1, w.data(), 1);
        ++t;
    }
    return D;
}

}  // namespace bench
