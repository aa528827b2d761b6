/*
 * Generates random problems whose matrix is A0 plus terms linear in a packed vector x, evaluates
 * that matrix and its log-determinant derivatives densely, and lays the same problem out as 23
 * input arrays. The packed order (symmetric, skew, rectangular, scalar) is shared by countEntries,
 * blockTerms, coreReference and coreInputs, so a change to it must be made in all four.
 * randomProblem leaves A0 zero; wellConditionedA0 fills it afterwards, because it needs the blocks
 * and x.
 */
#include "tests/support/core_problem.h"

#include <limits>

namespace oxtest {

// Must run again whenever blocks are added or resized, since coreInputs cuts x at these counts. A
// symmetric block of order 3 gives 6 entries, a skew one of order 3 gives 3, a 2 x 3 rectangle 6
// and a scalar 1, so N = 16.
void countEntries(CoreProblem* pb) {
    pb->NS = pb->NK = pb->NR = 0;
    for (const SymBlock& b : pb->sym) pb->NS += b.n * (b.n + 1) / 2;
    for (const SkewBlock& b : pb->skew) pb->NK += b.k * (b.k - 1) / 2;
    for (const RectBlock& b : pb->rect) pb->NR += b.p * b.q;
    pb->N = pb->NS + pb->NK + pb->NR + static_cast<int>(pb->scalar.size());
}

// Each shape row holds the block's order (two for a rectangle, none for a scalar) followed by its
// numbers of terms. The order of the draws fixes the problem for a given generator state, so an
// extra draw changes everything after it.
CoreProblem randomProblem(const CoreShape& shape, Rng& rng) {
    CoreProblem pb;
    const int d = shape.d;
    pb.d = d;
    for (const auto& s : shape.sym) {
        SymBlock b;
        b.n = s[0];
        for (int t = 0; t < s[1]; ++t) b.L.push_back(rng.matrix(b.n, d));
        for (int t = 0; t < s[2]; ++t) b.K.push_back(rng.matrix(b.n, d));
        // Braces evaluate left to right, so F is drawn before G on every compiler.
        for (int t = 0; t < s[3]; ++t) b.P.push_back({rng.matrix(b.n, d), rng.matrix(b.n, d)});
        pb.sym.push_back(b);
    }
    for (const auto& s : shape.skew) {
        SkewBlock b;
        b.k = s[0];
        for (int t = 0; t < s[1]; ++t) b.P.push_back({rng.matrix(b.k, d), rng.matrix(b.k, d)});
        pb.skew.push_back(b);
    }
    for (const auto& s : shape.rect) {
        RectBlock b;
        b.p = s[0];
        b.q = s[1];
        for (int t = 0; t < s[2]; ++t) b.P.push_back({rng.matrix(b.p, d), rng.matrix(b.q, d)});
        pb.rect.push_back(b);
    }
    for (const auto& s : shape.scalar) {
        ScalarVar v;
        for (int t = 0; t < s[0]; ++t) v.u.push_back(rng.matrix(d, 1).v);
        for (int t = 0; t < s[1]; ++t) v.w.push_back(rng.matrix(d, 1).v);
        pb.scalar.push_back(v);
    }
    // Sets N, which sizes x below.
    countEntries(&pb);
    pb.x.resize(static_cast<size_t>(pb.N));
    for (double& e : pb.x) e = rng.uniform();
    pb.A0 = Mat(d, d);
    return pb;
}

// Shifts the diagonal so that A stays well away from singular at the current x; changing x or the
// blocks afterwards voids this.
void wellConditionedA0(CoreProblem* pb, Rng& rng, bool indefinite) {
    const int d = pb->d;
    Mat small = upperSymmetric(rng.matrix(d, d));
    for (double& e : small.v) e *= 0.1;
    const Mat terms = blockTerms(*pb, pb->x);
    // Every eigenvalue of A lies within t + s of alpha or -alpha, t and s being the two Frobenius
    // norms. With t = 3 and s = 1, alpha is 9 and the magnitudes stay between 5 and 13.
    const double alpha = 2.0 * (frobenius(terms.v) + frobenius(small.v)) + 1.0;
    pb->A0 = small;
    // The indefinite case flips odd rows only, so d = 1 stays positive.
    for (int i = 0; i < d; ++i) pb->A0(i, i) += (indefinite && i % 2 == 1) ? -alpha : alpha;
    // Only the upper triangle of A0 counts. The lower one gets unrelated large values, so code
    // that reads it gives a visibly different result.
    for (int j = 0; j < d; ++j)
        for (int i = j + 1; i < d; ++i) pb->A0(i, j) = 100.0 + rng.uniform();
}

namespace {

// True for count 0, so a skew block of order 1 is skipped too. A NaN compares unequal to 0 and
// keeps its block in the sum.
bool allZero(const std::vector<double>& x, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (x[i] != 0.0) return false;
    return true;
}

// A += M + M'.
void addPair(Mat& A, const Mat& M) {
    addScaled(A, M, 1.0);
    addScaled(A, transpose(M), 1.0);
}

}  // namespace

// Leaves A0 out, so the result is linear in x and its value at a unit vector is exactly one
// derivative matrix.
Mat blockTerms(const CoreProblem& pb, const std::vector<double>& x) {
    const int d = pb.d;
    Mat A(d, d);
    size_t pos = 0;
    // A block whose entries of x are all 0 adds exactly 0: it is skipped, which
    // keeps the dense derivatives A(e_t) - A(0) affordable for large N.
    for (const SymBlock& b : pb.sym) {
        const size_t count = static_cast<size_t>(b.n * (b.n + 1) / 2);
        if (allZero(x, pos, count)) {
            // The position must still pass the skipped block, or every later block would read the
            // wrong entries.
            pos += count;
            continue;
        }
        Mat X(b.n, b.n);
        for (int c = 0; c < b.n; ++c)
            for (int r = c; r < b.n; ++r) X(r, c) = X(c, r) = x[pos++];
        for (const Mat& L : b.L) addScaled(A, mul(transpose(L), mul(X, L)), 1.0);
        for (const Mat& K : b.K) addScaled(A, mul(transpose(K), mul(X, K)), -1.0);
        for (const Pair& t : b.P) addPair(A, mul(transpose(t.F), mul(X, t.G)));
    }
    for (const SkewBlock& b : pb.skew) {
        const size_t count = static_cast<size_t>(b.k * (b.k - 1) / 2);
        if (allZero(x, pos, count)) {
            pos += count;
            continue;
        }
        Mat Z(b.k, b.k);
        // Strict lower triangle by columns, with the sign flipped above the diagonal: order 3
        // reads Z(1,0), Z(2,0), Z(2,1).
        for (int c = 0; c < b.k; ++c)
            for (int r = c + 1; r < b.k; ++r) {
                Z(r, c) = x[pos];
                Z(c, r) = -x[pos];
                ++pos;
            }
        // As Z' = -Z, the transpose that addPair adds is -G'ZF, and the sum is still symmetric.
        for (const Pair& t : b.P) addPair(A, mul(transpose(t.F), mul(Z, t.G)));
    }
    for (const RectBlock& b : pb.rect) {
        const size_t count = static_cast<size_t>(b.p * b.q);
        if (allZero(x, pos, count)) {
            pos += count;
            continue;
        }
        Mat R(b.p, b.q);
        for (int c = 0; c < b.q; ++c)
            for (int r = 0; r < b.p; ++r) R(r, c) = x[pos++];
        for (const Pair& t : b.P) addPair(A, mul(transpose(t.F), mul(R, t.G)));
    }
    for (const ScalarVar& s : pb.scalar) {
        const double xv = x[pos++];
        if (xv == 0.0) continue;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) {
                // Entry of sum uu' - sum ww': u = (1, 2) and w = (1, 0) give 0 at (0,0), 2 at
                // (0,1) and 4 at (1,1).
                double e = 0;
                for (const auto& u : s.u) e += u[i] * u[j];
                for (const auto& w : s.w) e -= w[i] * w[j];
                A(i, j) += xv * e;
            }
    }
    return A;
}

