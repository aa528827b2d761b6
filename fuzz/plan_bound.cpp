// Well-formed oxfloor / oxceil calls from plan bytes, read in this order:
//   nSym = 1 + b % 3, nSkew = 1 + b % 3, nRect = b % 2, nScalar = b % 3
//   symmetric orders b % 6 each, skew orders b % 6 each, rectangular p, q b % 4 each
//   symIndex = 1 + b % nSym, skewIndex = 1 + b % nSkew (the skew block gets
//   the order of the symmetric block)
//   extras e (all valid): L = n + e % 3 rows of the bound; e / 3 % 2 more
//     bound columns; M = max(end of X and Y, N - e / 6 % 2) + e / 12 % 3, so M
//     may be below N when the blocks end earlier; e / 36 % 2 more gradient
//     entries; e / 72 % 2: indices 0.9 above their value, the layout with two
//     entries past its length (NaN, 7) and x with one entry more
//   values: b % 3: 0 X far inside the bound (Q positive definite), 1 random,
//     2 zero slack (Q singular)
#include <cstdio>
#include <limits>
#include <vector>

#include "fuzz_call.h"

void planBound(Bytes* b, Values* v, Plan* plan) {
    const int nSym = 1 + takeByte(b) % 3, nSkew = 1 + takeByte(b) % 3, nRect = takeByte(b) % 2,
              nScalar = takeByte(b) % 3;
    std::vector<int> sym, skew, rp, rq;
    for (int i = 0; i < nSym; ++i) sym.push_back(takeByte(b) % 6);
    for (int i = 0; i < nSkew; ++i) skew.push_back(takeByte(b) % 6);
    for (int i = 0; i < nRect; ++i) rp.push_back(takeByte(b) % 4);
    for (int i = 0; i < nRect; ++i) rq.push_back(takeByte(b) % 4);
    const int symIndex = 1 + takeByte(b) % nSym, skewIndex = 1 + takeByte(b) % nSkew;
    const int e = takeByte(b), kind = takeByte(b) % 3;
    const int n = sym[symIndex - 1];
    skew[skewIndex - 1] = n;

    int64_t NS = 0, NK = 0, NR = 0, offX = 0, offY = 0;
    for (int i = 0; i < nSym; ++i) {
        if (i == symIndex - 1) offX = NS;
        NS += sym[i] * (sym[i] + 1) / 2;
    }
    for (int i = 0; i < nSkew; ++i) {
        if (i == skewIndex - 1) offY = NS + NK;
        NK += skew[i] * (skew[i] - 1) / 2;
    }
    for (int i = 0; i < nRect; ++i) NR += rp[i] * rq[i];
    const int64_t N = NS + NK + NR + nScalar;
    const int64_t endY = offY + n * (n - 1) / 2;  // Y ends after X
    int64_t M = N - e / 6 % 2;
    if (M < endY) M = endY;
    M += e / 12 % 3;
    const bool extra = e / 72 % 2;

    std::vector<double> layout = {double(nSym), double(nSkew), double(nRect), double(nScalar)};
    for (int s : sym) layout.push_back(s);
    for (int s : skew) layout.push_back(s);
    for (int s : rp) layout.push_back(s);
    for (int s : rq) layout.push_back(s);
    if (extra) {
        layout.push_back(std::numeric_limits<double>::quiet_NaN());
        layout.push_back(7);
    }
    ArraySpec x = randomMatrix(static_cast<size_t>(N + extra), 1, v);
    // X far inside the bound: a large diagonal.
    for (int c = 0; c < n; ++c) {
        double& xd = x.v[static_cast<size_t>(offX + c * n - c * (c - 1) / 2)];
        if (kind == 0) xd = 4.0 + n;
    }
    const size_t L = static_cast<size_t>(n + e % 3), Bc = static_cast<size_t>(n + e / 3 % 2);
    ArraySpec Bsym = randomMatrix(L, Bc, v), Bskew = randomMatrix(L, Bc, v);
    if (kind == 0)
        for (size_t i = 0; i < L && i < Bc; ++i) Bsym.v[i + i * L] = -(4.0 + n);
    if (kind == 2) {
        // Zero slack: the bound equals the block.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i <= j; ++i) {
                Bsym.v[i + j * L] = x.v[static_cast<size_t>(offX + i * n - i * (i - 1) / 2 + (j - i))];
                if (i < j) Bskew.v[i + j * L] = x.v[static_cast<size_t>(offY + i * n - i * (i + 1) / 2 + (j - i - 1))];
            }
    }
    std::vector<ArraySpec>& in = plan->inputs;
    in.push_back(fromList(1, layout.size(), layout));
    in.push_back(x);
    in.push_back(fromList(1, 1, {symIndex + (extra ? 0.9 : 0.0)}));
    in.push_back(fromList(1, 1, {skewIndex + (extra ? 0.9 : 0.0)}));
    in.push_back(Bsym);
    in.push_back(Bskew);
    in.push_back(randomMatrix(static_cast<size_t>(M + e / 36 % 2), 1, v));
    in.push_back(randomMatrix(static_cast<size_t>(M), static_cast<size_t>(M), v));

    char s[160];
    std::snprintf(s, sizeof s,
                  "counts %d %d %d %d, symIndex %d, skewIndex %d, n %d, N %lld, M %lld, offX %lld, "
                  "offY %lld, L %zu, extras %d, kind %d",
                  nSym, nSkew, nRect, nScalar, symIndex, skewIndex, n, static_cast<long long>(N),
                  static_cast<long long>(M), static_cast<long long>(offX), static_cast<long long>(offY), L, e, kind);
    plan->summary = s;
}
