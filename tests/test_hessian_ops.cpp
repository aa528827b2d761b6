// The ten derivative operations of oxcore, called directly with given Gram or
// cross matrices: hand-worked examples per operation, then random problems
// checked against dense traces built from the block terms' own definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/hessian.h"

namespace {

// Column-major rows x cols matrix; g(i, j) reads entry [i, j].
struct Gram {
    // The entry count must be rows * cols. The callers in this file pass rows on as the leading
    // dimension ld, so a column of the matrix starts rows entries after the one before it.
    int rows = 0, cols = 0;
    std::vector<double> v;
    // The cast makes the column offset a size_t product. For rows = 4, entry [1, 2] is v[1 + 2 *
    // 4] = v[9]. No bounds are checked.
    double operator()(int i, int j) const { return v[i + static_cast<size_t>(j) * rows]; }
};

// The seed fixes the draw, so a failing case sees the same numbers on the next run. Different
// seeds per example keep the matrices unrelated. A symmetric request needs rows == cols, because
// the mirroring step swaps the two indices.
Gram randomGram(int rows, int cols, unsigned seed, bool symmetric) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    Gram g{rows, cols, std::vector<double>(static_cast<size_t>(rows) * cols)};
    for (auto& e : g.v) e = u(gen);
    // Copies the strict lower triangle onto the upper one, which makes the two halves equal bit
    // for bit. An expected value may then read g(0, 1) or g(1, 0) alike.
    if (symmetric)
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < j; ++i) g.v[i + j * rows] = g.v[j + i * rows];
    return g;
}

using Op = std::function<void(const double* G, int ld, double* hess, int N, double* grad)>;

// One expected effect of an operation. For hess, x is the row and y the column, so entries of a
// diagonal operation are listed with x <= y. A grad value is added to what was there; a hess value
// is added, or replaces the old one when the case has stores set.
struct Change {
    int x, y;  // y < 0: grad[x]
    double value;
};

// An operation's call, its matrix, the entries it must change (every other entry
// on or above the diagonal and every grad entry keep their value) and, for the
// diagonal operations, the square [lo, hi) whose lower triangle is free.
struct Case {
    // The name goes into the failure trace. lo and hi stay 0 for the cross operations, which
    // leaves no free square, so their whole hess is compared.
    std::string name;
    int N;
    Gram G;
    Op run;
    std::vector<Change> changes;
    int lo = 0, hi = 0;
    bool stores = false;  // hess entries listed are stored, not added
};

// The fill runs through eleven multiples of 1/8 from -0.5 to 0.75, which doubles hold exactly. For
// k = 4, 28 % 11 = 6 gives 0.25. Mostly nonzero contents show whether an operation added to an
// entry, overwrote it or left it alone.
double pattern(int64_t k) { return 0.125 * static_cast<double>((k * 7) % 11) - 0.5; }

// Fills hess and grad with the pattern, builds the wanted result from the listed changes, runs the
// operation once and compares all entries outside the free lower triangle. The checks are EXPECT
// ones, so one wrong entry does not hide the others.
void runCase(const Case& c) {
    SCOPED_TRACE(c.name);
    const int N = c.N;
    std::vector<double> hess(static_cast<size_t>(N) * N), grad(N);
    for (size_t k = 0; k < hess.size(); ++k) hess[k] = pattern(static_cast<int64_t>(k));
    // The shift by 3 gives grad other values than the start of hess: grad[0] is pattern(3) = 0.75
    // while hess[0] is -0.5.
    for (int k = 0; k < N; ++k) grad[k] = pattern(k + 3);
    std::vector<double> wantH = hess, wantG = grad;
    std::vector<char> listedH(hess.size(), 0), listedG(N, 0);
    for (const Change& ch : c.changes) {
        // A negative y marks a gradient change. It is added even when stores is set, since that
        // flag concerns hess alone.
        if (ch.y < 0) {
            wantG[ch.x] += ch.value;
            listedG[ch.x] = 1;
        } else {
            const size_t k = ch.x + static_cast<size_t>(ch.y) * N;
            // With stores the pattern value must vanish from the result, so the wanted entry
            // restarts from 0. Without it the change lands on top of the pattern, and an entry
            // listed twice would add up.
            wantH[k] = (c.stores ? 0.0 : wantH[k]) + ch.value;
            listedH[k] = 1;
        }
    }
    // Gram keeps its columns without gaps, so its row count serves as the leading dimension, even
    // when a case uses fewer rows than the matrix has.
    c.run(c.G.v.data(), c.G.rows, hess.data(), N, grad.data());
    for (int x = 0; x < N; ++x) {
        // A listed entry went through arithmetic and gets a tolerance of 1e-13, relative for large
        // values and absolute near 0. An unlisted one must be bit-stable in value, so adding even
        // a tiny rounding residue to it fails.
        if (listedG[x])
            EXPECT_NEAR(grad[x], wantG[x], 1e-13 * (1 + std::fabs(wantG[x]))) << "grad " << x;
        else
            EXPECT_EQ(grad[x], wantG[x]) << "grad " << x << " changed";
    }
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const size_t k = x + static_cast<size_t>(y) * N;
            // Skips the strict lower triangle inside [lo, hi) x [lo, hi), where a diagonal
            // operation may leave anything. With lo = 1 and hi = 4, entry (3, 1) is skipped, while
            // (3, 0) lies outside the square and must be unchanged.
            if (x > y && x >= c.lo && x < c.hi && y >= c.lo && y < c.hi) continue;
            if (listedH[k])
                EXPECT_NEAR(hess[k], wantH[k], 1e-13 * (1 + std::fabs(wantH[k]))) << "hess " << x << "," << y;
            else
                EXPECT_EQ(hess[k], wantH[k]) << "hess " << x << "," << y << " changed";
        }
}

// ---- worked examples -------------------------------------------------------

Op symOp(std::vector<int> n, std::vector<int> P, std::vector<int> M, std::vector<int> T, int off, bool store = false) {
    // Capturing by copy puts the table vectors inside the returned Op, so the data() pointers
    // handed to hessianSym stay valid for each later call, long after the temporary arguments of
    // symOp are gone.
    return [=](const double* G, int ld, double* h, int N, double* g) {
        hessianSym(G, ld, h, N, g, static_cast<int>(n.size()), n.data(), P.data(), M.data(), T.data(), off, store);
    };
}

