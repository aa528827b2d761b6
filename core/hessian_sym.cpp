// Symmetric-block derivatives: the symmetric entries of grad and the square of
// hess whose rows and columns are both symmetric entries (upper triangle).
#include "core/hessian.h"
#include "core/pieces.h"

void hessianSym(const double* Gsym, int ldG, double* hess, int N, double* grad, int nSym,
                const int* symOrder, const int* symPlus, const int* symMinus, const int* symPair, int off) {
    const pieces::SymWalk s = pieces::symWalk(nSym, symOrder, symPlus, symMinus, symPair, off);
    pieces::addGradient(Gsym, ldG, grad, s);
    pieces::addHessian(Gsym, ldG, hess, N, s, s, true);
}
