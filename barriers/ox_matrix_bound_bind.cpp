/*
 * Turns the raw inputs into counts, offsets and pointers that the slack and derivative kernels can
 * index without further tests. The layout is read first, because it bounds the two block numbers;
 * these give the common order n, against which the bound matrices are then measured. The order M
 * comes from hess itself, so both block ends are compared with it separately. *P is filled only
 * after the last check has passed.
 */
#include "barriers/ox_matrix_bound_bind.h"

#include "common/layout.h"
#include "gateway/checks.h"
#include "gateway/errors.h"
#include "gateway/inputs.h"

void bindBound(const mxArray* const prhs[], BoundSide side, BoundProblem* P) {
    const bool lower = side == lowerBound;
    const char* mod = lower ? "oxfloor" : "oxceil";
    const char* names[8] = {
        "layout", "x", "symIndex", "skewIndex", lower ? "Lsym" : "Usym", lower ? "Lskew" : "Uskew", "grad", "hess"};

    // Every input is read through its view from here on (gateway/inputs.h).
    InputView in[8];
    viewInputs(8, prhs, in);
    for (int k = 0; k < 8; ++k) requireRealDouble(in[k], mod, k, names[k]);

    BlockLayout layout;
    readLayout(in[0], mod, &layout);

    if (in[2].numel < 1)
        failInput(mod, errBadSize, "input 2 (symIndex) is empty; entry 0 must number the symmetric block.");
    if (in[3].numel < 1)
        failInput(mod, errBadSize, "input 3 (skewIndex) is empty; entry 0 must number the skew block.");
    // Only entry 0 is used, hence the emptiness tests above. Block numbers count from 1, so the
    // lookups below subtract 1.
    const int symIndex = requireCount(realData(in[2])[0], 1, layout.nSym, mod, 2, names[2], "entry 0");
    const int skewIndex = requireCount(realData(in[3])[0], 1, layout.nSkew, mod, 3, names[3], "entry 0");

    const int n = truncateCount(layout.sizes[symIndex - 1]);
    // The sizes list the symmetric blocks first, then the skew ones: with nSym = 2, skewIndex 1
    // reads sizes[2].
    const int m = truncateCount(layout.sizes[layout.nSym + skewIndex - 1]);
    if (n != m) {
        // Everything after this point presumes blocks of one order. oxceil
        // prints this line before the error on purpose: callers look for it.
        if (!lower) mexPrintf("%s", kDimensionsConsoleLine);
        char id[32];
        errorId(id, sizeof id, mod, errDimensions);
        // This does not return, so from here on n stands for both orders.
        mexErrMsgIdAndTxt(id, "%s", kDimensionsText);
    }

    const int64_t L = in[4].rows;
    if (L < n)
        failInput(mod, errBadSize, "input 4 (%s) has %lld rows; the block order needs at least %d.", names[4],
                  static_cast<long long>(L), n);
    if (in[4].cols < n)
        failInput(mod, errBadSize, "input 4 (%s) has %lld columns; the block order needs at least %d.", names[4],
                  static_cast<long long>(in[4].cols), n);
    // Both bound matrices are indexed with the single stride ldB = L, so the row counts must be
    // equal, not merely at least n; otherwise every column after the first would be read from the
    // wrong place.
    if (in[5].rows != L)
        failInput(mod, errBadSize, "input 5 (%s) has %lld rows; it is read with the row count of input 4 (%s), %lld.",
                  names[5], static_cast<long long>(in[5].rows), names[4], static_cast<long long>(L));
    if (in[5].cols < n)
        failInput(mod, errBadSize, "input 5 (%s) has %lld columns; the block order needs at least %d.", names[5],
                  static_cast<long long>(in[5].cols), n);

    requireMinNumel(in[1], layout.N, mod, 1, names[1], "the layout's packed variables (N)");

    const int64_t M = in[7].rows;
    if (in[7].cols != M)
        failInput(mod, errBadSize, "input 7 (%s) is %lld x %lld; it must be square.", names[7],
                  static_cast<long long>(M), static_cast<long long>(in[7].cols));
    requireMinNumel(in[6], M, mod, 6, names[6], "the M rows of input 7 (hess)");

    const int64_t offX = symBlockStart(layout, symIndex - 1);
    const int64_t offY = skewBlockStart(layout, skewIndex - 1);
    // Ends are exclusive, so an end equal to M still fits. For n = 3 the symmetric block takes 6
    // positions and the skew block 3. Widening n before the product avoids int overflow for large
    // orders.
    const int64_t endX = offX + static_cast<int64_t>(n) * (n + 1) / 2;
    const int64_t endY = offY + static_cast<int64_t>(n) * (n - 1) / 2;
    if (endX > M)
        failInput(mod, errBadSize, "input 7 (%s) has %lld rows; symmetric block %d ends at position %lld.", names[7],
                  static_cast<long long>(M), symIndex, static_cast<long long>(endX));
    if (endY > M)
        failInput(mod, errBadSize, "input 7 (%s) has %lld rows; skew block %d ends at position %lld.", names[7],
                  static_cast<long long>(M), skewIndex, static_cast<long long>(endY));

    P->side = side;
    P->n = n;
    P->offX = offX;
    P->offY = offY;
    P->M = M;
    P->x = realData(in[1]);
    P->Bsym = realData(in[4]);
    P->Bskew = realData(in[5]);
    P->ldB = L;
    P->grad = realData(in[6]);
    P->hess = realData(in[7]);
}