// Each symmetric block of order n takes n(n+1)/2 packed entries, the lower triangle by columns.
// Order 2 gives x = 0 for (0, 0), 1 for (1, 0) and 2 for (1, 1). The expected values are -tr(G E)
// for grad and tr(G E G E') for hess, with E and E' the unit matrices of two entries.
std::vector<Case> symCases() {
    std::vector<Case> cs;
    const double a = 1.5, b = -0.75, e = 2.25;
    const Gram abe{2, 2, {a, b, b, e}};
    // The offset 1 puts the single entry at x = 1 of 3, so entries before and after it are watched
    // too. With G = 1.75, grad falls by 1.75 and hess(1, 1) grows by 3.0625.
    cs.push_back({"order 1, one added term",
                  3,
                  Gram{1, 1, {1.75}},
                  symOp({1}, {1}, {0}, {0}, 1),
                  {{1, -1, -1.75}, {1, 1, 1.75 * 1.75}},
                  1,
                  2});
    // With a = 1.5, b = -0.75, e = 2.25 the six values are 2.25, -2.25, 0.5625, 7.875, -3.375 and
    // 5.0625. The factors 2 come from entry (1, 0), whose unit matrix has two ones. The list
    // serves both the added and the subtracted term, because the sign enters hess twice and
    // cancels.
    const std::vector<Change> abeHess = {
        {0, 0, a * a}, {0, 1, 2 * a * b}, {0, 2, b * b}, {1, 1, 2 * (a * e + b * b)}, {1, 2, 2 * b * e}, {2, 2, e * e}};
    Case plus{"order 2, one added term", 3, abe, symOp({2}, {1}, {0}, {0}, 0), abeHess, 0, 3};
    // The gradient keeps the sign of the term: -1.5, 1.5 and -2.25 here, and the opposite values
    // for the subtracted term below. The middle one is -2b, since the off-diagonal variable occurs
    // twice in the symmetric block.
    plus.changes.insert(plus.changes.end(), {{0, -1, -a}, {1, -1, -2 * b}, {2, -1, -e}});
    cs.push_back(plus);
    Case minus{"order 2, one subtracted term", 3, abe, symOp({2}, {0}, {1}, {0}, 0), abeHess, 0, 3};
    minus.changes.insert(minus.changes.end(), {{0, -1, a}, {1, -1, 2 * b}, {2, -1, e}});
    cs.push_back(minus);
    const Gram g2 = randomGram(2, 2, 11, true);
    // Row 0 is the left factor f and row 1 the right factor g of the pair. The derivative is f g'
    // + g f', whose two halves have the same trace against G, hence the factor 2 in grad and in
    // hess.
    cs.push_back({"order 1, one paired term",
                  1,
                  g2,
                  symOp({1}, {0}, {0}, {1}, 0),
                  {{0, -1, -2 * g2(0, 1)}, {0, 0, 2 * (g2(0, 0) * g2(1, 1) + g2(0, 1) * g2(0, 1))}},
                  0,
                  1});
    // Both blocks have order 1, so the entry (0, 1) between them is the square of the single Gram
    // value that joins row 0 and row 1.
    cs.push_back({"two order-1 blocks, one added term each",
                  2,
                  g2,
                  symOp({1, 1}, {1, 1}, {0, 0}, {0, 0}, 0),
                  {{0, -1, -g2(0, 0)},
                   {1, -1, -g2(1, 1)},
                   {0, 0, g2(0, 0) * g2(0, 0)},
                   {0, 1, g2(0, 1) * g2(0, 1)},
                   {1, 1, g2(1, 1) * g2(1, 1)}},
                  0,
                  2});
    // The order-2 block has no terms and owns no Gram rows, yet its three packed entries still
    // count. The second block therefore reads Gram row 0 but writes at x = 3, giving +0.625 in
    // grad and 0.390625 in hess.
    cs.push_back({"block without terms moves no rows",
                  4,
                  Gram{1, 1, {-0.625}},
                  symOp({2, 1}, {0, 1}, {0, 0}, {0, 0}, 0),
                  {{3, -1, 0.625}, {3, 3, 0.625 * 0.625}},
                  0,
                  4});
    // rows: block 0 added terms 0, 1; block 1 added term 2; block 1 subtracted term 3.
    const Gram g4 = randomGram(4, 4, 12, true);
    auto sq = [&](int i, int j) { return g4(i, j) * g4(i, j); };
    // The sign of each square is the product of the signs of its two rows. Row 3 is subtracted, so
    // its products with rows 0, 1 and 2 are negative, while its product with itself is positive
    // again.
    cs.push_back({"different term counts per block",
                  2,
                  g4,
                  symOp({1, 1}, {2, 1}, {0, 1}, {0, 0}, 0),
                  {{0, -1, -(g4(0, 0) + g4(1, 1))},
                   {1, -1, -(g4(2, 2) - g4(3, 3))},
                   {0, 0, sq(0, 0) + 2 * sq(0, 1) + sq(1, 1)},
                   {0, 1, sq(0, 2) - sq(0, 3) + sq(1, 2) - sq(1, 3)},
                   {1, 1, sq(2, 2) - 2 * sq(2, 3) + sq(3, 3)}},
                  0,
                  2});
    return cs;
}

// The tables are held by copy in the closure, as in symOp. A skew block needs just an order and a
// term count, because its terms come in one form, a left and a right factor.
Op skewOp(std::vector<int> k, std::vector<int> T, int off, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double* g) {
        hessianSkew(G, ld, h, N, g, static_cast<int>(k.size()), k.data(), T.data(), off, store);
    };
}

// Hessian of the single entry (1, 0) of an order-2 skew term with left rows l, l+1
// and right rows r, r+1 against itself.
double skewSelf(const Gram& g, int l, int r) {
    // Write the derivative as S + S' with S = F'ZG. Then tr(G D G D) is twice the sum of a product
    // with S' and one with S, which are the two summands of phi for one pair of unit entries. Here
    // a and a2 pick left rows, b and b2 right rows.
    auto phi = [&](int a, int b, int a2, int b2) {
        return g(l + a, l + a2) * g(r + b, r + b2) + g(l + a, r + b2) * g(r + b, l + a2);
    };
    // Z has +1 at (1, 0) and -1 at (0, 1). The four combinations of these entries carry the
    // products of their signs, hence plus, minus, minus, plus.
    return 2 * (phi(1, 0, 1, 0) - phi(1, 0, 0, 1) - phi(0, 1, 1, 0) + phi(0, 1, 0, 1));
}

// A skew block of order k has k(k-1)/2 packed entries, those strictly below the diagonal, and the
// right rows of all blocks come before the left rows of all blocks in the Gram matrix.
std::vector<Case> skewCases() {
    std::vector<Case> cs;
    const Gram g4 = randomGram(4, 4, 21, true);
    // Right rows are 0 and 1, left rows 2 and 3. Entry (1, 0) pairs left row 3 with right row 0
    // and, with a minus sign, left row 2 with right row 1, which gives -2 * (g4(0, 3) - g4(1, 2)).
    cs.push_back({"order 2, one term",
                  3,
                  g4,
                  skewOp({2}, {1}, 1),
                  {{1, -1, -2 * (g4(0, 3) - g4(1, 2))}, {1, 1, skewSelf(g4, 2, 0)}},
                  1,
                  2});
    // order-1 block with 2 terms owns right rows 0, 1 and left rows 4, 5.
    const Gram g8 = randomGram(8, 8, 22, true);
    // An order-1 skew block has no packed entries, so the order-2 block writes at the offset
    // itself, x = 1. Its rows start later all the same: right rows 2, 3 after the first block's
    // two, left rows 6, 7 after 4, 5.
    cs.push_back({"order-1 block still owns rows",
                  2,
                  g8,
                  skewOp({1, 2}, {2, 1}, 1),
                  {{1, -1, -2 * (g8(2, 7) - g8(3, 6))}, {1, 1, skewSelf(g8, 6, 2)}},
                  1,
                  2});
    // The opposite of the case before: the order-3 block without terms moves the packed position
    // by 3 and the Gram rows by 0.
    cs.push_back({"block without terms",
                  4,
                  g4,
                  skewOp({3, 2}, {0, 1}, 0),
                  {{3, -1, -2 * (g4(0, 3) - g4(1, 2))}, {3, 3, skewSelf(g4, 2, 0)}},
                  0,
                  4});
    return cs;
}

