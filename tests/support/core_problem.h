// oxcore problems for the tests, the benchmark and the fuzz planner: the block
// terms of a problem, its 23 module inputs (one builder, with every accepted
// variation of their shapes), and the dense reference of A, grad and hess.
//
// A(x) = A0 + sum over symmetric blocks X of
//          sum L' X L - sum K' X K + sum (F' X G + G' X F)
//        + sum over skew blocks Z of sum (F' Z G + G' Z F)
//        + sum over rectangular blocks R of sum (F' R G + G' R F)
//        + sum over scalar variables s of s (sum u u' - sum w w'),
// with X, Z, R and s unpacked from x (columns of the upper triangle of X, of
// the strict lower triangle of Z, of R; the scalars last).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "tests/support/dense.h"

namespace oxtest {

// Sizes and term counts of a problem.
struct CoreShape {
    int d = 0;
    std::vector<std::array<int, 4>> sym;     // order n, added, subtracted, paired terms
    std::vector<std::array<int, 2>> skew;    // order k, paired terms
    std::vector<std::array<int, 3>> rect;    // p, q, paired terms
    std::vector<std::array<int, 2>> scalar;  // added, subtracted columns
};

struct Pair {
    Mat F, G;
};
struct SymBlock {
    int n = 0;
    std::vector<Mat> L, K;  // n x d each
    std::vector<Pair> P;    // n x d each
};
struct SkewBlock {
    int k = 0;
    std::vector<Pair> P;  // k x d each
};
struct RectBlock {
    int p = 0, q = 0;
    std::vector<Pair> P;  // F p x d, G q x d
};
struct ScalarVar {
    std::vector<std::vector<double>> u, w;  // d entries each
};

struct CoreProblem {
    int d = 0;
    std::vector<SymBlock> sym;
    std::vector<SkewBlock> skew;
    std::vector<RectBlock> rect;
    std::vector<ScalarVar> scalar;
    int NS = 0, NK = 0, NR = 0, N = 0;  // set by countEntries
    std::vector<double> x;              // packed point, N entries
    Mat A0;                             // d x d; only its upper triangle is part of A
};

// Sets NS, NK, NR and N from the blocks.
void countEntries(CoreProblem* pb);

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

// Factors and columns uniform in [-1, 1), drawn block by block and term by
// term (F before G), then x; A0 = 0.
CoreProblem randomProblem(const CoreShape& shape, Rng& rng);

// A0 = alpha D + a small symmetric part (drawn from rng), D = I (definite) or
// a diagonal of alternating signs (indefinite), with alpha so large against
// the block terms at x that every eigenvalue of A is at least alpha/2 away
// from 0 and at most 3 alpha/2 in size (Weyl): A is well conditioned. Below
// the diagonal A0 holds numbers near 100 that are not part of A.
void wellConditionedA0(CoreProblem* pb, Rng& rng, bool indefinite);

// Sum of the block terms at the packed point x (A without A0), dense d x d.
Mat blockTerms(const CoreProblem& pb, const std::vector<double>& x);

// A, and the derivatives of -log det A from dA/dx_t = A(e_t) - A(0).
struct CoreReference {
    Mat A;
    std::vector<double> grad;
    Mat hess;
    std::vector<int> kind;  // kind of every packed entry: 0 sym, 1 skew, 2 rect, 3 scalar
};
CoreReference coreReference(const CoreProblem& pb);

// ---------------------------------------------------------------- inputs

// One input before it is made: shape and column-major values.
struct Input {
    size_t m = 0, n = 0;
    std::vector<double> v;
};

// Shapes the gateway accepts besides the plain ones.
struct CoreForm {
    bool layoutAsRow = true;          // else a column
    std::vector<double> layoutTail;   // entries past the layout's length
    bool countsAsRows = false;        // count tables as one row with a NaN past the counts
    bool emptyAsZeroByZero = false;   // empty count tables, scalar columns, 19 and 20 are 0 x 0
    size_t emptyFactorRows = 0;       // a factor input without rows is this x 0 (0: 0 x d)
    int columnStrideExtra = 0;        // rows of inputs 16 and 17 past d ...
    std::function<double()> unread;   // ... filled by this, column by column (default 1e3)
    bool valuesAsRows = false;        // inputs 6, 10, 14 and 18 as rows
    std::vector<double> controlTail;  // entries past the two control values
};

// The 23 inputs of oxcore for a problem and control = (control0, control1).
std::vector<Input> coreInputs(const CoreProblem& pb, double control0, double control1, const CoreForm& form = {});

}  // namespace oxtest
