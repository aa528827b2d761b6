// LP rows and the scalar bounds as rows: G' diag(w) G and its products.
#include "sdp/cone.h"
#include "sdp/dense.h"

// Adds the rows' part of the Schur matrix, G' diag(w) G, or applies that product to a vector
// without forming it. lpSchur regroups G by rows and adds one outer product per row to M's upper
// triangle, while lpProductAdd works from the columns and ignores pos.
void lpSchur(const Csc& G, const double* w, double* M, int64_t ldM, const int64_t* pos, SdpPool* pool) {
    if (G.rows == 0) return;
    void* mark = poolMark(*pool);
    // Rows of G (compressed rows from the columns), then w_r g_r g_r' per row.
    int64_t* rs = poolArray<int64_t>(pool, G.rows + 1);
    const int64_t nnz = G.start[G.cols];
    int64_t* col = poolArray<int64_t>(pool, nnz);
    double* val = poolArray<double>(pool, nnz);
    // Counting one slot ahead makes the running sum give row starts: rows with 2, 0 and 1 entries
    // give rs = 0, 2, 2, 3.
    for (int64_t k = 0; k < nnz; ++k) rs[G.index[k] + 1]++;
    for (int64_t r = 0; r < G.rows; ++r) rs[r + 1] += rs[r];
    int64_t* fill = poolArray<int64_t>(pool, G.rows);
    for (int64_t r = 0; r < G.rows; ++r) fill[r] = rs[r];
    for (int64_t j = 0; j < G.cols; ++j)
        for (int64_t k = G.start[j]; k < G.start[j + 1]; ++k) {
            const int64_t r = G.index[k];
            col[fill[r]] = j, val[fill[r]] = G.value[k], ++fill[r];
        }
    for (int64_t r = 0; r < G.rows; ++r)
        for (int64_t a = rs[r]; a < rs[r + 1]; ++a) {
            const int64_t pa = pos[col[a]];
            if (pa < 0) continue;
            for (int64_t b = rs[r]; b < rs[r + 1]; ++b) {
                const int64_t pb = pos[col[b]];
                // The triangle is chosen by position in M, not by column number, so each pair
                // lands once in the upper part.
                if (pb < pa) continue;
                M[pa + pb * ldM] += w[r] * val[a] * val[b];
            }
        }
    poolReleaseTo(pool, mark);
}

void lpProductAdd(const Csc& G, const double* w, const double* u, double* out, SdpPool* pool) {
    if (G.rows == 0) return;
    void* mark = poolMark(*pool);
    double* t = poolArray<double>(pool, G.rows);
    cscTimes(G, u, t);
    // A null w stands for unit weights.
    if (w != nullptr)
        for (int64_t r = 0; r < G.rows; ++r) t[r] *= w[r];
    for (int64_t j = 0; j < G.cols; ++j) {
        double s = 0;
        for (int64_t k = G.start[j]; k < G.start[j + 1]; ++k) s += G.value[k] * t[G.index[k]];
        out[j] += s;
    }
    poolReleaseTo(pool, mark);
}
