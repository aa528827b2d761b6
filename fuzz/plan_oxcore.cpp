// Well-formed oxcore calls from plan bytes, read in this order:
//   nSym = b % 3, nSkew = b % 3, nRect = b % 3, nScalar = b % 4, d = b % 9
//   per symmetric block: order b % 5; term counts c: plus c % 3, minus c / 3 % 3, pair c / 9 % 3
//   per skew block: order b % 5, pair b % 3
//   per rectangular block: p b % 5, q b % 5, pair b % 3
//   per scalar variable: c: plus c % 3, minus c / 3 % 3
//   control: control[0] = kFlag0[b & 7], control[1] = kFlag1[b >> 3 & 7]
//   A0: b % 4: 0 diagonally dominant, 1 random symmetric, 2 random symmetric
//       upper triangle with NaN below the diagonal (never read), 3 zero
//   shapes, one bit each (all valid variations):
//     1 layout has two entries past its length (NaN, 7); 2 layout is a row
//     4 count tables are rows with a NaN past the counts
//     8 factor inputs without rows are k x 0 (else 0 x d)
//     16 scalar column inputs have a column stride of d + 2
//     32 value inputs are rows; 64 control has a third entry
//     128 with control[0] non-zero, inputs 19 and 20 are char arrays (not read)
// d is at least 1 when there are terms: with d = 0 no factor input can have
// its rows counted.
#include <cmath>
#include <cstdio>
#include <limits>

#include "fuzz_call.h"

int moduleInputCount() { return 23; }
int moduleOutputCount() { return 4; }
const std::vector<int>& moduleCountInputs() {
    static const std::vector<int> inputs = {0, 1, 7, 11, 15, 22};
    return inputs;
}

namespace {

const double kFlag0[8] = {0, 0, 0, 1, 0.5, -0.5, 2, -3};
const double kFlag1[8] = {0, 1, 2, 1, 1.9, -1, 0, 1};

// One kind's stacked factor rows: `rows` x d, or an empty input of the chosen form.
ArraySpec factor(int64_t rows, int d, bool kByZero, Values* v) {
    if (rows > 0) return randomMatrix(static_cast<size_t>(rows), static_cast<size_t>(d), v);
    return kByZero ? matrix(2, 0) : matrix(0, static_cast<size_t>(d));
}

ArraySpec vectorOf(std::vector<double> x, bool asRow) {
    return asRow ? fromList(1, x.size(), x) : fromList(x.size(), 1, x);
}

}  // namespace