// dims lists the row counts of all blocks and then all their column counts, so it is twice as long
// as T. That is why the block count is taken from T.
Op rectOp(std::vector<int> dims, std::vector<int> T, int off, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double* g) {
        hessianRect(G, ld, h, N, g, static_cast<int>(T.size()), dims.data(), T.data(), off, store);
    };
}

std::vector<Case> rectCases() {
    std::vector<Case> cs;
    // Grect is a host product, not exactly symmetric: the examples use a general matrix.
    const Gram g2 = randomGram(2, 2, 31, false);
    // Left row is 0, right row 1. Because the matrix is not symmetric, the gradient example fixes
    // which half is read: g2(0, 1), left row against right column. The hess entry uses both g2(0,
    // 1) and g2(1, 0).
    cs.push_back({"1x1, one term",
                  2,
                  g2,
                  rectOp({1, 1}, {1}, 1),
                  {{1, -1, -2 * g2(0, 1)}, {1, 1, 2 * (g2(0, 0) * g2(1, 1) + g2(0, 1) * g2(1, 0))}},
                  1,
                  2});
    // block 1 (1 x 2): left row 0, right rows 1, 2.
    const Gram g3 = randomGram(3, 3, 32, false);
    // dims {2, 1, 2, 2} means blocks 2 x 2 and 1 x 2. The first has four packed entries and no
    // terms, so the second writes at x = 4 and 5 while its factors start at Gram row 0.
    cs.push_back({"block without terms, then 1x2",
                  6,
                  g3,
                  rectOp({2, 1, 2, 2}, {0, 1}, 0),
                  {{4, -1, -2 * g3(0, 1)},
                   {5, -1, -2 * g3(0, 2)},
                   {4, 4, 2 * (g3(0, 0) * g3(1, 1) + g3(0, 1) * g3(1, 0))},
                   {4, 5, 2 * (g3(0, 0) * g3(1, 2) + g3(0, 2) * g3(1, 0))},
                   {5, 5, 2 * (g3(0, 0) * g3(2, 2) + g3(0, 2) * g3(2, 0))}},
                  0,
                  6});
    // block 0 (0 x 2) has no entries but owns right rows 1, 2; block 1: left 0, right 3.
    const Gram g4 = randomGram(4, 4, 33, false);
    // The packed position does not move for the 0 x 2 block, so block 1 writes at x = 0, but its
    // right row is 3 because rows 1 and 2 are taken.
    cs.push_back({"empty block still owns right rows",
                  1,
                  g4,
                  rectOp({0, 1, 2, 1}, {1, 1}, 0),
                  {{0, -1, -2 * g4(0, 3)}, {0, 0, 2 * (g4(0, 0) * g4(3, 3) + g4(0, 3) * g4(3, 0))}},
                  0,
                  1});
    return cs;
}

// There is no store argument here, unlike in the other wrappers: hessianScalar overwrites its part
// of hess, and the cases that use it set stores. The gradient is still added to.
Op scalarOp(std::vector<int> P, std::vector<int> M, int off) {
    return [=](const double* G, int ld, double* h, int N, double* g) {
        hessianScalar(G, ld, h, N, g, static_cast<int>(P.size()), P.data(), M.data(), off);
    };
}

std::vector<Case> scalarCases() {
    std::vector<Case> cs;
    const Gram g = randomGram(2, 2, 41, true);
    auto sq = [&](int i, int j) { return g(i, j) * g(i, j); };
    // The derivative is v0 v0' - v1 v1', so each mixed product carries a minus sign and occurs
    // twice: g00^2 - 2 g01^2 + g11^2. The gradient is minus the trace, g11 - g00.
    Case one{"one plus and one minus column",
             1,
             g,
             scalarOp({1}, {1}, 0),
             {{0, -1, g(1, 1) - g(0, 0)}, {0, 0, sq(0, 0) - 2 * sq(0, 1) + sq(1, 1)}},
             0,
             1,
             true};
    cs.push_back(one);
    // variable 0: plus row 0; variable 1: no columns; variable 2: minus row 1.
    Case none{"variable without columns gets 0",
              4,
              g,
              scalarOp({1, 0, 0}, {0, 0, 1}, 1),
              {{1, -1, -g(0, 0)},
               {3, -1, g(1, 1)},
               {1, 1, sq(0, 0)},
               {1, 2, 0.0},
               {2, 2, 0.0},
               {1, 3, -sq(0, 1)},
               {2, 3, 0.0},
               {3, 3, sq(1, 1)}},
              1,
              4,
              true};
    cs.push_back(none);
    // One column per variable, all added or all subtracted (rows 0 and 1).
    const std::vector<Change> square = {{1, 1, sq(0, 0)}, {1, 2, sq(0, 1)}, {2, 2, sq(1, 1)}};
    Case plus{"one added column each", 3, g, scalarOp({1, 1}, {0, 0}, 1), square, 1, 3, true};
    plus.changes.push_back({1, -1, -g(0, 0)});
    plus.changes.push_back({2, -1, -g(1, 1)});
    cs.push_back(plus);
    Case minus{"one subtracted column each", 3, g, scalarOp({0, 0}, {1, 1}, 1), square, 1, 3, true};
    minus.changes.push_back({1, -1, g(0, 0)});
    minus.changes.push_back({2, -1, g(1, 1)});
    cs.push_back(minus);
    return cs;
}

// Cross operations: (symmetric tables | skew | rect | scalar) for each side.
struct SymT {
    // Parallel tables with one element per block: the order, then the numbers of added, subtracted
    // and paired terms. An added or subtracted term owns n factor rows, a paired one 2n.
    std::vector<int> n, P, M, T;
};
struct SkewT {
    // One order and one term count per block; a term owns k right rows and k left rows.
    std::vector<int> k, T;
};
struct RectT {
    // dims has two elements per element of T, all p first and then all q, so a shorter dims would
    // be read past its end.
    std::vector<int> dims, T;
};
struct ScalarT {
    // Added and subtracted column counts per variable, with equal lengths. The number of variables
    // is read from P.
    std::vector<int> P, M;
};