// Costs one blockTerms call and one dense d x d matrix per packed entry, so it suits small
// problems.
CoreReference coreReference(const CoreProblem& pb) {
    const int N = pb.N;
    CoreReference ref;
    ref.A = upperSymmetric(pb.A0);
    addScaled(ref.A, blockTerms(pb, pb.x), 1.0);
    std::vector<Mat> dA(static_cast<size_t>(N));  // A(e_t) - A(0): the block terms at e_t
    for (int t = 0; t < N; ++t) {
        std::vector<double> e(static_cast<size_t>(N), 0.0);
        e[t] = 1.0;
        dA[t] = blockTerms(pb, e);
    }
    LogDetDerivatives ld = logDetDerivatives(ref.A, dA);
    ref.grad = ld.grad;
    ref.hess = ld.hess;
    // Block type of each packed entry: NS = 3, NK = 1, NR = 2 and one scalar give 0 0 0 1 2 2 3.
    for (int t = 0; t < N; ++t)
        ref.kind.push_back(t < pb.NS ? 0 : t < pb.NS + pb.NK ? 1 : t < pb.NS + pb.NK + pb.NR ? 2 : 3);
    return ref;
}

// ---------------------------------------------------------------- inputs

namespace {

Input shaped(size_t m, size_t n, std::vector<double> v) {
    Input a;
    a.m = m;
    a.n = n;
    a.v = std::move(v);
    // Pads a short v with zeros, so an empty v makes a zero matrix.
    a.v.resize(m * n, 0.0);
    return a;
}

Input vectorInput(std::vector<double> v, bool asRow) {
    // Taken before v is moved from.
    const size_t k = v.size();
    return asRow ? shaped(1, k, std::move(v)) : shaped(k, 1, std::move(v));
}

// A count table of `rows` x `cols` entries (column-major in c).
Input countTable(std::vector<double> c, size_t rows, size_t cols, const CoreForm& form) {
    if (form.countsAsRows) {
        // The extra NaN sits just past the rows * cols counts, so a reader that goes one entry too
        // far picks it up.
        c.push_back(std::numeric_limits<double>::quiet_NaN());
        return vectorInput(std::move(c), true);
    }
    if (rows == 0 && form.emptyAsZeroByZero) return Input{};
    return shaped(rows, cols, std::move(c));
}

// The factors of every term stacked on top of each other, d columns.
Input stack(const std::vector<const Mat*>& parts, int d, const CoreForm& form) {
    size_t rows = 0;
    for (const Mat* p : parts) rows += static_cast<size_t>(p->m);
    // With no rows to stack, the form chooses between an array with rows but no columns and one
    // with d columns but no rows.
    if (rows == 0) return form.emptyFactorRows > 0 ? shaped(form.emptyFactorRows, 0, {}) : shaped(0, size_t(d), {});
    Input s = shaped(rows, static_cast<size_t>(d), {});
    size_t r0 = 0;
    for (const Mat* p : parts) {
        // r0 shifts each part down: after a part of 2 rows, with 5 rows in total, entry (1, 2) of
        // the next lands at 2 + 1 + 2 * 5 = 13.
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < p->m; ++i) s.v[r0 + i + j * rows] = (*p)(i, j);
        r0 += static_cast<size_t>(p->m);
    }
    return s;
}

}  // namespace

