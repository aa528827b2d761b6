// Cross derivative blocks: the rectangle of hess whose rows are the entries of
// the kind that comes first in the packed order and whose columns are those of
// the other kind. G has the first kind's factor rows as rows and the second
// kind's as columns. grad is not touched.
#include "core/hessian.h"
#include "core/pieces.h"

// Like its siblings below, pairs a walk over the row kind with one over the column kind and lets
// addHessian combine them with G. The walks must keep the order of G's dimensions and of off1 and
// off2: with off1 = 0, off2 = 3 and three symmetric entries, the block is rows 0 to 2 from column
// 3 on, wholly above the diagonal.
void hessianSymSkew(const double* GsymSkew, int ldG, double* hess, int N, int nSym, const int* symOrder,
                    const int* symPlus, const int* symMinus, const int* symPair, int nSkew, const int* skewOrder,
                    const int* skewPair, int off1, int off2, bool store) {
    // The false asks for the full rectangle; the diagonal operations pass true there, as they fill
    // only an upper triangle.
    pieces::addHessian(GsymSkew, ldG, hess, N, pieces::symWalk(nSym, symOrder, symPlus, symMinus, symPair, off1),
                       pieces::skewWalk(nSkew, skewOrder, skewPair, off2), false, store);
}

void hessianSymRect(const double* GsymRect, int ldG, double* hess, int N, int nSym, const int* symOrder,
                    const int* symPlus, const int* symMinus, const int* symPair, int nRect, const int* rectDims,
                    const int* rectPair, int off1, int off2, bool store) {
    // rectDims lists all row counts before all column counts, so {3, 4, 2, 5} with nRect = 2 means
    // blocks 3 x 2 and 4 x 5.
    pieces::addHessian(GsymRect, ldG, hess, N, pieces::symWalk(nSym, symOrder, symPlus, symMinus, symPair, off1),
                       pieces::rectWalk(nRect, rectDims, rectPair, off2), false, store);
}

void hessianSymScalar(const double* GsymScalar, int ldG, double* hess, int N, int nSym, const int* symOrder,
                      const int* symPlus, const int* symMinus, const int* symPair, int nScalar, const int* scalarPlus,
                      const int* scalarMinus, int off1, int off2, bool store) {
    // Unlike hessianScalar, which always stores, this adds unless store is set; with store, a
    // variable without columns gets zeros in its column of the block.
    pieces::addHessian(GsymScalar, ldG, hess, N, pieces::symWalk(nSym, symOrder, symPlus, symMinus, symPair, off1),
                       pieces::scalarWalk(nScalar, scalarPlus, scalarMinus, off2), false, store);
}

void hessianSkewRect(const double* GskewRect, int ldG, double* hess, int N, int nSkew, const int* skewOrder,
                     const int* skewPair, int nRect, const int* rectDims, const int* rectPair, int off1, int off2,
                     bool store) {
    // Each rectangular term brings p + q columns of G, so two terms of a 3 x 2 block take 10.
    pieces::addHessian(GskewRect, ldG, hess, N, pieces::skewWalk(nSkew, skewOrder, skewPair, off1),
                       pieces::rectWalk(nRect, rectDims, rectPair, off2), false, store);
}

void hessianSkewScalar(const double* GskewScalar, int ldG, double* hess, int N, int nSkew, const int* skewOrder,
                       const int* skewPair, int nScalar, const int* scalarPlus, const int* scalarMinus, int off1,
                       int off2, bool store) {
    // ldG must be at least the skew kind's row count, which is twice order times terms summed over
    // the blocks.
    pieces::addHessian(GskewScalar, ldG, hess, N, pieces::skewWalk(nSkew, skewOrder, skewPair, off1),
                       pieces::scalarWalk(nScalar, scalarPlus, scalarMinus, off2), false, store);
}

void hessianRectScalar(const double* GrectScalar, int ldG, double* hess, int N, int nRect, const int* rectDims,
                       const int* rectPair, int nScalar, const int* scalarPlus, const int* scalarMinus, int off1,
                       int off2, bool store) {
    // No grad argument here: the scalar and rectangular gradients come from the diagonal
    // operations alone, so a cross block can be left out without changing grad.
    pieces::addHessian(GrectScalar, ldG, hess, N, pieces::rectWalk(nRect, rectDims, rectPair, off1),
                       pieces::scalarWalk(nScalar, scalarPlus, scalarMinus, off2), false, store);
}
