#include "bench/problems.h"

#include <cmath>
#include <random>

namespace bench {
namespace {

struct Rng {
    std::mt19937_64 g;
    explicit Rng(uint64_t s) : g(s) {}
    double uniform() { return std::uniform_real_distribution<double>(-1.0, 1.0)(g); }
    Factor factor(int rows, int d) {
        Factor f;
        f.rows = rows;
        f.v.resize(static_cast<size_t>(rows) * d);
        for (double& e : f.v) e = uniform();
        return f;
    }
    std::vector<double> column(int d) {
        std::vector<double> c(static_cast<size_t>(d));
        for (double& e : c) e = uniform();
        return c;
    }
};

ArrayPtr fromValues(size_t m, size_t n, const std::vector<double>& v) { return makeMatrix(m, n, v); }

// The factors of every block and term stacked on top of each other (d columns).
ArrayPtr stack(const std::vector<std::vector<Factor>>& blocks, int d) {
    size_t rows = 0;
    for (const auto& b : blocks)
        for (const Factor& f : b) rows += static_cast<size_t>(f.rows);
    ArrayPtr a = makeMatrix(rows, rows > 0 ? static_cast<size_t>(d) : 0);
    double* p = mxGetPr(a.get());
    size_t r0 = 0;
    for (const auto& b : blocks)
        for (const Factor& f : b) {
            for (int k = 0; k < d; ++k)
                for (int i = 0; i < f.rows; ++i) p[r0 + i + k * rows] = f.v[i + static_cast<size_t>(k) * f.rows];
            r0 += static_cast<size_t>(f.rows);
        }
    return a;
}

// D_t += w (f g' + g f'), f and g d-vectors with strides fs and gs.
void addOuter(double* Dt, int d, double w, const double* f, int fs, const double* g, int gs) {
    for (int j = 0; j < d; ++j) {
        const double fj = w * f[j * fs], gj = w * g[j * gs];
        double* col = Dt + static_cast<int64_t>(j) * d;
        for (int i = 0; i < d; ++i) col[i] += f[i * fs] * gj + g[i * gs] * fj;
    }
}

}  // namespace

Problem makeProblem(const Desc& desc) {
    Rng rng(desc.seed);
    Problem pb;
    pb.desc = desc;
    const int d = desc.d;
    for (const auto& s : desc.sym) {
        std::vector<Factor> L, K, F, G;
        for (int t = 0; t < s[1]; ++t) L.push_back(rng.factor(s[0], d));
        for (int t = 0; t < s[2]; ++t) K.push_back(rng.factor(s[0], d));
        for (int t = 0; t < s[3]; ++t) {
            F.push_back(rng.factor(s[0], d));
            G.push_back(rng.factor(s[0], d));
        }
        pb.symL.push_back(L);
        pb.symK.push_back(K);
        pb.symF.push_back(F);
        pb.symG.push_back(G);
        pb.NS += s[0] * (s[0] + 1) / 2;
    }
    for (const auto& s : desc.skew) {
        std::vector<Factor> F, G;
        for (int t = 0; t < s[1]; ++t) {
            F.push_back(rng.factor(s[0], d));
            G.push_back(rng.factor(s[0], d));
        }
        pb.skewF.push_back(F);
        pb.skewG.push_back(G);
        pb.NK += s[0] * (s[0] - 1) / 2;
    }
    for (const auto& s : desc.rect) {
        std::vector<Factor> F, G;
        for (int t = 0; t < s[2]; ++t) {
            F.push_back(rng.factor(s[0], d));
            G.push_back(rng.factor(s[1], d));
        }
        pb.rectF.push_back(F);
        pb.rectG.push_back(G);
        pb.NR += s[0] * s[1];
    }
    for (const auto& s : desc.scalar) {
        std::vector<std::vector<double>> U, W;
        for (int t = 0; t < s[0]; ++t) U.push_back(rng.column(d));
        for (int t = 0; t < s[1]; ++t) W.push_back(rng.column(d));
        pb.scalarU.push_back(U);
        pb.scalarW.push_back(W);
    }
    pb.N = pb.NS + pb.NK + pb.NR + static_cast<int>(desc.scalar.size());
    pb.x.resize(static_cast<size_t>(pb.N));
    for (double& e : pb.x) e = rng.uniform();
    pb.A0.assign(static_cast<size_t>(d) * d, 0.0);
    return pb;
}

Inputs coreInputs(const Problem& pb, double control0, double control1) {
    const Desc& ds = pb.desc;
    const int d = ds.d;
    std::vector<ArrayPtr> in(23);
    std::vector<double> layout = {double(ds.sym.size()), double(ds.skew.size()), double(ds.rect.size()),
                                  double(ds.scalar.size())};
    for (const auto& b : ds.sym) layout.push_back(b[0]);
    for (const auto& b : ds.skew) layout.push_back(b[0]);
    for (const auto& b : ds.rect) layout.push_back(b[0]);
    for (const auto& b : ds.rect) layout.push_back(b[1]);
    in[0] = fromValues(1, layout.size(), layout);

    const size_t nSym = ds.sym.size(), nSkew = ds.skew.size(), nRect = ds.rect.size(), nScalar = ds.scalar.size();
    std::vector<double> symCounts(3 * nSym);
    for (size_t i = 0; i < nSym; ++i)
        for (int c = 0; c < 3; ++c) symCounts[i + c * nSym] = ds.sym[i][1 + c];
    in[1] = fromValues(nSym, 3, symCounts);
    in[2] = stack(pb.symL, d);
    in[3] = stack(pb.symK, d);
    in[4] = stack(pb.symF, d);
    in[5] = stack(pb.symG, d);

    std::vector<double> skewCounts, rectCounts;
    for (const auto& b : ds.skew) skewCounts.push_back(b[1]);
    for (const auto& b : ds.rect) rectCounts.push_back(b[2]);
    in[7] = fromValues(nSkew, 1, skewCounts);
    in[8] = stack(pb.skewF, d);
    in[9] = stack(pb.skewG, d);
    in[11] = fromValues(nRect, 1, rectCounts);
    in[12] = stack(pb.rectF, d);
    in[13] = stack(pb.rectG, d);

    std::vector<double> scalarCounts(2 * nScalar);
    std::vector<const std::vector<double>*> U, W;
    for (size_t v = 0; v < nScalar; ++v) {
        scalarCounts[v] = ds.scalar[v][0];
        scalarCounts[nScalar + v] = ds.scalar[v][1];
        for (const auto& c : pb.scalarU[v]) U.push_back(&c);
        for (const auto& c : pb.scalarW[v]) W.push_back(&c);
    }
    in[15] = fromValues(nScalar, 2, scalarCounts);
    auto columns = [d](const std::vector<const std::vector<double>*>& cols) {
        std::vector<double> v;
        for (const auto* c : cols) v.insert(v.end(), c->begin(), c->end());
        return makeMatrix(cols.empty() ? 0 : static_cast<size_t>(d), cols.size(), v);
    };
    in[16] = columns(U);
    in[17] = columns(W);
    std::vector<const std::vector<double>*> all = U;
    all.insert(all.end(), W.begin(), W.end());
    in[19] = columns(all);
    {
        const size_t r = all.size();
        in[20] = makeMatrix(r, r > 0 ? static_cast<size_t>(d) : 0);
        double* t = mxGetPr(in[20].get());
        for (size_t j = 0; j < r; ++j)
            for (int k = 0; k < d; ++k) t[j + k * r] = (*all[j])[static_cast<size_t>(k)];
    }

    auto segment = [&pb](int from, int count) {
        return fromValues(static_cast<size_t>(count), 1,
                          std::vector<double>(pb.x.begin() + from, pb.x.begin() + from + count));
    };
    in[6] = segment(0, pb.NS);
    in[10] = segment(pb.NS, pb.NK);
    in[14] = segment(pb.NS + pb.NK, pb.NR);
    in[18] = segment(pb.NS + pb.NK + pb.NR, static_cast<int>(nScalar));
    in[21] = fromValues(static_cast<size_t>(d), static_cast<size_t>(d), pb.A0);
    in[22] = fromValues(1, 2, {control0, control1});

    Inputs r;
    for (ArrayPtr& a : in) {
        r.list.push_back(a.get());
        r.owned.push_back(std::move(a));
    }
    return r;
}

void makeDefinite(Problem& pb, const Module& core) {
    const int d = pb.desc.d;
    pb.A0.assign(static_cast<size_t>(d) * d, 0.0);
    Inputs in = coreInputs(pb, 1, 0);
    CallResult r = core.call(in.list, 1);
    double f = 0.0;
    if (!r.failed && r.outputs[0])
        for (double e : values(r.outputs[0].get())) f += e * e;
    const double alpha = 2.0 * std::sqrt(f) + 1.0;
    for (int i = 0; i < d; ++i) pb.A0[static_cast<size_t>(i) * (d + 1)] = alpha;
}

std::vector<double> denseDerivatives(const Problem& pb) {
    const Desc& ds = pb.desc;
    const int d = ds.d;
    const int64_t dd = static_cast<int64_t>(d) * d;
    std::vector<double> D(static_cast<size_t>(dd * pb.N), 0.0);
    int64_t t = 0;
    auto row = [](const Factor& f, int r) { return f.v.data() + r; };  // stride f.rows
    for (size_t b = 0; b < ds.sym.size(); ++b) {
        const int n = ds.sym[b][0];
        for (int c = 0; c < n; ++c)
            for (int r = c; r < n; ++r, ++t) {
                double* Dt = D.data() + t * dd;
                const double w = r == c ? 0.5 : 1.0;  // X gains E_rc + E_cr (E_cc once on the diagonal)
                for (const Factor& L : pb.symL[b]) addOuter(Dt, d, w, row(L, r), n, row(L, c), n);
                for (const Factor& K : pb.symK[b]) addOuter(Dt, d, -w, row(K, r), n, row(K, c), n);
                for (size_t p = 0; p < pb.symF[b].size(); ++p) {
                    const Factor &F = pb.symF[b][p], &G = pb.symG[b][p];
                    addOuter(Dt, d, 1.0, row(F, r), n, row(G, c), n);
                    if (r != c) addOuter(Dt, d, 1.0, row(F, c), n, row(G, r), n);
                }
            }
    }
    for (size_t b = 0; b < ds.skew.size(); ++b) {
        const int k = ds.skew[b][0];
        for (int c = 0; c < k; ++c)
            for (int r = c + 1; r < k; ++r, ++t) {
                double* Dt = D.data() + t * dd;  // Z gains E_rc - E_cr
                for (size_t p = 0; p < pb.skewF[b].size(); ++p) {
                    const Factor &F = pb.skewF[b][p], &G = pb.skewG[b][p];
                    addOuter(Dt, d, 1.0, row(F, r), k, row(G, c), k);
                    addOuter(Dt, d, -1.0, row(F, c), k, row(G, r), k);
                }
            }
    }
    for (size_t b = 0; b < ds.rect.size(); ++b) {
        const int p = ds.rect[b][0], q = ds.rect[b][1];
        for (int c = 0; c < q; ++c)
            for (int r = 0; r < p; ++r, ++t) {
                double* Dt = D.data() + t * dd;  // R gains E_rc
                for (size_t s = 0; s < pb.rectF[b].size(); ++s)
                    addOuter(Dt, d, 1.0, row(pb.rectF[b][s], r), p, row(pb.rectG[b][s], c), q);
            }
    }
    for (size_t v = 0; v < ds.scalar.size(); ++v, ++t) {
        double* Dt = D.data() + t * dd;
        for (const auto& u : pb.scalarU[v]) addOuter(Dt, d, 0.5, u.data(), 1, u.data(), 1);
        for (const auto& w : pb.scalarW[v]) addOuter(Dt, d, -0.5, w.data(), 1, w.data(), 1);
    }
    return D;
}

}  // namespace bench
