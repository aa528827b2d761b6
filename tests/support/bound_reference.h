// Dense reference of oxfloor and oxceil: the slack Q of a matrix bound on the
// pair (X, Y), X a symmetric and Y a skew block of order n, and the derivatives
// of -log det Q over the packed entries of X and Y.
#pragma once
#include <vector>

#include "tests/support/dense.h"

namespace oxtest {

// Where X and Y sit in the packed vector, and the bound: Bsym (upper triangle
// read) and Bskew (strict upper triangle read), column stride ldB.
struct BoundPlace {
    int n = 0, offX = 0, offY = 0;
};

// Q (2n x 2n) = sign * ([Xs, Xk; -Xk, Xs] - the same of the bound), with Xs the
// symmetric X and Xk[i, j] = y(j, i) the skew part; sign +1 is oxfloor's
// slack (X, Y) - bound, sign -1 oxceil's bound - (X, Y).
Mat boundSlack(const BoundPlace& at, const std::vector<double>& x, const std::vector<double>& Bsym,
               const std::vector<double>& Bskew, int ldB, double sign);

struct BoundReference {
    Mat Q, Qinv;
    std::vector<int> pos;      // packed positions of the X and Y entries
    std::vector<double> grad;  // over pos: gradient ...
    Mat hess;                  // ... and full Hessian of -log det Q
};
// dQ_p is Q built from the unit vector e_p with a zero bound (Q is affine).
BoundReference boundReference(const BoundPlace& at, const std::vector<double>& x, const std::vector<double>& Bsym,
                              const std::vector<double>& Bskew, int ldB, double sign);

}  // namespace oxtest
