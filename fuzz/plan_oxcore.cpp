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
// its rows counted. The numbers are drawn input by input; the call is made by
// the test support's builder of the 23 inputs (tests/support/core_problem.h).
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include "fuzz_call.h"
#include "tests/support/core_problem.h"

namespace {

const double kFlag0[8] = {0, 0, 0, 1, 0.5, -0.5, 2, -3};
const double kFlag1[8] = {0, 1, 2, 1, 1.9, -1, 0, 1};

std::vector<double> draw(int64_t count, Values* v) {
    std::vector<double> x(static_cast<size_t>(count));
    for (double& e : x) e = nextValue(v);
    return x;
}

// Rows [r0, r0 + rows) of a stacked rows x d factor input, as one term's factor.
oxtest::Mat termRows(const std::vector<double>& stacked, int64_t stackRows, int64_t* r0, int rows, int d) {
    oxtest::Mat f(rows, d);
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < rows; ++i) f(i, j) = stacked[static_cast<size_t>(*r0 + i + j * stackRows)];
    *r0 += rows;
    return f;
}

}  // namespace

void planOxcore(Bytes* b, Values* v, Plan* plan) {
    const int nSym = takeByte(b) % 3, nSkew = takeByte(b) % 3, nRect = takeByte(b) % 3, nScalar = takeByte(b) % 4;
    int d = takeByte(b) % 9;
    std::vector<int> symOrder, skewOrder, rectP, rectQ;
    std::vector<int> symPlus, symMinus, symPair, skewPair, rectPair, scPlus, scMinus;
    int64_t m2 = 0, m3 = 0, m4 = 0, m8 = 0, m12 = 0, m13 = 0, plus = 0, minus = 0;
    for (int i = 0; i < nSym; ++i) {
        const int n = takeByte(b) % 5, c = takeByte(b);
        symOrder.push_back(n);
        symPlus.push_back(c % 3);
        symMinus.push_back(c / 3 % 3);
        symPair.push_back(c / 9 % 3);
        m2 += n * (c % 3);
        m3 += n * (c / 3 % 3);
        m4 += n * (c / 9 % 3);
    }
    for (int i = 0; i < nSkew; ++i) {
        const int k = takeByte(b) % 5, c = takeByte(b) % 3;
        skewOrder.push_back(k);
        skewPair.push_back(c);
        m8 += k * c;
    }
    for (int i = 0; i < nRect; ++i) {
        const int p = takeByte(b) % 5, q = takeByte(b) % 5, c = takeByte(b) % 3;
        rectP.push_back(p);
        rectQ.push_back(q);
        rectPair.push_back(c);
        m12 += p * c;
        m13 += q * c;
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
    const double f0 = kFlag0[control & 7], f1 = kFlag1[control >> 3 & 7];

    // The numbers, in the order of the inputs: stacked factors and values kind
    // by kind, the scalar columns (with their rows past d), A0's upper triangle.
    const std::vector<double> symL = draw(m2 * d, v), symK = draw(m3 * d, v), symF = draw(m4 * d, v),
                              symG = draw(m4 * d, v);
    oxtest::CoreProblem pb;
    pb.d = d;
    int64_t rL = 0, rK = 0, rP = 0;
    for (int i = 0; i < nSym; ++i) {
        oxtest::SymBlock blk;
        blk.n = symOrder[i];
        for (int t = 0; t < symPlus[i]; ++t) blk.L.push_back(termRows(symL, m2, &rL, blk.n, d));
        for (int t = 0; t < symMinus[i]; ++t) blk.K.push_back(termRows(symK, m3, &rK, blk.n, d));
        for (int t = 0; t < symPair[i]; ++t) {
            const int64_t r0 = rP;
            oxtest::Mat F = termRows(symF, m4, &rP, blk.n, d);
            rP = r0;
            blk.P.push_back({F, termRows(symG, m4, &rP, blk.n, d)});
        }
        pb.sym.push_back(blk);
    }
    oxtest::countEntries(&pb);
    std::vector<double> x = draw(pb.NS, v);
    const std::vector<double> skewF = draw(m8 * d, v), skewG = draw(m8 * d, v);
    rP = 0;
    for (int i = 0; i < nSkew; ++i) {
        oxtest::SkewBlock blk;
        blk.k = skewOrder[i];
        for (int t = 0; t < skewPair[i]; ++t) {
            const int64_t r0 = rP;
            oxtest::Mat F = termRows(skewF, m8, &rP, blk.k, d);
            rP = r0;
            blk.P.push_back({F, termRows(skewG, m8, &rP, blk.k, d)});
        }
        pb.skew.push_back(blk);
    }
    oxtest::countEntries(&pb);
    for (double e : draw(pb.NK, v)) x.push_back(e);
    const std::vector<double> rectF = draw(m12 * d, v), rectG = draw(m13 * d, v);
    rL = rK = 0;
    for (int i = 0; i < nRect; ++i) {
        oxtest::RectBlock blk;
        blk.p = rectP[i];
        blk.q = rectQ[i];
        for (int t = 0; t < rectPair[i]; ++t) {
            oxtest::Mat F = termRows(rectF, m12, &rL, blk.p, d);
            blk.P.push_back({F, termRows(rectG, m13, &rK, blk.q, d)});
        }
        pb.rect.push_back(blk);
    }
    oxtest::countEntries(&pb);
    for (double e : draw(pb.NR, v)) x.push_back(e);
    // Scalar columns of stride d (+ 2 with shapes & 16), the rows past d kept
    // for the builder to put back.
    const int64_t stride = d + (shapes & 16 ? 2 : 0);
    const std::vector<double> up = draw(plus ? stride * plus : 0, v), wm = draw(minus ? stride * minus : 0, v);
    std::deque<double> unread;
    auto column = [&](const std::vector<double>& all, int64_t j) {
        std::vector<double> c(all.begin() + j * stride, all.begin() + j * stride + d);
        unread.insert(unread.end(), all.begin() + j * stride + d, all.begin() + (j + 1) * stride);
        return c;
    };
    int64_t ju = 0, jw = 0;
    for (int i = 0; i < nScalar; ++i) pb.scalar.emplace_back();
    for (int i = 0; i < nScalar; ++i)
        for (int t = 0; t < scPlus[i]; ++t) pb.scalar[i].u.push_back(column(up, ju++));
    for (int i = 0; i < nScalar; ++i)
        for (int t = 0; t < scMinus[i]; ++t) pb.scalar[i].w.push_back(column(wm, jw++));
    for (double e : draw(nScalar, v)) x.push_back(e);
    pb.x = x;
    oxtest::countEntries(&pb);
    pb.A0 = oxtest::Mat(d, d);
    for (int j = 0; j < d; ++j)
        for (int i = 0; i <= j; ++i) {
            double e = a0Kind == 3 ? 0.0 : nextValue(v);
            if (a0Kind == 0 && i == j) e += 2.0 * d + 1.0;
            pb.A0(i, j) = e;
            pb.A0(j, i) = a0Kind == 2 && i != j ? std::numeric_limits<double>::quiet_NaN() : e;
        }

    oxtest::CoreForm form;
    form.layoutAsRow = shapes & 2;
    if (shapes & 1) form.layoutTail = {std::numeric_limits<double>::quiet_NaN(), 7};
    form.countsAsRows = shapes & 4;
    form.emptyAsZeroByZero = true;
    form.emptyFactorRows = shapes & 8 ? 2 : 0;
    form.columnStrideExtra = static_cast<int>(stride - d);
    form.unread = [&unread] {
        const double e = unread.front();
        unread.pop_front();
        return e;
    };
    form.valuesAsRows = shapes & 32;
    if (shapes & 64) form.controlTail = {std::numeric_limits<double>::quiet_NaN()};
    for (const oxtest::Input& in : oxtest::coreInputs(pb, f0, f1, form))
        plan->inputs.push_back(fromList(in.m, in.n, in.v));
    if (std::trunc(f0) != 0 && (shapes & 128)) {
        ArraySpec text = matrix(1, 3);
        text.cls = mxCHAR_CLASS;
        plan->inputs[19] = plan->inputs[20] = text;
    }

    char s[320];
    std::snprintf(s, sizeof s,
                  "counts %d %d %d %d, d %d, N %lld, rows %lld %lld %lld %lld %lld %lld, columns %lld %lld, "
                  "control %g %g, A0 kind %d, shapes %u",
                  nSym, nSkew, nRect, nScalar, d, static_cast<long long>(pb.N), static_cast<long long>(m2),
                  static_cast<long long>(m3), static_cast<long long>(m4), static_cast<long long>(m8),
                  static_cast<long long>(m12), static_cast<long long>(m13), static_cast<long long>(plus),
                  static_cast<long long>(minus), f0, f1, a0Kind, shapes);
    plan->summary = s;
}