// For the cross operations off1 is the first row and off2 the first column of the hess rectangle.
// The gradient parameter has no name because these operations are not given it; runCase still
// checks that grad keeps its values.
Op symSkewOp(SymT s, SkewT k, int off1, int off2, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double*) {
        hessianSymSkew(G, ld, h, N, static_cast<int>(s.n.size()), s.n.data(), s.P.data(), s.M.data(), s.T.data(),
                       static_cast<int>(k.k.size()), k.k.data(), k.T.data(), off1, off2, store);
    };
}
Op symRectOp(SymT s, RectT r, int off1, int off2, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double*) {
        hessianSymRect(G, ld, h, N, static_cast<int>(s.n.size()), s.n.data(), s.P.data(), s.M.data(), s.T.data(),
                       static_cast<int>(r.T.size()), r.dims.data(), r.T.data(), off1, off2, store);
    };
}
Op symScalarOp(SymT s, ScalarT v, int off1, int off2, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double*) {
        hessianSymScalar(G, ld, h, N, static_cast<int>(s.n.size()), s.n.data(), s.P.data(), s.M.data(), s.T.data(),
                         static_cast<int>(v.P.size()), v.P.data(), v.M.data(), off1, off2, store);
    };
}
Op skewRectOp(SkewT k, RectT r, int off1, int off2, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double*) {
        hessianSkewRect(G, ld, h, N, static_cast<int>(k.k.size()), k.k.data(), k.T.data(), static_cast<int>(r.T.size()),
                        r.dims.data(), r.T.data(), off1, off2, store);
    };
}
Op skewScalarOp(SkewT k, ScalarT v, int off1, int off2, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double*) {
        hessianSkewScalar(G, ld, h, N, static_cast<int>(k.k.size()), k.k.data(), k.T.data(),
                          static_cast<int>(v.P.size()), v.P.data(), v.M.data(), off1, off2, store);
    };
}
Op rectScalarOp(RectT r, ScalarT v, int off1, int off2, bool store = false) {
    return [=](const double* G, int ld, double* h, int N, double*) {
        hessianRectScalar(G, ld, h, N, static_cast<int>(r.T.size()), r.dims.data(), r.T.data(),
                          static_cast<int>(v.P.size()), v.P.data(), v.M.data(), off1, off2, store);
    };
}

// The Gram matrix has a row per symmetric factor row and a column per skew factor row, right
// factors before left ones.
std::vector<Case> symSkewCases() {
    std::vector<Case> cs;
    // Skew entry (1, 0) of an order-2 term with left rows l, l+1, right rows r, r+1,
    // against a symmetric piece with rows a, b.
    auto skewTerm = [](const Gram& g, int l, int r) {
        // Gives tr(G (s_a s_b' + s_b s_a') G D) for the skew derivative D. The closure refers to
        // the matrix by reference, so that matrix must outlive it, as the named locals in this
        // function do.
        return [&g, l, r](int a, int b) {
            return 2 * (g(a, l + 1) * g(b, r) + g(a, r) * g(b, l + 1) - g(a, l) * g(b, r + 1) - g(a, r + 1) * g(b, l));
        };
    };
    const Gram g = randomGram(2, 4, 51, false);
    const auto E = skewTerm(g, 2, 0);
    // E(a, b) counts both s_a s_b' and its transpose. On the diagonal, a == b, the symmetric unit
    // matrix holds that product once, hence the factor 0.5 for entries (0, 0) and (1, 1) and none
    // for (1, 0).
    cs.push_back({"order-2 added term",
                  5,
                  g,
                  symSkewOp({{2}, {1}, {0}, {0}}, {{2}, {1}}, 0, 3),
                  {{0, 3, 0.5 * E(0, 0)}, {1, 3, E(1, 0)}, {2, 3, 0.5 * E(1, 1)}}});
    // Only row 0 of the two Gram rows belongs to the term, while the leading dimension stays 2.
    // The minus sign is that of the subtracted term.
    cs.push_back(
        {"order-1 subtracted term", 2, g, symSkewOp({{1}, {0}, {1}, {0}}, {{2}, {1}}, 0, 1), {{0, 1, -0.5 * E(0, 0)}}});
    // Row 0 is the left and row 1 the right factor. The derivative f g' + g f' is just what E(0,
    // 1) counts, so neither a half nor a second factor 2 is applied.
    cs.push_back(
        {"order-1 paired term once", 2, g, symSkewOp({{1}, {0}, {0}, {1}}, {{2}, {1}}, 0, 1), {{0, 1, E(0, 1)}}});
    // skew block 0 (order 1) owns right row 0 and left row 3; block 1: right 1, 2, left 4, 5.
    const Gram g6 = randomGram(1, 6, 52, false);
    const auto E6 = skewTerm(g6, 4, 1);
    // The order-2 symmetric block moves the hess row to 3 without using Gram rows; the order-1
    // skew block uses two Gram columns without moving the hess column, which stays at 4.
    cs.push_back({"blocks without entries or terms keep rows",
                  5,
                  g6,
                  symSkewOp({{2, 1}, {0, 1}, {0, 0}, {0, 0}}, {{1, 2}, {1, 1}}, 0, 4),
                  {{3, 4, 0.5 * E6(0, 0)}}});
    return cs;
}

// Against a 1 x 1 block with derivative f g' + g f', a symmetric piece s s' gives 2 (s G f)(s G
// g). Column 0 is the left factor and column 1 the right one.
std::vector<Case> symRectCases() {
    std::vector<Case> cs;
    const Gram g = randomGram(2, 2, 61, false);
    cs.push_back({"order-1 subtracted term, 1x1",
                  2,
                  g,
                  symRectOp({{1}, {0}, {1}, {0}}, {{1, 1}, {1}}, 0, 1),
                  {{0, 1, -2 * g(0, 0) * g(0, 1)}}});
    // The middle entry belongs to (1, 0), whose unit matrix has two ones, so both assignments of
    // rows 0 and 1 to columns 0 and 1 appear.
    cs.push_back({"order-2 added term, 1x1",
                  4,
                  g,
                  symRectOp({{2}, {1}, {0}, {0}}, {{1, 1}, {1}}, 0, 3),
                  {{0, 3, 2 * g(0, 0) * g(0, 1)},
                   {1, 3, 2 * (g(0, 0) * g(1, 1) + g(0, 1) * g(1, 0))},
                   {2, 3, 2 * g(1, 0) * g(1, 1)}}});
    // rect block 0 (0 x 3) owns right rows 1..3; block 1: left 0, right 4.
    const Gram g5 = randomGram(1, 5, 62, false);
    // The 0 x 3 block has no packed entries, so the hess column is off2 = 4 itself, while the
    // right factor of block 1 comes after three foreign columns, at Gram column 4.
    cs.push_back({"rows after empty and term-less blocks",
                  5,
                  g5,
                  symRectOp({{2, 1}, {0, 1}, {0, 0}, {0, 0}}, {{0, 1, 3, 1}, {1, 1}}, 0, 4),
                  {{3, 4, 2 * g5(0, 0) * g5(0, 4)}}});
    return cs;
}

std::vector<Case> symScalarCases() {
    std::vector<Case> cs;
    // variable 0: no columns; 1: plus column 0; 2: minus column 1.
    const Gram g = randomGram(1, 2, 71, false);
    // Variable 0 has no columns and its hess entry (0, 1) is left out of the list: in adding mode
    // it must keep its exact value. The next two variables then take Gram columns 0 and 1, the
    // second with a minus sign.
    cs.push_back({"order-1 added term against plus, minus, none",
                  4,
                  g,
                  symScalarOp({{1}, {1}, {0}, {0}}, {{0, 1, 0}, {0, 0, 1}}, 0, 1),
                  {{0, 2, g(0, 0) * g(0, 0)}, {0, 3, -g(0, 1) * g(0, 1)}}});
    const Gram g2 = randomGram(2, 1, 72, false);
    cs.push_back({"order-1 paired term",
                  2,
                  g2,
                  symScalarOp({{1}, {0}, {0}, {1}}, {{1}, {0}}, 0, 1),
                  {{0, 1, 2 * g2(0, 0) * g2(1, 0)}}});
    // paired term of order 2: left rows 0, 1, right rows 2, 3.
    const Gram g4 = randomGram(4, 1, 73, false);
    // Entry (1, 0) joins left row 1 with right row 2 and left row 0 with right row 3, so it has
    // two products where the diagonal entries have one.
    cs.push_back({"order-2 paired term: two pieces off the diagonal",
                  4,
                  g4,
                  symScalarOp({{2}, {0}, {0}, {1}}, {{1}, {0}}, 0, 3),
                  {{0, 3, 2 * g4(0, 0) * g4(2, 0)},
                   {1, 3, 2 * (g4(0, 0) * g4(3, 0) + g4(1, 0) * g4(2, 0))},
                   {2, 3, 2 * g4(1, 0) * g4(3, 0)}}});
    return cs;
}