// Slots: 0 layout, 1-6 symmetric, 7-10 skew, 11-14 rectangular, 15-20 scalar, 21 A0, 22 control.
// Each group keeps its slice of x in slot 6, 10, 14 or 18.
std::vector<Input> coreInputs(const CoreProblem& pb, double control0, double control1, const CoreForm& form) {
    const int d = pb.d;
    std::vector<Input> in(23);

    std::vector<double> layout = {double(pb.sym.size()), double(pb.skew.size()), double(pb.rect.size()),
                                  double(pb.scalar.size())};
    for (const SymBlock& b : pb.sym) layout.push_back(b.n);
    for (const SkewBlock& b : pb.skew) layout.push_back(b.k);
    // All p come before all q: blocks 2 x 3 and 4 x 5 give 2, 4, 3, 5.
    for (const RectBlock& b : pb.rect) layout.push_back(b.p);
    for (const RectBlock& b : pb.rect) layout.push_back(b.q);
    layout.insert(layout.end(), form.layoutTail.begin(), form.layoutTail.end());
    in[0] = vectorInput(layout, form.layoutAsRow);

    const size_t nSym = pb.sym.size(), nSkew = pb.skew.size(), nRect = pb.rect.size(), nScalar = pb.scalar.size();
    // Stored by columns L, K, P: blocks with counts (1, 0, 2) and (3, 1, 0) give 1, 3, 0, 1, 2, 0.
    std::vector<double> symCounts(3 * nSym);
    std::vector<const Mat*> L, K, F, G;
    for (size_t i = 0; i < nSym; ++i) {
        const SymBlock& b = pb.sym[i];
        symCounts[i] = double(b.L.size());
        symCounts[i + nSym] = double(b.K.size());
        symCounts[i + 2 * nSym] = double(b.P.size());
        for (const Mat& m : b.L) L.push_back(&m);
        for (const Mat& m : b.K) K.push_back(&m);
        for (const Pair& p : b.P) {
            F.push_back(&p.F);
            G.push_back(&p.G);
        }
    }
    in[1] = countTable(symCounts, nSym, 3, form);
    in[2] = stack(L, d, form);
    in[3] = stack(K, d, form);
    in[4] = stack(F, d, form);
    in[5] = stack(G, d, form);

    // Skew and rectangular blocks hold only paired terms: their count
    // column and the F and G stacks of every pair, block by block.
    const auto pairInputs = [&](const auto& blocks, int nBlocks, int at) {
        std::vector<double> counts;
        // F and G are reused; stack has already copied the earlier parts.
        F.clear();
        G.clear();
        for (const auto& b : blocks) {
            counts.push_back(double(b.P.size()));
            for (const Pair& p : b.P) {
                F.push_back(&p.F);
                G.push_back(&p.G);
            }
        }
        in[at] = countTable(counts, nBlocks, 1, form);
        in[at + 1] = stack(F, d, form);
        in[at + 2] = stack(G, d, form);
    };
    pairInputs(pb.skew, nSkew, 7);
    pairInputs(pb.rect, nRect, 11);

    std::vector<double> scalarCounts(2 * nScalar);
    std::vector<const std::vector<double>*> U, W;
    for (size_t v = 0; v < nScalar; ++v) {
        scalarCounts[v] = double(pb.scalar[v].u.size());
        scalarCounts[nScalar + v] = double(pb.scalar[v].w.size());
        for (const auto& c : pb.scalar[v].u) U.push_back(&c);
        for (const auto& c : pb.scalar[v].w) W.push_back(&c);
    }
    in[15] = countTable(scalarCounts, nScalar, 2, form);
    // Column stride d + columnStrideExtra; the rows past d must not be read.
    const size_t ld = static_cast<size_t>(d + form.columnStrideExtra);
    auto columns = [&](const std::vector<const std::vector<double>*>& cols) {
        if (cols.empty() && form.emptyAsZeroByZero) return Input{};
        Input m = shaped(ld, cols.size(), {});
        for (size_t j = 0; j < cols.size(); ++j)
            for (size_t i = 0; i < ld; ++i)
                m.v[i + j * ld] = i < size_t(d) ? (*cols[j])[i] : (form.unread ? form.unread() : 1e3);
        return m;
    };
    in[16] = columns(U);
    in[17] = columns(W);
    // V = [u columns, w columns] (d x r) and its transpose.
    std::vector<const std::vector<double>*> all = U;
    all.insert(all.end(), W.begin(), W.end());
    const size_t r = all.size();
    if (r > 0 || !form.emptyAsZeroByZero) {
        // Stride d here, without the padding rows of slots 16 and 17.
        in[19] = shaped(size_t(d), r, {});
        in[20] = shaped(r, size_t(d), {});
        for (size_t j = 0; j < r; ++j)
            for (size_t i = 0; i < size_t(d); ++i) in[19].v[i + j * d] = in[20].v[j + i * r] = (*all[j])[i];
    }

    // Value segments of the packed vector.
    auto segment = [&](int from, int count) {
        return vectorInput(std::vector<double>(pb.x.begin() + from, pb.x.begin() + from + count), form.valuesAsRows);
    };
    in[6] = segment(0, pb.NS);
    in[10] = segment(pb.NS, pb.NK);
    in[14] = segment(pb.NS + pb.NK, pb.NR);
    in[18] = segment(pb.NS + pb.NK + pb.NR, static_cast<int>(nScalar));
    // Passed whole, including the lower triangle that coreReference ignores.
    in[21] = shaped(size_t(d), size_t(d), pb.A0.v);
    std::vector<double> control = {control0, control1};
    control.insert(control.end(), form.controlTail.begin(), form.controlTail.end());
    in[22] = vectorInput(control, true);
    return in;
}

}  // namespace oxtest
