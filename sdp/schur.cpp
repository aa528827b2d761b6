// The Schur matrix of the NT iterations: its assembly over the blocks and
// rows, its factors, and its product from the blocks' own data (the
// refinement's), and the adjoint sum_b A_b'(Z_b) + G'z.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/nt.h"

namespace nt {

Dir newDir(const Work& w, SdpPool* pool) {
    Dir d;
    d.dx = poolArray<double>(pool, w.N);
    d.dy = poolArray<double>(pool, w.ne);
    d.ds = poolArray<double>(pool, w.nl);
    d.dz = poolArray<double>(pool, w.nl);
    d.dtau = d.dkappa = 0;
    d.dS = poolArray<double*>(pool, w.nb);
    d.dZ = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) {
        d.dS[b] = poolArray<double>(pool, sq(w.blk[b].d));
        d.dZ[b] = poolArray<double>(pool, sq(w.blk[b].d));
    }
    return d;
}

double** blockArrays(const Work& w, SdpPool* pool) {
    double** a = poolArray<double*>(pool, w.nb);
    for (int b = 0; b < w.nb; ++b) a[b] = poolArray<double>(pool, sq(w.blk[b].d));
    return a;
}

double frob2(const double* X, int64_t n) { return dot(X, X, n); }
// g = sum_b A_b'(Z_b) + G' z.
void adjoint(const Work& w, double* const* Z, const double* z, double* g, SdpPool* pool) {
    for (int64_t j = 0; j < w.N; ++j) g[j] = 0;
    for (const ConeFamily* f : kConeFamilies) f->adjointAdd(w, Z, z, g, pool);
}

// Blocks from this order up form V^-1 once for the refinement's products.
constexpr int formedInverseOrder = 50;

void schurApply(const double* u, double* out, const void* context) {
    const ProductData& P = *static_cast<const ProductData*>(context);
    const Work& w = *P.w;
    for (int64_t j = 0; j < w.N; ++j) out[j] = 0;
    for (const ConeFamily* f : kConeFamilies) f->schurProduct(P, u, out);
}

// The Schur matrix of the scaling sc (null: identity) with LP weights wl
// (null: 1), factored into ls. False when it cannot be factored.
// M over the cone variables into the upper triangle of ls->M (not factored).
void assembleSchur(Ctx* C, const Scaling* sc, const double* wl, int64_t* calls) {
    LinSys* ls = C->ls;
    const int64_t n = ls->n;
    std::memset(ls->M, 0, sizeof(double) * sq(n));
    bool first = true;
    for (const ConeFamily* f : kConeFamilies) f->schur(C, sc, wl, &first, calls);
}

bool formSchur(Ctx* C, const Scaling* sc, const double* wl, ProductData* pd, int64_t* calls) {
    const Work& w = *C->w;
    LinSys* ls = C->ls;
    assembleSchur(C, sc, wl, calls);
    pd->w = &w;
    pd->sc = sc;
    pd->wl = wl;
    pd->pool = C->pool;
    // Blocks of order formedInverseOrder and more take the product by V^-1
    // itself: two products a block instead of four.
    pd->vi = nullptr;
    if (sc != nullptr) {
        pd->vi = poolArray<double*>(C->pool, w.nb);
        for (int b = 0; b < w.nb; ++b) {
            pd->vi[b] = nullptr;
            if (w.blk[b].d < formedInverseOrder) continue;
            pd->vi[b] = poolArray<double>(C->pool, sq(w.blk[b].d));
            gramT(sc[b].Ri, w.blk[b].d, pd->vi[b]);
        }
    }
    // The refinement's product from the blocks' own data, not the formed M:
    // it keeps the digits that M loses on ill-conditioned problems.
    ls->product.apply = schurApply;
    ls->product.context = pd;
    return factorLinSys(ls, C->pool);
}

}  // namespace nt
