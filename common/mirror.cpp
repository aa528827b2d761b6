/*
 * Fills the lower triangle in place, visiting only tiles on or above the diagonal.
 */
#include "common/mirror.h"

void mirrorUpper(double* H, int64_t n) {
    const int64_t tile = 256;
    for (int64_t jb = 0; jb < n; jb += tile) {
        const int64_t jEnd = jb + tile < n ? jb + tile : n;
        for (int64_t ib = 0; ib <= jb; ib += tile) {
            const int64_t iEnd = ib + tile < n ? ib + tile : n;
            for (int64_t j = jb; j < jEnd; ++j) {
                const double* col = H + j * n;
                // Cuts the rows off at the diagonal in diagonal tiles; elsewhere iEnd <= jb
                // already.
                const int64_t ie = iEnd < j ? iEnd : j;
                for (int64_t i = ib; i < ie; ++i) H[j + i * n] = col[i];
            }
        }
    }
}
