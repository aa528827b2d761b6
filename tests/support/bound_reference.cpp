/*
 * Builds a 2n x 2n slack matrix densely from a packed vector, then differentiates its log
 * determinant one packed entry at a time. boundReference uses boundSlack for the value and again
 * for each derivative, so both follow one sign and index convention.
 */
#include "tests/support/bound_reference.h"

namespace oxtest {

Mat boundSlack(const BoundPlace& at, const std::vector<double>& x, const std::vector<double>& Bs,
               const std::vector<double>& Bk, int ldB, double sign) {
    const int n = at.n;
    Mat X(n, n), K(n, n), Q(2 * n, 2 * n);
    int p = at.offX;
    // The packed order is the lower triangle column by column: for n = 2, x from offX on holds
    // X(0,0), X(1,0), X(1,1).
    for (int col = 0; col < n; ++col)
        for (int r = col; r < n; ++r, ++p) X(r, col) = X(col, r) = x[p];
    p = at.offY;
    for (int col = 0; col < n; ++col)
        for (int r = col + 1; r < n; ++r, ++p) {
            K(col, r) = x[p];  // Qk[i, j] takes y(j, i)
            K(r, col) = -x[p];
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double bs = i <= j ? Bs[i + j * ldB] : Bs[j + i * ldB];
            const double bk = i < j ? Bk[i + j * ldB] : (i > j ? -Bk[j + i * ldB] : 0.0);
            const double qs = sign * (X(i, j) - bs), qk = sign * (K(i, j) - bk);
            Q(i, j) = Q(n + i, n + j) = qs;
            Q(i, n + j) = qk;
            // Since qk is skew, -qk at (i, j) equals qk at (j, i), which makes Q symmetric.
            Q(n + i, j) = -qk;
        }
    return Q;
}

BoundReference boundReference(const BoundPlace& at, const std::vector<double>& x, const std::vector<double>& Bs,
                              const std::vector<double>& Bk, int ldB, double sign) {
    BoundReference ref;
    ref.Q = boundSlack(at, x, Bs, Bk, ldB, sign);
    ref.Qinv = inverse(ref.Q);
    // The entries of grad and hess follow this order, X before Y; n = 3 gives 6 and then 3
    // positions.
    for (int i = 0; i < at.n * (at.n + 1) / 2; ++i) ref.pos.push_back(at.offX + i);
    for (int i = 0; i < at.n * (at.n - 1) / 2; ++i) ref.pos.push_back(at.offY + i);
    std::vector<Mat> dQ;
    const std::vector<double> zeroB(Bs.size(), 0.0);
    for (int p : ref.pos) {
        std::vector<double> e(x.size(), 0.0);
        e[p] = 1.0;
        dQ.push_back(boundSlack(at, e, zeroB, zeroB, ldB, sign));
    }
    LogDetDerivatives ld = logDetDerivatives(ref.Q, dQ);
    ref.grad = ld.grad;
    ref.hess = ld.hess;
    return ref;
}

}  // namespace oxtest
