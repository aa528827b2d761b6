// Diagonal derivative blocks of the four kinds: each kind's entries of grad
// and the upper triangle of the square of hess whose rows and columns are both
// its entries.
#include <cstdint>

#include "core/hessian.h"
#include "core/pieces.h"

void hessianSym(const double* Gsym, int ldG, double* hess, int N, double* grad, int nSym, const int* symOrder,
                const int* symPlus, const int* symMinus, const int* symPair, int off, bool store) {
    const pieces::SymWalk s = pieces::symWalk(nSym, symOrder, symPlus, symMinus, symPair, off);
    pieces::addGradient(Gsym, ldG, grad, s);
    pieces::addHessian(Gsym, ldG, hess, N, s, s, true, store);
}

void hessianSkew(const double* Gskew, int ldG, double* hess, int N, double* grad, int nSkew, const int* skewOrder,
                 const int* skewPair, int off, bool store) {
    const pieces::SkewWalk s = pieces::skewWalk(nSkew, skewOrder, skewPair, off);
    pieces::addGradient(Gskew, ldG, grad, s);
    pieces::addHessian(Gskew, ldG, hess, N, s, s, true, store);
}

void hessianRect(const double* Grect, int ldG, double* hess, int N, double* grad, int nRect, const int* rectDims,
                 const int* rectPair, int off, bool store) {
    const pieces::RectWalk s = pieces::rectWalk(nRect, rectDims, rectPair, off);
    pieces::addGradient(Grect, ldG, grad, s);
    pieces::addHessian(Grect, ldG, hess, N, s, s, true, store);
}

// A scalar variable's derivative is the sum of u u' over its plus columns minus
// that over its minus columns, so hess[v,w] = sum over rows a of v and b of w of
// sign(a) sign(b) Gscalar[a,b]^2, with no factor 2. Stored, not added: a
// variable without columns gets 0 in its row and column.
bool scalarReadsUpper(int nScalar, const int* scalarPlus, const int* scalarMinus) {
    int E = 0, single = 0;
    for (int v = 0; v < nScalar; ++v) {
        E += scalarPlus[v];
        single += scalarPlus[v] + scalarMinus[v] == 1;
    }
    return single == nScalar && (E == 0 || E == nScalar);
}

void hessianScalar(const double* Gscalar, int ldG, double* hess, int N, double* grad, int nScalar,
                   const int* scalarPlus, const int* scalarMinus, int off) {
    // The whole Gram matrix is the panel of every variable: its plus rows'
    // columns 0 .. E-1, then its minus rows' columns E .. r-1.
    hessianScalarPanel(Gscalar, ldG, 0, nScalar, hess, N, grad, nScalar, scalarPlus, scalarMinus, off);
}

void hessianScalarPanel(const double* Gpanel, int ldG, int w0, int w1, double* hess, int N, double* grad, int nScalar,
                        const int* scalarPlus, const int* scalarMinus, int off) {
    const int64_t ld = ldG;
    int E = 0;
    for (int v = 0; v < nScalar; ++v) E += scalarPlus[v];
    // First plus and minus row of w0 and of w1; the panel's columns are the
    // plus rows aw0 .. aw1-1, then the minus rows bw0 .. bw1-1.
    int aw0 = 0, bw0 = E;
    for (int v = 0; v < w0; ++v) aw0 += scalarPlus[v], bw0 += scalarMinus[v];
    int aw1 = aw0;
    for (int v = w0; v < w1; ++v) aw1 += scalarPlus[v];
    const int64_t minusCol0 = static_cast<int64_t>(aw1 - aw0) - bw0;  // panel column of minus row b: b + minusCol0

    // Fast path: one column per variable, all added or all subtracted, so row v
    // of the Gram matrix belongs to variable v and hess[v,w] = G[v,w]^2 (v <= w:
    // the upper triangle of the Gram matrix alone is read).
    if (scalarReadsUpper(nScalar, scalarPlus, scalarMinus)) {
        const double sign = E == 0 ? 1.0 : -1.0;
        for (int w = w0; w < w1; ++w) {
            const double* gc = Gpanel + (w - w0) * ld;
            grad[off + w] += sign * gc[w];
            double* hcol = hess + static_cast<int64_t>(off + w) * N + off;
            for (int v = 0; v <= w; ++v) hcol[v] = gc[v] * gc[v];
        }
        return;
    }

    // Rows of variable v: plus rows a_v .. a_v+P_v-1, minus rows E+b_v .. E+b_v+M_v-1.
    for (int w = w0, aw = aw0, bw = bw0; w < w1; aw += scalarPlus[w], bw += scalarMinus[w], ++w) {
        const int Pw = scalarPlus[w], Mw = scalarMinus[w];
        double gsum = 0.0;
        for (int m = 0; m < Mw; ++m) gsum += Gpanel[bw + m + (bw + m + minusCol0) * ld];
        for (int p = 0; p < Pw; ++p) gsum -= Gpanel[aw + p + (aw + p - aw0) * ld];
        grad[off + w] += gsum;

        double* hcol = hess + static_cast<int64_t>(off + w) * N + off;
        for (int v = 0, av = 0, bv = E; v <= w; av += scalarPlus[v], bv += scalarMinus[v], ++v) {
            const int Pv = scalarPlus[v], Mv = scalarMinus[v];
            double h = 0.0;
            for (int q = 0; q < Pw + Mw; ++q) {
                const int64_t col = q < Pw ? aw + q - aw0 : bw + q - Pw + minusCol0;
                const double sw = q < Pw ? 1.0 : -1.0;
                const double* gc = Gpanel + col * ld;
                for (int p = 0; p < Pv; ++p) h += sw * gc[av + p] * gc[av + p];
                for (int m = 0; m < Mv; ++m) h -= sw * gc[bv + m] * gc[bv + m];
            }
            hcol[v] = h;
        }
    }
}
