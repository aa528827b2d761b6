// A as the upper triangle of A0, the block terms kind by kind and the mirror;
// then, when asked for, the derivatives.
#include "core/evaluate.h"

#include <cstdint>

#include "common/mirror.h"
#include "core/block_terms.h"
#include "core/derivatives.h"

// The block terms add to the upper triangle that A0 starts, so the mirror has to follow the last
// kind and precede the derivatives, which need A exactly symmetric. Each kind releases its W
// before the next one asks for its own.
CoreStatus evaluateCore(const CoreProblem& P, const Scratch& scratch, double* A, double* grad, double* hess) {
    const BlockLayout& L = P.L;
    const int d = P.d;
    const int64_t dd = d;
    // Entries of constTerm below its diagonal are not read; the mirror supplies that half of A.
    for (int64_t j = 0; j < dd; ++j)
        for (int64_t i = 0; i <= j; ++i) A[i + j * dd] = P.constTerm[i + j * dd];
    if (L.nSym > 0) {
        double* W = scratchDoubles(scratch, dd * L.maxSymOrder);
        symTerms(L, P.T, P.F, P.symValues, A, d, W);
        scratchRelease(scratch, W);
    }
    if (L.nSkew > 0) {
        double* W = scratchDoubles(scratch, dd * L.maxSkewOrder);
        skewTerms(L, P.T, P.F, P.skewValues, A, d, W);
        scratchRelease(scratch, W);
    }
    if (L.nRect > 0) {
        // rectPanel is the longest side among the blocks with terms, 5 for blocks 3 x 2 and 4 x 5,
        // and 0 when none has terms.
        double* W = scratchDoubles(scratch, dd * P.rectPanel);
        rectTerms(L, P.T, P.F, P.rectValues, A, d, W);
        scratchRelease(scratch, W);
    }
    if (L.nScalar > 0) {
        double* W = scratchDoubles(scratch, dd * P.F.rScalar);
        scalarTerms(L, P.T, P.F, P.scalarValues, A, d, W);
        scratchRelease(scratch, W);
    }
    mirrorUpper(A, dd);

    if (grad == nullptr) return coreOk;
    return coreDerivatives(L, P.T, P.F, A, d, P.crossBlocks, scratch, grad, hess, P.scalarRowsInPlace);
}
