// oxbox kernel: the barrier -log(x_i - lo_i) - log(up_i - x_i) of every scalar
// variable, added to its gradient entry and its diagonal Hessian entry.
#pragma once
#include <cstdint>

// x holds the nScalar scalar variables (x[i] is packed position u + i), lo and
// up their bounds. For each i: slack[2i] = a = x[i] - lo[i], slack[2i+1] = b =
// up[i] - x[i], recip holds 1/a and 1/b, grad[u+i] += 1/b - 1/a and
// hess[(u+i) + (u+i) M] += (1/a)^2 + (1/b)^2; *status becomes 1 when there is
// at least one variable and is left alone otherwise. Slacks at or beyond a
// bound give IEEE infinities and NaNs; nothing is tested.
void boxBarrier(const double* x, const double* lo, const double* up, int nScalar, int64_t u, double* grad, double* hess,
                int64_t M, double* slack, double* recip, double* status);
