// The slack matrix of a bound problem; its barrier added onto copies of the
// caller's gradient and Hessian.
#include "barriers/bound_evaluate.h"

#include <cstring>

#include "common/mirror.h"

void boundSlack(const BoundProblem& P, double* Q) {
    fillSlack(P.x, P.offX, P.offY, P.n, P.Bsym, P.Bskew, P.ldB, P.side, Q);
}

void evaluateBound(const BoundProblem& P, const double* W, double* grad, double* hess) {
    if (P.M > 0) {
        std::memcpy(grad, P.grad, static_cast<size_t>(P.M) * sizeof(double));
        copyUpper(P.hess, P.M, hess);
    }
    gradientBound(W, P.n, P.offX, P.offY, P.side, grad);
    hessianBound(W, P.n, P.offX, P.offY, hess, P.M);
    mirrorUpper(hess, P.M);
}