// Rows of the Gram matrix are the skew factors, right before left; columns are the rectangular
// factors, left before right. The two kinds are stacked in opposite orders, which is easy to mix
// up in the indices below.
std::vector<Case> skewRectCases() {
    std::vector<Case> cs;
    const Gram g = randomGram(4, 2, 81, false);
    cs.push_back({"order 2 against 1x1",
                  3,
                  g,
                  skewRectOp({{2}, {1}}, {{1, 1}, {1}}, 1, 2),
                  {{1, 2, 2 * (g(3, 0) * g(0, 1) + g(3, 1) * g(0, 0) - g(2, 0) * g(1, 1) - g(2, 1) * g(1, 0))}}});
    // skew: block 0 (order 1) right 0, left 3; block 1 right 1, 2, left 4, 5.
    // rect: block 0 (2 x 0) left rows 0, 1; block 1 (1 x 1) left 2, right 3.
    const Gram g6 = randomGram(6, 4, 82, false);
    // Neither first block has a packed entry, so the one value sits at (off1, off2) = (1, 2),
    // though all its Gram rows and columns are shifted.
    cs.push_back(
        {"blocks without entries keep their rows",
         3,
         g6,
         skewRectOp({{1, 2}, {1, 1}}, {{2, 1, 0, 1}, {1, 1}}, 1, 2),
         {{1, 2, 2 * (g6(5, 2) * g6(1, 3) + g6(5, 3) * g6(1, 2) - g6(4, 2) * g6(2, 3) - g6(4, 3) * g6(2, 2))}}});
    return cs;
}

std::vector<Case> skewScalarCases() {
    std::vector<Case> cs;
    const Gram g = randomGram(4, 2, 91, false);
    // A scalar column v contributes v v', so the skew derivative is evaluated as 2 times left 1
    // with right 0 minus left 0 with right 1, at that column. The subtracted column flips the
    // sign.
    cs.push_back(
        {"order 2 against plus and minus",
         4,
         g,
         skewScalarOp({{2}, {1}}, {{1, 0}, {0, 1}}, 1, 2),
         {{1, 2, 2 * (g(3, 0) * g(0, 0) - g(2, 0) * g(1, 0))}, {1, 3, -2 * (g(3, 1) * g(0, 1) - g(2, 1) * g(1, 1))}}});
    // block 0 (order 1) right 0, left 3; block 1 (order 3) no terms; block 2 right 1, 2, left 4, 5.
    const Gram g6 = randomGram(6, 1, 92, false);
    // The order-1 block moves Gram rows and no hess row, the order-3 block without terms moves
    // three hess rows and no Gram rows. The last block thus writes at row 3 with right rows 1, 2
    // and left rows 4, 5.
    cs.push_back({"order-1 and term-less blocks",
                  5,
                  g6,
                  skewScalarOp({{1, 3, 2}, {1, 0, 1}}, {{1}, {0}}, 0, 4),
                  {{3, 4, 2 * (g6(5, 0) * g6(1, 0) - g6(4, 0) * g6(2, 0))}}});
    return cs;
}

std::vector<Case> rectScalarCases() {
    std::vector<Case> cs;
    const Gram g = randomGram(2, 2, 101, false);
    cs.push_back({"1x1 against plus and minus",
                  4,
                  g,
                  rectScalarOp({{1, 1}, {1}}, {{1, 0}, {0, 1}}, 1, 2),
                  {{1, 2, 2 * g(0, 0) * g(1, 0)}, {1, 3, -2 * g(0, 1) * g(1, 1)}}});
    // rect block 0 (1 x 2) no terms; block 1: left 0, right 1. variable 1: plus columns 0, 1.
    cs.push_back({"term-less block, variable without columns",
                  5,
                  g,
                  rectScalarOp({{1, 1, 2, 1}, {0, 1}}, {{0, 2}, {0, 0}}, 0, 3),
                  {{2, 4, 2 * (g(0, 0) * g(1, 0) + g(0, 1) * g(1, 1))}}});
    return cs;
}

TEST(HessianExamples, Sym) {
    for (const Case& c : symCases()) runCase(c);
}
TEST(HessianExamples, Skew) {
    for (const Case& c : skewCases()) runCase(c);
}
TEST(HessianExamples, Rect) {
    for (const Case& c : rectCases()) runCase(c);
}
TEST(HessianExamples, Scalar) {
    for (const Case& c : scalarCases()) runCase(c);
}
TEST(HessianExamples, SymSkew) {
    for (const Case& c : symSkewCases()) runCase(c);
}
TEST(HessianExamples, SymRect) {
    for (const Case& c : symRectCases()) runCase(c);
}
TEST(HessianExamples, SymScalar) {
    for (const Case& c : symScalarCases()) runCase(c);
}
TEST(HessianExamples, SkewRect) {
    for (const Case& c : skewRectCases()) runCase(c);
}
TEST(HessianExamples, SkewScalar) {
    for (const Case& c : skewScalarCases()) runCase(c);
}
TEST(HessianExamples, RectScalar) {
    for (const Case& c : rectScalarCases()) runCase(c);
}

// ---- random problems against dense traces -----------------------------------

using Row = std::vector<double>;
using Rows = std::vector<Row>;      // a factor matrix: its rows, each of length d
using Dense = std::vector<double>;  // d x d, column-major

// A random mixture with all that is needed to compute the expected derivatives densely. dA follows
// the packed order symmetric, skew, rectangular, scalar; NS, NK and NR count the entries of the
// first three kinds and N all of them. Q stands where the operations' formulas have the inverse of
// A.
struct Problem {
    int d = 6;
    SymT sym;
    SkewT skew;
    RectT rect;
    ScalarT scalar;
    Rows Bsym, Bskew, Brect, V;  // factor rows of each kind in stack order
    std::vector<Dense> dA;       // dA/dx for every packed entry
    int NS = 0, NK = 0, NR = 0, N = 0;
    Dense Q;
};

// D += s * P' e_r e_c' Qf, i.e. s * (row r of P)(row c of Qf)'.
void addUnit(Dense& D, int d, const Rows& P, const Rows& Qf, int r, int c, double s) {
    // Adds the outer product of two factor rows. By itself this is not symmetric in general; the
    // callers add the transposed product as well, or use the same row twice.
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) D[i + j * d] += s * P[r][i] * Qf[c][j];
}
// D += s * P' E Qf with E the symmetric unit matrix of (r, c).
void addSymUnit(Dense& D, int d, const Rows& P, const Rows& Qf, int r, int c, double s) {
    addUnit(D, d, P, Qf, r, c, s);
    // On the diagonal the unit matrix has a single one, so adding the swapped product there would
    // count it twice.
    if (r != c) addUnit(D, d, P, Qf, c, r, s);
}

