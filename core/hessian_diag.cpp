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
    const int64_t ld = ldG;
    int E = 0;
    for (int v = 0; v < nScalar; ++v) E += scalarPlus[v];

    // Fast path: one column per variable, all added or all subtracted, so row v
    // of Gscalar belongs to variable v and hess[v,w] = Gscalar[v,w]^2 (v <= w:
    // the upper triangle of Gscalar alone is read).
    if (scalarReadsUpper(nScalar, scalarPlus, scalarMinus)) {
        const double sign = E == 0 ? 1.0 : -1.0;
        for (int w = 0; w < nScalar; ++w) {
            const double* gc = Gscalar + w * ld;
            grad[off + w] += sign * gc[w];
            double* hcol = hess + static_cast<int64_t>(off + w) * N + off;
            for (int v = 0; v <= w; ++v) hcol[v] = gc[v] * gc[v];
        }
        return;
    }

    // Rows of variable v: plus rows a_v .. a_v+P_v-1, minus rows E+b_v .. E+b_v+M_v-1.
    for (int w = 0, aw = 0, bw = E; w < nScalar; aw += scalarPlus[w], bw += scalarMinus[w], ++w) {
        const int Pw = scalarPlus[w], Mw = scalarMinus[w];
        double gsum = 0.0;
        for (int m = 0; m < Mw; ++m) gsum += Gscalar[bw + m + (bw + m) * ld];
        for (int p = 0; p < Pw; ++p) gsum -= Gscalar[aw + p + (aw + p) * ld];
        grad[off + w] += gsum;

        double* hcol = hess + static_cast<int64_t>(off + w) * N + off;
        for (int v = 0, av = 0, bv = E; v <= w; av += scalarPlus[v], bv += scalarMinus[v], ++v) {
            const int Pv = scalarPlus[v], Mv = scalarMinus[v];
            double h = 0.0;
            for (int q = 0; q < Pw + Mw; ++q) {
                const int col = q < Pw ? aw + q : bw + q - Pw;
                const double sw = q < Pw ? 1.0 : -1.0;
                const double* gc = Gscalar + col * ld;
                for (int p = 0; p < Pv; ++p) h += sw * gc[av + p] * gc[av + p];
                for (int m = 0; m < Mv; ++m) h -= sw * gc[bv + m] * gc[bv + m];
            }
            hcol[v] = h;
        }
    }
}
