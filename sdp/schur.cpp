// The Schur matrix of the NT iterations: its assembly over the families,
// its factors, and its product from the families' own data (the
// refinement's), and the adjoint of a dual over the families.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"
#include "sdp/finish.h"
#include "sdp/nt.h"

ConeFamilyList defaultConeFamilies() {
    return ConeFamilyList{nt::kConeFamilies, static_cast<int>(sizeof nt::kConeFamilies / sizeof nt::kConeFamilies[0])};
}

namespace nt {

Dir newDir(const Ctx& C, bool correction) {
    const Work& w = *C.w;
    Dir d;
    d.dx = poolArray<double>(C.pool, w.N);
    d.dy = poolArray<double>(C.pool, w.ne);
    d.dtau = d.dkappa = 0;
    d.part = poolArray<void*>(C.pool, C.fam.count);
    for (int k = 0; k < C.fam.count; ++k) d.part[k] = C.fam.at[k]->newDir(C, correction);
    return d;
}

double frob2(const double* X, int64_t n) { return dot(X, X, n); }

void adjoint(const ConeFamilyList& fam, const Work& w, const Outcome& o, double* g, SdpPool* pool) {
    for (int64_t j = 0; j < w.N; ++j) g[j] = 0;
    for (const ConeFamily* f : fam) f->adjointAdd(w, o, g, pool);
}

void schurApply(const double* u, double* out, const void* context) {
    const ProductData& P = *static_cast<const ProductData*>(context);
    const Ctx& C = *P.C;
    for (int64_t j = 0; j < C.w->N; ++j) out[j] = 0;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->schurProduct(C, C.st[k], P.identity, u, out);
}

// M over the cone variables into the upper triangle of C.ls->M (not
// factored), for the families' scaling (identity: the identity scaling).
void assembleSchur(const Ctx& C, bool identity, int64_t* calls) {
    LinSys* ls = C.ls;
    std::memset(ls->M, 0, sizeof(double) * sq(ls->n));
    bool first = true;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->schur(C, C.st[k], identity, &first, calls);
}

// The Schur matrix factored into C.ls, its product for the refinement in
// *pd. False when it cannot be factored.
bool formSchur(const Ctx& C, bool identity, ProductData* pd, int64_t* calls) {
    LinSys* ls = C.ls;
    assembleSchur(C, identity, calls);
    pd->C = &C;
    pd->identity = identity;
    // The refinement's product from the families' own data, not the formed
    // M: it keeps the digits that M loses on ill-conditioned problems.
    ls->product.apply = schurApply;
    ls->product.context = pd;
    return factorLinSys(ls, C.pool);
}

}  // namespace nt