void buildPlan(Bytes* b, Values* v, Plan* plan) {
    const int nSym = takeByte(b) % 3, nSkew = takeByte(b) % 3, nRect = takeByte(b) % 3, nScalar = takeByte(b) % 4;
    int d = takeByte(b) % 9;
    std::vector<double> symOrder, skewOrder, rectP, rectQ;
    std::vector<double> symPlus, symMinus, symPair, skewPair, rectPair, scPlus, scMinus;
    int64_t m2 = 0, m3 = 0, m4 = 0, m8 = 0, m12 = 0, m13 = 0, NS = 0, NK = 0, NR = 0, plus = 0, minus = 0;
    for (int i = 0; i < nSym; ++i) {
        const int n = takeByte(b) % 5, c = takeByte(b);
        symOrder.push_back(n);
        symPlus.push_back(c % 3);
        symMinus.push_back(c / 3 % 3);
        symPair.push_back(c / 9 % 3);
        m2 += n * (c % 3);
        m3 += n * (c / 3 % 3);
        m4 += n * (c / 9 % 3);
        NS += n * (n + 1) / 2;
    }
    for (int i = 0; i < nSkew; ++i) {
        const int k = takeByte(b) % 5, c = takeByte(b) % 3;
        skewOrder.push_back(k);
        skewPair.push_back(c);
        m8 += k * c;
        NK += k * (k - 1) / 2;
    }
    for (int i = 0; i < nRect; ++i) {
        const int p = takeByte(b) % 5, q = takeByte(b) % 5, c = takeByte(b) % 3;
        rectP.push_back(p);
        rectQ.push_back(q);
        rectPair.push_back(c);
        m12 += p * c;
        m13 += q * c;
        NR += p * q;
    }
    for (int i = 0; i < nScalar; ++i) {
        const int c = takeByte(b);
        scPlus.push_back(c % 3);
        scMinus.push_back(c / 3 % 3);
        plus += c % 3;
        minus += c / 3 % 3;
    }
    const uint8_t control = takeByte(b), a0Kind = takeByte(b) % 4, shapes = takeByte(b);
    if (d == 0 && m2 + m3 + m4 + m8 + m12 + m13 + plus + minus > 0) d = 1;
    const bool rowsAsRow = shapes & 32, kByZero = shapes & 8;
    const double f0 = kFlag0[control & 7], f1 = kFlag1[control >> 3 & 7];

    std::vector<double> layout = {double(nSym), double(nSkew), double(nRect), double(nScalar)};
    layout.insert(layout.end(), symOrder.begin(), symOrder.end());
    layout.insert(layout.end(), skewOrder.begin(), skewOrder.end());
    layout.insert(layout.end(), rectP.begin(), rectP.end());
    layout.insert(layout.end(), rectQ.begin(), rectQ.end());
    if (shapes & 1) {
        layout.push_back(std::numeric_limits<double>::quiet_NaN());
        layout.push_back(7);
    }
    auto counts = [&](std::vector<double> c, size_t rowsPerCol) {
        if (shapes & 4) {
            c.push_back(std::numeric_limits<double>::quiet_NaN());
            return fromList(1, c.size(), c);
        }
        return fromList(rowsPerCol, rowsPerCol ? c.size() / rowsPerCol : 0, c);
    };
    std::vector<double> sc = symPlus;
    sc.insert(sc.end(), symMinus.begin(), symMinus.end());
    sc.insert(sc.end(), symPair.begin(), symPair.end());
    std::vector<double> scal = scPlus;
    scal.insert(scal.end(), scMinus.begin(), scMinus.end());
    auto values = [&](int64_t count) {
        std::vector<double> x(static_cast<size_t>(count));
        for (double& e : x) e = nextValue(v);
        return vectorOf(x, rowsAsRow);
    };

    std::vector<ArraySpec>& in = plan->inputs;
    in.push_back(vectorOf(layout, shapes & 2));
    in.push_back(counts(sc, static_cast<size_t>(nSym)));
    in.push_back(factor(m2, d, kByZero, v));
    in.push_back(factor(m3, d, kByZero, v));
    in.push_back(factor(m4, d, kByZero, v));
    in.push_back(factor(m4, d, kByZero, v));
    in.push_back(values(NS));
    in.push_back(counts(skewPair, skewPair.size()));
    in.push_back(factor(m8, d, kByZero, v));
    in.push_back(factor(m8, d, kByZero, v));
    in.push_back(values(NK));
    in.push_back(counts(rectPair, rectPair.size()));
    in.push_back(factor(m12, d, kByZero, v));
    in.push_back(factor(m13, d, kByZero, v));
    in.push_back(values(NR));
    in.push_back(counts(scal, static_cast<size_t>(nScalar)));
    const size_t stride = static_cast<size_t>(d) + (shapes & 16 ? 2 : 0);
    ArraySpec up = randomMatrix(plus ? stride : 0, static_cast<size_t>(plus), v);
    ArraySpec wm = randomMatrix(minus ? stride : 0, static_cast<size_t>(minus), v);
    in.push_back(up);
    in.push_back(wm);
    in.push_back(values(nScalar));
    // V = [u columns, w columns] (rows 0 to d-1) and its transpose.
    const size_t r = static_cast<size_t>(plus + minus);
    ArraySpec V = matrix(r ? static_cast<size_t>(d) : 0, r), Vt = matrix(r, r ? static_cast<size_t>(d) : 0);
    for (size_t j = 0; j < r; ++j)
        for (size_t i = 0; i < static_cast<size_t>(d); ++i) {
            const double x = j < static_cast<size_t>(plus) ? up.v[i + j * stride] : wm.v[i + (j - plus) * stride];
            V.v[i + j * d] = x;
            Vt.v[j + i * r] = x;
        }
    if (std::trunc(f0) != 0 && (shapes & 128)) {
        V = matrix(1, 3);
        V.cls = mxCHAR_CLASS;
        Vt = V;
    }
    in.push_back(V);
    in.push_back(Vt);
    ArraySpec A0 = matrix(static_cast<size_t>(d), static_cast<size_t>(d));
    for (int j = 0; j < d; ++j)
        for (int i = 0; i <= j; ++i) {
            double x = a0Kind == 3 ? 0.0 : nextValue(v);
            if (a0Kind == 0 && i == j) x += 2.0 * d + 1.0;
            A0.v[i + j * d] = x;
            A0.v[j + i * d] = a0Kind == 2 && i != j ? std::numeric_limits<double>::quiet_NaN() : x;
        }
    in.push_back(A0);
    std::vector<double> ctl = {f0, f1};
    if (shapes & 64) ctl.push_back(std::numeric_limits<double>::quiet_NaN());
    in.push_back(vectorOf(ctl, true));

    char s[160];
    std::snprintf(s, sizeof s, "counts %d %d %d %d, d %d, N %lld, rows %lld %lld %lld %lld %lld %lld, columns %lld %lld, "
                  "control %g %g, A0 kind %d, shapes %u",
                  nSym, nSkew, nRect, nScalar, d, static_cast<long long>(NS + NK + NR + nScalar),
                  static_cast<long long>(m2), static_cast<long long>(m3), static_cast<long long>(m4),
                  static_cast<long long>(m8), static_cast<long long>(m12), static_cast<long long>(m13),
                  static_cast<long long>(plus), static_cast<long long>(minus), f0, f1, a0Kind, shapes);
    plan->summary = s;
}
