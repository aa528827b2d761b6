/*
 * Plain dense loops over column-major matrices that yield reference values and measure errors
 * against them. logDetDerivatives inverts A once through inverse, forms one product per variable
 * with mul, and reads gradient and Hessian off those products as traces. Operand shapes must
 * already agree.
 */
#include "tests/support/dense.h"

#include <cmath>
#include <utility>

namespace oxtest {

Mat mul(const Mat& a, const Mat& b) {
    Mat c(a.m, b.n);
    // Accumulates into c, which the Mat constructor zeroed; the innermost loop runs down a column.
    for (int j = 0; j < b.n; ++j)
        for (int k = 0; k < a.n; ++k)
            for (int i = 0; i < a.m; ++i) c(i, j) += a(i, k) * b(k, j);
    return c;
}

Mat transpose(const Mat& a) {
    Mat t(a.n, a.m);
    for (int j = 0; j < a.n; ++j)
        for (int i = 0; i < a.m; ++i) t(j, i) = a(i, j);
    return t;
}

void addScaled(Mat& a, const Mat& b, double s) {
    for (size_t i = 0; i < a.v.size(); ++i) a.v[i] += s * b.v[i];
}

double frobenius(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

double relError(const std::vector<double>& got, const std::vector<double>& want) {
    // Infinity exceeds every finite tolerance, so a length mismatch cannot pass as a small error.
    if (got.size() != want.size()) return INFINITY;
    std::vector<double> diff(got.size());
    for (size_t i = 0; i < got.size(); ++i) diff[i] = got[i] - want[i];
    const double w = frobenius(want);
    // With a zero reference the absolute norm is returned, avoiding 0/0: got {3, 4} against {0, 0}
    // gives 5.
    return w == 0.0 ? frobenius(diff) : frobenius(diff) / w;
}

Mat upperSymmetric(const Mat& a) {
    Mat s = a;
    for (int j = 0; j < a.n; ++j)
        for (int i = j + 1; i < a.m; ++i) s(i, j) = a(j, i);
    return s;
}

Mat inverse(Mat a) {
    const int n = a.m;
    Mat inv(n, n);
    for (int i = 0; i < n; ++i) inv(i, i) = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        // The row swap also handles a zero on the diagonal, as in [0 1; 1 0].
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(a(i, c)) > std::fabs(a(p, c))) p = i;
        for (int j = 0; j < n; ++j) {
            std::swap(a(c, j), a(p, j));
            std::swap(inv(c, j), inv(p, j));
        }
        // Copied first, because a(c, c) becomes 1 at j = c while later columns still need the old
        // pivot.
        const double piv = a(c, c);
        for (int j = 0; j < n; ++j) {
            a(c, j) /= piv;
            inv(c, j) /= piv;
        }
        for (int i = 0; i < n; ++i) {
            if (i == c) continue;
            const double f = a(i, c);
            if (f == 0.0) continue;
            for (int j = 0; j < n; ++j) {
                a(i, j) -= f * a(c, j);
                inv(i, j) -= f * inv(c, j);
            }
        }
    }
    return inv;
}

LogDetDerivatives logDetDerivatives(const Mat& A, const std::vector<Mat>& dA) {
    const int N = static_cast<int>(dA.size()), d = A.m;
    const Mat Ainv = inverse(A);
    std::vector<Mat> P(dA.size());  // A^-1 dA_t
    for (int t = 0; t < N; ++t) P[t] = mul(Ainv, dA[t]);
    LogDetDerivatives r;
    r.grad.assign(static_cast<size_t>(N), 0.0);
    r.hess = Mat(N, N);
    for (int t = 0; t < N; ++t) {
        double tr = 0;
        for (int i = 0; i < d; ++i) tr += P[t](i, i);
        r.grad[t] = -tr;
        for (int s = 0; s < N; ++s) {
            // The trace of P[s] P[t] needs no full product. For d = 1, A = 2, dA = 1: P = 0.5,
            // grad = -0.5, hess = 0.25.
            double h = 0;
            for (int j = 0; j < d; ++j)
                for (int i = 0; i < d; ++i) h += P[s](i, j) * P[t](j, i);
            r.hess(s, t) = h;
        }
    }
    return r;
}

}  // namespace oxtest
