// Well-formed oxbox calls from plan bytes, read in this order:
//   nSym = b % 3, nSkew = b % 3, nRect = b % 3, nScalar = b % 5
//   symmetric orders b % 4 each, skew orders b % 4 each, rectangular p, q b % 4 each
//   extras e (all valid): e % 2 more entries of x; e / 2 % 2 more of lo and up;
//     M = N + e / 4 % 3; e / 12 % 2 more gradient entries; e / 24 % 2 x, lo
//     and up as rows and the layout with two entries past its length (NaN, 7)
//   values: b % 3: 0 every variable inside its bounds, 1 random, 2 every
//     variable at its lower bound (infinite reciprocals)
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "fuzz_call.h"

void planOxbox(Bytes* b, Values* v, Plan* plan) {
    const int nSym = takeByte(b) % 3, nSkew = takeByte(b) % 3, nRect = takeByte(b) % 3, nScalar = takeByte(b) % 5;
    std::vector<double> layout = {double(nSym), double(nSkew), double(nRect), double(nScalar)};
    int64_t u = 0;
    for (int i = 0; i < nSym; ++i) {
        const int n = takeByte(b) % 4;
        layout.push_back(n);
        u += n * (n + 1) / 2;
    }
    for (int i = 0; i < nSkew; ++i) {
        const int k = takeByte(b) % 4;
        layout.push_back(k);
        u += k * (k - 1) / 2;
    }
    std::vector<int> p(static_cast<size_t>(nRect)), q(static_cast<size_t>(nRect));
    for (int& s : p) s = takeByte(b) % 4;
    for (int& s : q) s = takeByte(b) % 4;
    for (int i = 0; i < nRect; ++i) u += p[i] * q[i];
    for (int s : p) layout.push_back(s);
    for (int s : q) layout.push_back(s);
    const int e = takeByte(b), kind = takeByte(b) % 3;
    const bool rowsForm = e / 24 % 2;
    if (rowsForm) {
        layout.push_back(std::numeric_limits<double>::quiet_NaN());
        layout.push_back(7);
    }
    const int64_t N = u + nScalar, M = N + e / 4 % 3;

    auto vec = [&](int64_t count) {
        ArraySpec s = randomMatrix(static_cast<size_t>(count), 1, v);
        if (rowsForm) std::swap(s.m, s.n);
        return s;
    };
    ArraySpec x = vec(N + e % 2), lo = vec(nScalar + e / 2 % 2), up = vec(nScalar + e / 2 % 2);
    for (int i = 0; i < nScalar; ++i) {
        double& xi = x.v[static_cast<size_t>(u + i)];
        if (kind == 0) {
            lo.v[i] = xi - 1.0 - lo.v[i] * lo.v[i];
            up.v[i] = xi + 1.0 + up.v[i] * up.v[i];
        } else if (kind == 2) {
            lo.v[i] = xi;
        }
    }
    std::vector<ArraySpec>& in = plan->inputs;
    in.push_back(fromList(layout.size(), 1, layout));
    in.push_back(x);
    in.push_back(lo);
    in.push_back(up);
    in.push_back(randomMatrix(static_cast<size_t>(M + e / 12 % 2), 1, v));
    in.push_back(randomMatrix(static_cast<size_t>(M), static_cast<size_t>(M), v));

    char s[128];
    std::snprintf(s, sizeof s, "counts %d %d %d %d, u %lld, M %lld, extras %d, kind %d", nSym, nSkew, nRect, nScalar,
                  static_cast<long long>(u), static_cast<long long>(M), e, kind);
    plan->summary = s;
}
