// Sizes of the outputs of a checked problem (sdpCheck has accepted it).
#include <cstdint>

#include "sdp/solver.h"

namespace {

// N from the layout vector: symmetric n(n+1)/2, skew n(n-1)/2, rectangular
// p q entries per block, one per scalar.
int64_t packedLength(const double* layout) {
    const int64_t nSym = static_cast<int64_t>(layout[0]), nSkew = static_cast<int64_t>(layout[1]);
    const int64_t nRect = static_cast<int64_t>(layout[2]), nScalar = static_cast<int64_t>(layout[3]);
    const double* size = layout + 4;
    int64_t N = nScalar;
    for (int64_t i = 0; i < nSym; ++i) {
        const int64_t n = static_cast<int64_t>(size[i]);
        N += n * (n + 1) / 2;
    }
    for (int64_t i = 0; i < nSkew; ++i) {
        const int64_t n = static_cast<int64_t>(size[nSym + i]);
        N += n * (n - 1) / 2;
    }
    const double* rows = size + nSym + nSkew;
    for (int64_t i = 0; i < nRect; ++i) N += static_cast<int64_t>(rows[i]) * static_cast<int64_t>(rows[nRect + i]);
    return N;
}

}  // namespace

void sdpOutputSizes(const SdpProblem& p, int* zOrder, SdpSizes* sizes) {
    sizes->N = packedLength(p.layout);
    int k = 0;
    for (int b = 0; b < p.nLmi; ++b) zOrder[k++] = p.lmi[b].d;
    for (int t = 0; t < p.nFloor; ++t) zOrder[k++] = 2 * p.floors[t].n;
    for (int t = 0; t < p.nCeil; ++t) zOrder[k++] = 2 * p.ceils[t].n;
    sizes->nZ = k;
    sizes->zOrder = zOrder;
    sizes->nl = p.G.rows;
    sizes->ne = p.E.rows;
    sizes->nScalar = static_cast<int64_t>(p.layout[3]);
}