// Each inner vector is one block or variable, with its numbers in the order noted beside the
// member. makeProblem reads them by position and does not check the length.
struct Shape {
    std::vector<std::vector<int>> sym;     // n, P, M, T
    std::vector<std::vector<int>> skew;    // k, T
    std::vector<std::vector<int>> rect;    // p, q, T
    std::vector<std::vector<int>> scalar;  // P, M
};

// Random factors for every term, stacked as coreDerivatives stacks them, and
// dA/dx of every entry from the block terms themselves.
Problem makeProblem(const Shape& sh, unsigned seed) {
    // The Gram layout and the packed layout are built separately: factors are stacked group by
    // group across all blocks, while dA is filled block by block. Both must match what the
    // operations assume, or the checks compare different entries.
    Problem pb;
    const int d = pb.d;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    auto rows = [&](int m) {
        Rows R(m, Row(d));
        for (auto& r : R)
            for (auto& e : r) e = u(gen);
        return R;
    };
    auto append = [](Rows& to, const Rows& from) { to.insert(to.end(), from.begin(), from.end()); };
    const Dense zero(static_cast<size_t>(d) * d, 0.0);

    // symmetric: added terms, subtracted terms, left pair factors, right pair factors
    std::vector<std::vector<Rows>> L(sh.sym.size()), K(sh.sym.size()), F(sh.sym.size()), G(sh.sym.size());
    for (size_t j = 0; j < sh.sym.size(); ++j) {
        const int n = sh.sym[j][0];
        pb.sym.n.push_back(n), pb.sym.P.push_back(sh.sym[j][1]), pb.sym.M.push_back(sh.sym[j][2]),
            pb.sym.T.push_back(sh.sym[j][3]);
        for (int t = 0; t < sh.sym[j][1]; ++t) L[j].push_back(rows(n));
        for (int t = 0; t < sh.sym[j][2]; ++t) K[j].push_back(rows(n));
        for (int t = 0; t < sh.sym[j][3]; ++t) F[j].push_back(rows(n)), G[j].push_back(rows(n));
    }
    // All added terms of all blocks come first, then all subtracted ones, then the left and
    // finally the right pair factors. A block's rows are therefore not contiguous when it has more
    // than one type of term.
    for (auto* group : {&L, &K, &F, &G})
        for (auto& blk : *group)
            for (auto& m : blk) append(pb.Bsym, m);
    for (size_t j = 0; j < sh.sym.size(); ++j) {
        const int n = sh.sym[j][0];
        // Lower triangle by columns: for order 3 the entries are (0,0), (1,0), (2,0), (1,1),
        // (2,1), (2,2). A block without terms still appends its zero matrices, so later positions
        // stay right.
        for (int c = 0; c < n; ++c)
            for (int r = c; r < n; ++r) {
                Dense D = zero;
                for (auto& m : L[j]) addSymUnit(D, d, m, m, r, c, 1);
                for (auto& m : K[j]) addSymUnit(D, d, m, m, r, c, -1);
                // A pair contributes F'EG + G'EF. Both halves are needed to keep the derivative
                // symmetric.
                for (size_t t = 0; t < F[j].size(); ++t) {
                    addSymUnit(D, d, F[j][t], G[j][t], r, c, 1);
                    addSymUnit(D, d, G[j][t], F[j][t], r, c, 1);
                }
                pb.dA.push_back(D);
            }
    }
    pb.NS = static_cast<int>(pb.dA.size());

    // skew: right factors G first, then left factors F; Z = e_r e_c' - e_c e_r'
    std::vector<std::vector<Rows>> SF(sh.skew.size()), SG(sh.skew.size());
    for (size_t j = 0; j < sh.skew.size(); ++j) {
        pb.skew.k.push_back(sh.skew[j][0]), pb.skew.T.push_back(sh.skew[j][1]);
        for (int t = 0; t < sh.skew[j][1]; ++t)
            SF[j].push_back(rows(sh.skew[j][0])), SG[j].push_back(rows(sh.skew[j][0]));
    }
    for (auto* group : {&SG, &SF})
        for (auto& blk : *group)
            for (auto& m : blk) append(pb.Bskew, m);
    for (size_t j = 0; j < sh.skew.size(); ++j) {
        const int k = sh.skew[j][0];
        // Starts below the diagonal, so order 3 gives (1,0), (2,0), (2,1) and order 1 gives
        // nothing, although its factor rows were stacked above.
        for (int c = 0; c < k; ++c)
            for (int r = c + 1; r < k; ++r) {
                Dense D = zero;
                for (size_t t = 0; t < SF[j].size(); ++t) {  // F'ZG + G'Z'F
                    addUnit(D, d, SF[j][t], SG[j][t], r, c, 1);
                    addUnit(D, d, SF[j][t], SG[j][t], c, r, -1);
                    addUnit(D, d, SG[j][t], SF[j][t], c, r, 1);
                    addUnit(D, d, SG[j][t], SF[j][t], r, c, -1);
                }
                pb.dA.push_back(D);
            }
    }
    pb.NK = static_cast<int>(pb.dA.size()) - pb.NS;

    // rectangular: left factors F (p rows) first, then right factors G (q rows)
    std::vector<std::vector<Rows>> RF(sh.rect.size()), RG(sh.rect.size());
    // Two passes, so that all p precede all q as rectOp expects. Blocks 3 x 2 and 1 x 1 give {3,
    // 1, 2, 1}.
    for (auto& b : sh.rect) pb.rect.dims.push_back(b[0]);
    for (auto& b : sh.rect) pb.rect.dims.push_back(b[1]);
    for (size_t i = 0; i < sh.rect.size(); ++i) {
        pb.rect.T.push_back(sh.rect[i][2]);
        for (int t = 0; t < sh.rect[i][2]; ++t)
            RF[i].push_back(rows(sh.rect[i][0])), RG[i].push_back(rows(sh.rect[i][1]));
    }
    // The left factors go first here, unlike in the skew stack. An empty 0 x 2 block adds no left
    // rows but two right rows per term.
    for (auto* group : {&RF, &RG})
        for (auto& blk : *group)
            for (auto& m : blk) append(pb.Brect, m);
    for (size_t i = 0; i < sh.rect.size(); ++i)
        for (int c = 0; c < sh.rect[i][1]; ++c)
            for (int r = 0; r < sh.rect[i][0]; ++r) {
                Dense D = zero;
                for (size_t t = 0; t < RF[i].size(); ++t) {  // F'RG + G'R'F
                    addUnit(D, d, RF[i][t], RG[i][t], r, c, 1);
                    addUnit(D, d, RG[i][t], RF[i][t], c, r, 1);
                }
                pb.dA.push_back(D);
            }
    pb.NR = static_cast<int>(pb.dA.size()) - pb.NS - pb.NK;

    // scalar: all added columns, then all subtracted columns
    std::vector<Rows> Up(sh.scalar.size()), Um(sh.scalar.size());
    for (size_t v = 0; v < sh.scalar.size(); ++v) {
        pb.scalar.P.push_back(sh.scalar[v][0]), pb.scalar.M.push_back(sh.scalar[v][1]);
        Up[v] = rows(sh.scalar[v][0]);
        Um[v] = rows(sh.scalar[v][1]);
    }
    // Two loops, because the added columns of all variables precede the first subtracted one.
    // Merging them would interleave the signs and break the layout hessianScalar reads.
    for (auto& m : Up) append(pb.V, m);
    for (auto& m : Um) append(pb.V, m);
    for (size_t v = 0; v < sh.scalar.size(); ++v) {
        Dense D = zero;
        // A variable's derivative is the sum of v v' over its added columns minus that over its
        // subtracted ones. Without columns it stays the zero matrix, so its expected traces are 0.
        for (int a = 0; a < sh.scalar[v][0]; ++a) addUnit(D, d, Up[v], Up[v], a, a, 1);
        for (int a = 0; a < sh.scalar[v][1]; ++a) addUnit(D, d, Um[v], Um[v], a, a, -1);
        pb.dA.push_back(D);
    }
    pb.N = static_cast<int>(pb.dA.size());

    // Q symmetric positive definite: M M'/d + I
    Rows M = rows(d);
    pb.Q = zero;
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < d; ++i) {
            // Starting from the identity keeps all eigenvalues at 1 or more, whatever M is. The
            // factors lie within [-1, 1], so after the division by d the diagonal stays between 1
            // and 2 up to rounding.
            double s = i == j ? 1.0 : 0.0;
            for (int k = 0; k < d; ++k) s += M[i][k] * M[j][k] / d;
            pb.Q[i + j * d] = s;
        }
    return pb;
}

