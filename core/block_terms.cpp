// First-phase block terms: each kind adds its terms to the upper triangle of A
// (congruence terms write only i <= j; paired and scalar terms write both
// triangles, the caller's mirror overwrites the lower one). Factor bands are
// consecutive rows of a factor input, reached through a row cursor per input
// that runs through all blocks of the kind.
#include "core/block_terms.h"

#include <cstdint>

#include "common/lapack.h"

namespace {

// Column panel width of the scalar terms' products (upper triangle only).
constexpr int kScalarPanel = 128;

// A factor band: rows r0 .. r0+h-1 of an input with column stride ld.
struct Band {
    const double* base;  // &input[r0]
    int64_t ld;
    double at(int b, int c) const { return base[b + c * ld]; }
};

// W = X B (n x d, column stride n) for X symmetric n x n from its packed
// lower-triangle entries x.
void symTimes(const double* x, int n, Band B, int d, double* W) {
    for (int c = 0; c < d; ++c) {
        for (int a = 0; a < n; ++a) {
            double w = 0.0;
            for (int b = 0; b < n; ++b) {
                int hi = a > b ? a : b, lo = a > b ? b : a;
                w += x[symEntry(n, hi, lo)] * B.at(b, c);
            }
            W[a + static_cast<int64_t>(c) * n] = w;
        }
    }
}

// Congruence update A += s * L' X L on the upper triangle.
void congruence(double s, const double* x, int n, Band L, double* A, int d, double* W) {
    symTimes(x, n, L, d, W);
    for (int j = 0; j < d; ++j) {
        const double* wj = W + static_cast<int64_t>(j) * n;
        for (int i = 0; i <= j; ++i) {
            double& aij = A[i + static_cast<int64_t>(j) * d];
            if (s > 0)
                for (int a = 0; a < n; ++a) aij += L.at(a, i) * wj[a];
            else
                for (int a = 0; a < n; ++a) aij -= L.at(a, i) * wj[a];
        }
    }
}

// Adds M + M' to A with M = F' W, F h x d, W h x d (column stride h).
void addPairProduct(Band F, int h, const double* W, double sign, double* A, int d) {
    // i outer, j inner: A[i,j] receives M[i,j] before M[j,i].
    for (int i = 0; i < d; ++i) {
        for (int j = 0; j < d; ++j) {
            const double* wj = W + static_cast<int64_t>(j) * h;
            double m = 0.0;
            if (sign > 0)
                for (int a = 0; a < h; ++a) m += F.at(a, i) * wj[a];
            else
                for (int a = 0; a < h; ++a) m -= F.at(a, i) * wj[a];
            A[i + static_cast<int64_t>(j) * d] += m;
            A[j + static_cast<int64_t>(i) * d] += m;
        }
    }
}

}  // namespace

void symTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* symValues, double* A,
              int d, double* W) {
    int64_t plusRow = 0, minusRow = 0, pairRow = 0;
    const double* x = symValues;
    for (int i = 0; i < L.nSym; ++i) {
        int n = L.symOrder[i];
        for (int t = 0; t < T.symPlus[i]; ++t, plusRow += n)
            congruence(+1.0, x, n, Band{F.symPlusFactors + plusRow, F.symPlusRows}, A, d, W);
        for (int t = 0; t < T.symMinus[i]; ++t, minusRow += n)
            congruence(-1.0, x, n, Band{F.symMinusFactors + minusRow, F.symMinusRows}, A, d, W);
        for (int t = 0; t < T.symPair[i]; ++t, pairRow += n) {
            Band Fl{F.symPairLeft + pairRow, F.symPairRows}, G{F.symPairRight + pairRow, F.symPairRows};
            symTimes(x, n, G, d, W);
            addPairProduct(Fl, n, W, +1.0, A, d);
        }
        x += symLength(n);
    }
}

void skewTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* skewValues, double* A,
               int d, double* W) {
    int64_t row = 0;
    const double* e = skewValues;
    for (int i = 0; i < L.nSkew; ++i) {
        int k = L.skewOrder[i];
        for (int t = 0; t < T.skewPair[i]; ++t, row += k) {
            Band Fl{F.skewPairLeft + row, F.skewPairRows}, G{F.skewPairRight + row, F.skewPairRows};
            // W = Z' G: row a of W takes -e(a,b) G[b,.] for b < a and +e(b,a) G[b,.] for b > a.
            for (int c = 0; c < d; ++c)
                for (int a = 0; a < k; ++a) {
                    double acc = 0.0;
                    for (int b = 0; b < a; ++b) acc -= e[skewEntry(k, a, b)] * G.at(b, c);
                    for (int b = a + 1; b < k; ++b) acc += e[skewEntry(k, b, a)] * G.at(b, c);
                    W[a + static_cast<int64_t>(c) * k] = acc;
                }
            // M = -F' W = F' Z G
            addPairProduct(Fl, k, W, -1.0, A, d);
        }
        e += skewLength(k);
    }
}

void rectTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* rectValues, double* A,
               int d, double* W) {
    int64_t leftRow = 0, rightRow = 0;
    const double* R = rectValues;
    for (int i = 0; i < L.nRect; ++i) {
        int p = L.rectRows[i], q = L.rectCols[i];
        for (int t = 0; t < T.rectPair[i]; ++t, leftRow += p, rightRow += q) {
            Band Fl{F.rectPairLeft + leftRow, F.rectLeftRows}, G{F.rectPairRight + rightRow, F.rectRightRows};
            // W = R G (p x d)
            for (int c = 0; c < d; ++c)
                for (int a = 0; a < p; ++a) {
                    double w = 0.0;
                    for (int b = 0; b < q; ++b) w += R[a + static_cast<int64_t>(b) * p] * G.at(b, c);
                    W[a + static_cast<int64_t>(c) * p] = w;
                }
            addPairProduct(Fl, p, W, +1.0, A, d);
        }
        R += static_cast<int64_t>(p) * q;
    }
}

// A += sum over v of x_v (sum u u' - sum w w') as two rank-r products: with U
// and Wc the added and subtracted columns (inputs 16 and 17), the panel holds
// x_v u_t for every added column and then -x_v w_t for every subtracted one,
// and A += panel_plus U' + panel_minus Wc'. Only the upper triangle is formed,
// in column panels of kScalarPanel: columns j0 .. j0+w-1 take rows 0 .. j0+w-1
// (the diagonal panel's few entries below the diagonal are overwritten by the
// caller's mirror). Each entry is the same dgemm sum as with one product.
void scalarTerms(const BlockLayout& L, const TermCounts& T, const CoreFactors& F, const double* scalarValues, double* A,
                 int d, double* W) {
    const int P = T.scalarPlusTotal, M = T.scalarMinusTotal;
    if (d == 0 || P + M == 0) return;
    int64_t plusCol = 0, minusCol = P;
    for (int v = 0; v < L.nScalar; ++v) {
        const double x = scalarValues[v];
        for (int t = 0; t < T.scalarPlus[v]; ++t, ++plusCol) {
            const double* u = F.scalarPlusColumns + plusCol * F.scalarPlusLd;
            double* w = W + plusCol * d;
            for (int i = 0; i < d; ++i) w[i] = x * u[i];
        }
        for (int t = 0; t < T.scalarMinus[v]; ++t, ++minusCol) {
            const double* u = F.scalarMinusColumns + (minusCol - P) * F.scalarMinusLd;
            double* w = W + minusCol * d;
            for (int i = 0; i < d; ++i) w[i] = -x * u[i];
        }
    }
    const double one = 1.0;
    const int panel = kScalarPanel;
    for (int j0 = 0; j0 < d; j0 += panel) {
        const BlasInt w = d - j0 < panel ? d - j0 : panel, m = j0 + w, bd = d;
        double* C = A + static_cast<int64_t>(j0) * d;
        if (P > 0) {
            const BlasInt k = P, ldu = F.scalarPlusLd;
            dgemm_("N", "T", &m, &w, &k, &one, W, &bd, F.scalarPlusColumns + j0, &ldu, &one, C, &bd OX_LEN1 OX_LEN1);
        }
        if (M > 0) {
            const BlasInt k = M, ldw = F.scalarMinusLd;
            dgemm_("N", "T", &m, &w, &k, &one, W + static_cast<int64_t>(P) * d, &bd, F.scalarMinusColumns + j0, &ldw,
                   &one, C, &bd OX_LEN1 OX_LEN1);
        }
    }
}