// G[a, b] = (row a of X) Q (row b of Y)'.
Gram cross(const Problem& pb, const Rows& X, const Rows& Y) {
    // The triple sum is slow but independent of any BLAS product. X gives the rows and Y the
    // columns, so the first kind of a cross operation must be passed first. With X and Y equal the
    // result is symmetric only up to rounding.
    const int d = pb.d;
    Gram g{static_cast<int>(X.size()), static_cast<int>(Y.size()), {}};
    g.v.assign(static_cast<size_t>(g.rows) * g.cols, 0.0);
    for (int b = 0; b < g.cols; ++b)
        for (int a = 0; a < g.rows; ++a) {
            double s = 0;
            for (int j = 0; j < d; ++j)
                for (int i = 0; i < d; ++i) s += X[a][i] * pb.Q[i + j * d] * Y[b][j];
            g.v[a + static_cast<size_t>(b) * g.rows] = s;
        }
    return g;
}

// Kind ranges in the packed vector: symmetric, skew, rectangular, scalar.
struct Range {
    // Half-open: hi is the first index after the kind, and lo == hi would mean a kind without
    // entries.
    int lo, hi;
};
std::vector<Range> kindRanges(const Problem& pb) {
    // The first mixture has 21 symmetric, 10 skew, 80 rectangular and 4 scalar entries, so its
    // ranges are [0, 21), [21, 31), [31, 111) and [111, 115). Each lo is also the offset passed to
    // the operations.
    const int a = pb.NS, b = a + pb.NK, c = b + pb.NR;
    return {{0, a}, {a, b}, {b, c}, {c, pb.N}};
}

// Runs `op` on pattern-filled grad and hess and compares the rectangle rows x cols
// (x <= y only, for a diagonal block) and, for diagonal blocks, grad on rows with
// the dense traces; everything else must keep its value.
void checkOp(const Problem& pb, const Gram& G, const Op& op, Range rows, Range cols, bool diagonal, bool stores) {
    const int N = pb.N, d = pb.d;
    // QD[x] = Q dA_x is formed once per entry. The references are then tr(QD[x] QD[y]) for hess
    // and -tr(QD[x]) for grad, with no use of the factor stacks or the Gram matrix.
    std::vector<Dense> QD(N, Dense(static_cast<size_t>(d) * d, 0.0));
    for (int x = 0; x < N; ++x)
        for (int j = 0; j < d; ++j)
            for (int k = 0; k < d; ++k)
                for (int i = 0; i < d; ++i) QD[x][i + j * d] += pb.Q[i + k * d] * pb.dA[x][k + j * d];
    auto tr = [&](const Dense& X) {
        double s = 0;
        for (int i = 0; i < d; ++i) s += X[i + i * d];
        return s;
    };
    // Sums X[i, j] * Y[j, i], which is the trace of the product without forming it: d^2
    // multiplications instead of d^3 per pair.
    auto tr2 = [&](const Dense& X, const Dense& Y) {
        double s = 0;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) s += X[i + j * d] * Y[j + i * d];
        return s;
    };

    std::vector<double> hess(static_cast<size_t>(N) * N), grad(N);
    for (size_t k = 0; k < hess.size(); ++k) hess[k] = pattern(static_cast<int64_t>(k));
    for (int k = 0; k < N; ++k) grad[k] = pattern(k + 3);
    // Kept to subtract the starting values from added results and to test that the rest did not
    // move.
    const std::vector<double> hess0 = hess, grad0 = grad;
    op(G.v.data(), G.rows, hess.data(), N, grad.data());

    auto inside = [&](int x, int y) {
        // For a diagonal block x <= y selects the upper triangle including the diagonal, the half
        // that the operations must fill.
        return x >= rows.lo && x < rows.hi && y >= cols.lo && y < cols.hi && (!diagonal || x <= y);
    };
    std::vector<double> ref(static_cast<size_t>(N) * N, 0.0);
    // The tolerance is relative to the largest reference in the region, so entries that are small
    // through cancellation are not held to their own size. The tiny start keeps it positive, yet
    // practically 0, if all references were 0.
    double scale = 1e-300;
    for (int y = cols.lo; y < cols.hi; ++y)
        for (int x = rows.lo; x < rows.hi; ++x)
            if (inside(x, y)) {
                ref[x + static_cast<size_t>(y) * N] = tr2(QD[x], QD[y]);
                scale = std::max(scale, std::fabs(ref[x + static_cast<size_t>(y) * N]));
            }
    int entries = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const size_t k = x + static_cast<size_t>(y) * N;
            if (inside(x, y)) {
                // In storing mode the value is compared as it is, so a leftover of the pattern
                // shows up as an error. In adding mode the pattern is taken off first, which costs
                // a little accuracy that the tolerance covers.
                const double got = stores ? hess[k] : hess[k] - hess0[k];
                EXPECT_NEAR(got, ref[k], 1e-10 * scale) << "hess " << x << "," << y;
                ++entries;
            } else if (!(diagonal && x > y && x >= rows.lo && x < rows.hi && y >= cols.lo && y < cols.hi)) {
                EXPECT_EQ(hess[k], hess0[k]) << "hess " << x << "," << y << " outside the block changed";
            }
        }
    // An empty range would make the loops above pass without testing anything, so at least one
    // compared entry is required.
    EXPECT_GT(entries, 0);
    double gscale = 1e-300;
    for (int x = rows.lo; x < rows.hi; ++x) gscale = std::max(gscale, std::fabs(tr(QD[x])));
    for (int x = 0; x < N; ++x) {
        // The gradient is compared as a difference for both modes, since the operations add to it
        // even when they store hess. Cross operations must leave it exactly as it was.
        if (diagonal && x >= rows.lo && x < rows.hi)
            EXPECT_NEAR(grad[x] - grad0[x], -tr(QD[x]), 1e-10 * gscale) << "grad " << x;
        else
            EXPECT_EQ(grad[x], grad0[x]) << "grad " << x << " changed";
    }
}

// A mixture with several blocks per kind, different and zero term counts,
// order-1 blocks, empty rectangular blocks, a scalar without columns and one
// long column (66 entries); and one with a single term per block.
std::vector<Shape> shapes() {
    // The first mixture has N = 115 packed entries, the second N = 37. Both contain all four
    // kinds, which kindRanges and the tests need, as checkOp fails on an empty region.
    return {
        {{{3, 2, 1, 1}, {1, 0, 0, 2}, {2, 0, 0, 0}, {4, 1, 0, 0}, {1, 1, 1, 0}},
         {{1, 2}, {3, 1}, {2, 0}, {4, 2}},
         {{2, 3, 1}, {0, 2, 1}, {1, 1, 2}, {3, 1, 0}, {2, 2, 1}, {2, 0, 1}, {66, 1, 2}},
         {{1, 0}, {0, 0}, {2, 1}, {0, 1}}},
        {{{5, 1, 0, 0}, {3, 0, 1, 0}, {2, 0, 0, 1}},
         {{3, 1}, {1, 1}, {2, 1}},
         {{3, 2, 1}, {1, 1, 1}},
         {{1, 0}, {0, 1}}},
    };
}

TEST(HessianConsistency, SymmetricBlocks) {
    for (unsigned s = 0; s < shapes().size(); ++s) {
        SCOPED_TRACE(s);
        const Problem pb = makeProblem(shapes()[s], 100 + s);
        const Range sym = kindRanges(pb)[0];
        // Symmetric entries open the packed vector, hence the offset 0. The Gram matrix is the
        // symmetric stack against itself.
        checkOp(pb, cross(pb, pb.Bsym, pb.Bsym), symOp(pb.sym.n, pb.sym.P, pb.sym.M, pb.sym.T, 0), sym, sym, true,
                false);
    }
}

TEST(HessianConsistency, SkewRectScalarBlocks) {
    for (unsigned s = 0; s < shapes().size(); ++s) {
        SCOPED_TRACE(s);
        const Problem pb = makeProblem(shapes()[s], 200 + s);
        const auto R = kindRanges(pb);
        checkOp(pb, cross(pb, pb.Bskew, pb.Bskew), skewOp(pb.skew.k, pb.skew.T, R[1].lo), R[1], R[1], true, false);
        checkOp(pb, cross(pb, pb.Brect, pb.Brect), rectOp(pb.rect.dims, pb.rect.T, R[2].lo), R[2], R[2], true, false);
        // The last argument is true because hessianScalar stores its block, whereas the skew and
        // rectangular calls above run in adding mode.
        checkOp(pb, cross(pb, pb.V, pb.V), scalarOp(pb.scalar.P, pb.scalar.M, R[3].lo), R[3], R[3], true, true);
    }
}

TEST(HessianConsistency, CrossWithSymmetric) {
    for (unsigned s = 0; s < shapes().size(); ++s) {
        SCOPED_TRACE(s);
        const Problem pb = makeProblem(shapes()[s], 300 + s);
        const auto R = kindRanges(pb);
        // Rows come from the symmetric kind and columns from the other one, in the Gram matrix, in
        // the offsets and in the two ranges. Swapping one of them alone would compare a transposed
        // block.
        checkOp(pb, cross(pb, pb.Bsym, pb.Bskew), symSkewOp(pb.sym, pb.skew, 0, R[1].lo), R[0], R[1], false, false);
        checkOp(pb, cross(pb, pb.Bsym, pb.Brect), symRectOp(pb.sym, pb.rect, 0, R[2].lo), R[0], R[2], false, false);
        checkOp(pb, cross(pb, pb.Bsym, pb.V), symScalarOp(pb.sym, pb.scalar, 0, R[3].lo), R[0], R[3], false, false);
    }
}

TEST(HessianConsistency, CrossAmongOthers) {
    for (unsigned s = 0; s < shapes().size(); ++s) {
        SCOPED_TRACE(s);
        const Problem pb = makeProblem(shapes()[s], 400 + s);
        const auto R = kindRanges(pb);
        // The skew range precedes the rectangular one, so this rectangle lies above the diagonal
        // of hess. Neither offset is 0, so mixing up the two offsets would also touch entries that
        // must stay unchanged.
        checkOp(pb, cross(pb, pb.Bskew, pb.Brect), skewRectOp(pb.skew, pb.rect, R[1].lo, R[2].lo), R[1], R[2], false,
                false);
        checkOp(pb, cross(pb, pb.Bskew, pb.V), skewScalarOp(pb.skew, pb.scalar, R[1].lo, R[3].lo), R[1], R[3], false,
                false);
        checkOp(pb, cross(pb, pb.Brect, pb.V), rectScalarOp(pb.rect, pb.scalar, R[2].lo, R[3].lo), R[2], R[3], false,
                false);
    }
}

// With `store` each operation writes its whole region (0 where a block has no
// terms) and nothing outside it, over hess and grad filled with a pattern.
TEST(HessianConsistency, StoreWritesTheWholeRegion) {
    // Blocks without terms have zero derivatives, so their references are 0 and a skipped entry
    // would still show its pattern value. The scalar operation is left out here, as its storing
    // behaviour is checked in SkewRectScalarBlocks.
    for (unsigned s = 0; s < shapes().size(); ++s) {
        SCOPED_TRACE(s);
        const Problem pb = makeProblem(shapes()[s], 500 + s);
        const auto R = kindRanges(pb);
        checkOp(pb, cross(pb, pb.Bsym, pb.Bsym), symOp(pb.sym.n, pb.sym.P, pb.sym.M, pb.sym.T, 0, true), R[0], R[0],
                true, true);
        checkOp(pb, cross(pb, pb.Bskew, pb.Bskew), skewOp(pb.skew.k, pb.skew.T, R[1].lo, true), R[1], R[1], true, true);
        checkOp(pb, cross(pb, pb.Brect, pb.Brect), rectOp(pb.rect.dims, pb.rect.T, R[2].lo, true), R[2], R[2], true,
                true);
        checkOp(pb, cross(pb, pb.Bsym, pb.Bskew), symSkewOp(pb.sym, pb.skew, 0, R[1].lo, true), R[0], R[1], false,
                true);
        checkOp(pb, cross(pb, pb.Bsym, pb.Brect), symRectOp(pb.sym, pb.rect, 0, R[2].lo, true), R[0], R[2], false,
                true);
        checkOp(pb, cross(pb, pb.Bsym, pb.V), symScalarOp(pb.sym, pb.scalar, 0, R[3].lo, true), R[0], R[3], false,
                true);
        checkOp(pb, cross(pb, pb.Bskew, pb.Brect), skewRectOp(pb.skew, pb.rect, R[1].lo, R[2].lo, true), R[1], R[2],
                false, true);
        checkOp(pb, cross(pb, pb.Bskew, pb.V), skewScalarOp(pb.skew, pb.scalar, R[1].lo, R[3].lo, true), R[1], R[3],
                false, true);
        checkOp(pb, cross(pb, pb.Brect, pb.V), rectScalarOp(pb.rect, pb.scalar, R[2].lo, R[3].lo, true), R[2], R[3],
                false, true);
    }
}

}  // namespace
