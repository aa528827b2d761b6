// A read SDPA file as the solver's problem: one LMI per block of positive
// size (constant term, scalar factor columns, At), the diagonal blocks as LP
// rows. The entries are visited per (block, matrix) through one sorted index.
#include "sdpa/to_problem.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/lapack.h"

namespace {

// Eigenvalues at or below this fraction of the largest |eigenvalue| of a
// block are dropped from its factor columns.
const double kEigenCutoff = 1e-14;

bool setError(SdpaError* e, const char* id, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
bool setError(SdpaError* e, const char* id, const char* fmt, ...) {
    std::snprintf(e->id, sizeof e->id, "%s", id);
    e->line = 0;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(e->text, sizeof e->text, fmt, ap);
    va_end(ap);
    std::snprintf(e->message, sizeof e->message, "%s", e->text);
    return false;
}

// A zeroed block of count elements of size bytes from the allocator; null
// when it is out of memory or the size does not fit a size_t.
void* zeroed(const SdpaAllocator& a, int64_t count, size_t size) {
    if (count < 0 || (count > 0 && static_cast<uint64_t>(count) > std::numeric_limits<size_t>::max() / size))
        return nullptr;
    const size_t bytes = (count > 0 ? static_cast<size_t>(count) : 1) * size;
    if (a.allocateZeroed) return a.allocateZeroed(bytes, a.context);
    if (!a.allocate) return std::calloc(bytes, 1);
    void* b = a.allocate(bytes, a.context);
    if (b) std::memset(b, 0, bytes);
    return b;
}

void release(const SdpaAllocator& a, void* b) {
    if (!b) return;
    if (a.release)
        a.release(b, a.context);
    else
        std::free(b);
}

// A zeroed block recorded in p->blocks so that releaseSdpaProblem frees it.
void* own(SdpaProblem* p, int64_t count, size_t size) {
    if (p->nBlocks == p->blockCapacity) {
        const int64_t cap = p->blockCapacity ? 2 * p->blockCapacity : 32;
        void** list = static_cast<void**>(zeroed(p->allocator, cap, sizeof(void*)));
        if (!list) return nullptr;
        if (p->nBlocks > 0) std::memcpy(list, p->blocks, static_cast<size_t>(p->nBlocks) * sizeof(void*));
        release(p->allocator, p->blocks);
        p->blocks = list;
        p->blockCapacity = cap;
    }
    void* b = zeroed(p->allocator, count, size);
    if (b) p->blocks[p->nBlocks++] = b;
    return b;
}

// Scratch of one call, freed before it returns.
struct Scratch {
    const SdpaAllocator* alloc = nullptr;
    void* blocks[16] = {nullptr};
    int n = 0;
};

void* scratch(Scratch* s, int64_t count, size_t size) {
    if (s->n == 16) return nullptr;
    void* b = zeroed(*s->alloc, count, size);
    if (b) s->blocks[s->n++] = b;
    return b;
}

void freeScratch(Scratch* s) {
    for (int i = 0; i < s->n; ++i) release(*s->alloc, s->blocks[i]);
    s->n = 0;
}

// Entries ordered by (block, matrix, col, row): the index into file.entries.
struct ByBlock {
    const SdpaEntry* e;
    bool operator()(int64_t a, int64_t b) const {
        const SdpaEntry &x = e[a], &y = e[b];
        if (x.block != y.block) return x.block < y.block;
        if (x.matrix != y.matrix) return x.matrix < y.matrix;
        if (x.col != y.col) return x.col < y.col;
        return x.row < y.row;
    }
};

struct RowValue {
    int64_t row;
    double value;
};

// The eigenpairs of the np x np matrix F of one variable's entries
// E[idx[a..b)] (row r at position -2 - mark[r]) through a cover of its
// pattern: a set S of s rows holding an end of every entry (each diagonal
// entry's row, then for every other entry not yet held the end with more
// entries). With R the other rows, F = B M B' where B = [E_S, E_R Q] has
// orthonormal columns, F(R, S) = Q R_G (a thin QR) and M = [F_SS, R_G';
// R_G, 0] of order 2s, so F's nonzero eigenpairs are M's (lambda, B v):
// O(np s^2) work in place of O(np^3). Used when 4 s <= np (a row with its
// column, the coefficient of a matrix entry in A'X + XA, has s = 1 or 2).
// Writes 2s eigenvalues (ascending) to w and their vectors (np rows) to Z
// (np x 2s at least); returns 2s, or -1 when there is no such cover, the
// memory is short or LAPACK fails (the caller then decomposes F itself).
int64_t coverEigen(const SdpaEntry* E, const int64_t* idx, int64_t a, int64_t b, const int64_t* mark, int64_t np,
                   const SdpaAllocator& alloc, double* w, double* Z) {
    int64_t* ints = static_cast<int64_t*>(zeroed(alloc, 3 * np, sizeof(int64_t)));
    if (!ints) return -1;
    int64_t *deg = ints, *inS = ints + np, *inR = ints + 2 * np;
    auto at = [&](int64_t r) { return -2 - mark[r]; };
    for (int64_t q = 0; q < np; ++q) inS[q] = -1;
    for (int64_t q = a; q < b; ++q) {
        const SdpaEntry& e = E[idx[q]];
        if (e.row != e.col) ++deg[at(e.row)], ++deg[at(e.col)];
    }
    int64_t s = 0;
    for (int64_t q = a; q < b; ++q) {
        const SdpaEntry& e = E[idx[q]];
        const int64_t i = at(e.row), j = at(e.col);
        if (i == j && inS[i] < 0) inS[i] = s++;
    }
    for (int64_t q = a; q < b && 4 * s <= np; ++q) {
        const SdpaEntry& e = E[idx[q]];
        const int64_t i = at(e.row), j = at(e.col);
        if (inS[i] >= 0 || inS[j] >= 0) continue;
        const int64_t pick = deg[i] >= deg[j] ? i : j;
        inS[pick] = s++;
    }
    if (s == 0 || 4 * s > np) {
        release(alloc, ints);
        return -1;
    }
    const int64_t nr = np - s, s2 = 2 * s;
    int64_t rr = 0;
    for (int64_t q = 0; q < np; ++q) inR[q] = inS[q] < 0 ? rr++ : -1;
    // Doubles: G (nr x s, then Q), tau, the QR's work, M, V (2s x 2s), the
    // eigenvalues, dsyevr's work, T = Q V(s:2s, :) (nr x 2s).
    const int64_t lqr = 64 * s + 1, lev = 26 * s2 + 1;
    const int64_t nd = nr * s + s + lqr + 2 * s2 * s2 + s2 + lev + nr * s2;
    double* D = static_cast<double*>(zeroed(alloc, nd, sizeof(double)));
    BlasInt* I = static_cast<BlasInt*>(zeroed(alloc, 10 * s2 + 1 + 2 * s2, sizeof(BlasInt)));
    if (!D || !I) {
        release(alloc, D);
        release(alloc, I);
        release(alloc, ints);
        return -1;
    }
    double *G = D, *tau = G + nr * s, *qwork = tau + s, *M = qwork + lqr, *V = M + s2 * s2, *ev = V + s2 * s2,
           *ework = ev + s2, *T = ework + lev;
    for (int64_t q = a; q < b; ++q) {
        const SdpaEntry& e = E[idx[q]];
        const int64_t i = at(e.row), j = at(e.col);
        if (inS[i] >= 0 && inS[j] >= 0) {
            M[inS[i] + inS[j] * s2] = e.value;
            M[inS[j] + inS[i] * s2] = e.value;
        } else if (inS[i] >= 0) {
            G[inR[j] + inS[i] * nr] = e.value;
        } else {
            G[inR[i] + inS[j] * nr] = e.value;
        }
    }
    const BlasInt m = static_cast<BlasInt>(nr), n = static_cast<BlasInt>(s), n2 = static_cast<BlasInt>(s2),
                  lw = static_cast<BlasInt>(lqr), le = static_cast<BlasInt>(lev),
                  li = static_cast<BlasInt>(10 * s2 + 1), zero = 0;
    BlasInt info = 0, found = 0;
    dgeqrf_(&m, &n, G, &m, tau, qwork, &lw, &info);
    bool good = info == 0;
    if (good) {
        for (int64_t j = 0; j < s; ++j)
            for (int64_t i = 0; i <= j; ++i) {
                M[s + i + j * s2] = G[i + j * nr];
                M[j + (s + i) * s2] = G[i + j * nr];
            }
        dorgqr_(&m, &n, &n, G, &m, tau, qwork, &lw, &info);
        good = info == 0;
    }
    if (good) {
        const double none = 0, abstol = 0;
        dsyevr_("V", "A", "U", &n2, M, &n2, &none, &none, &zero, &zero, &abstol, &found, ev, V, &n2, I + 10 * s2 + 1,
                ework, &le, I, &li, &info OX_LEN1 OX_LEN1 OX_LEN1);
        good = info == 0 && found == n2;
    }
    if (good) {
        const double one = 1, nothing = 0;
        dgemm_("N", "N", &m, &n2, &n, &one, G, &m, V + s, &n2, &nothing, T, &m OX_LEN1 OX_LEN1);
        for (int64_t q = 0; q < s2; ++q) {
            w[q] = ev[q];
            for (int64_t r = 0; r < np; ++r) Z[r + q * np] = inS[r] >= 0 ? V[inS[r] + q * s2] : T[inR[r] + q * nr];
        }
    }
    release(alloc, D);
    release(alloc, I);
    release(alloc, ints);
    return good ? s2 : -1;
}

// The LMI of one block of order d from its nonzero entries idx[0..n)
// (sorted by matrix, col, row). Columns of every variable go first into
// one sign-tagged scratch, then into the two arrays of their exact sizes.
// block is the block's number in the file (from 1), for messages.
bool buildLmi(const SdpaFile& f, const int64_t* idx, int64_t n, int d, int64_t block, SdpaProblem* p, SdpLmi* L,
              SdpaError* err) {
    const SdpaEntry* E = f.entries;
    const int64_t m = f.m;
    const int64_t dd = static_cast<int64_t>(d) * d;
    L->d = d;
    L->scalarPlusLd = d;
    L->scalarMinusLd = d;
    double* constTerm = static_cast<double*>(own(p, dd, sizeof(double)));
    double* counts = static_cast<double*>(own(p, 2 * m, sizeof(double)));
    SdpIndex* atStart = static_cast<SdpIndex*>(own(p, m + 1, sizeof(SdpIndex)));
    if (!constTerm)
        return setError(err, "outOfMemory",
                        "block %" PRId64 " of order %d does not fit in memory (its constant term alone takes %" PRId64
                        " bytes).",
                        block, d, 8 * dd);
    if (!counts || !atStart)
        return setError(err, "outOfMemory", "out of memory for a block of order %d (%" PRId64 " bytes)", d,
                        8 * dd + 16 * m);
    L->constTerm = constTerm;
    L->scalarCounts = counts;

    // Pass 1: per variable its range in idx, the bound on its columns
    // (exact count, or the pattern's size when that is smaller) and the
    // largest pattern, with a marker table of d entries.
    Scratch s;
    s.alloc = &p->allocator;
    int64_t* mark = static_cast<int64_t*>(scratch(&s, d, sizeof(int64_t)));
    int64_t* pat = static_cast<int64_t*>(scratch(&s, d, sizeof(int64_t)));
    if (!mark || !pat) {
        freeScratch(&s);
        return setError(err, "outOfMemory", "out of memory for a block of order %d", d);
    }
    for (int i = 0; i < d; ++i) mark[i] = -1;
    int64_t boundCols = 0, maxPat = 0, nnzAt = 0, maxColumn = 0;
    int64_t t = 0;
    while (t < n && E[idx[t]].matrix == 0) {
        const SdpaEntry& e = E[idx[t]];
        constTerm[e.row + e.col * d] = -e.value;
        constTerm[e.col + e.row * d] = -e.value;
        ++t;
    }
    const int64_t firstVar = t;
    for (int64_t a = firstVar; a < n;) {
        int64_t b = a, nd = 0, np = 0;
        while (b < n && E[idx[b]].matrix == E[idx[a]].matrix) {
            const SdpaEntry& e = E[idx[b]];
            if (e.row == e.col) ++nd;
            for (int64_t r : {e.row, e.col})
                if (mark[r] != a) mark[r] = a, ++np;
            ++b;
        }
        const int64_t nExact = nd + 2 * (b - a - nd);
        boundCols += (nExact > 1 && np < nExact) ? np : nExact;
        if (nExact > 1 && np < nExact) maxPat = std::max(maxPat, np);
        nnzAt += nExact;
        maxColumn = std::max(maxColumn, nExact);
        a = b;
    }

    SdpIndex* atRow = static_cast<SdpIndex*>(own(p, nnzAt, sizeof(SdpIndex)));
    double* atValue = static_cast<double*>(own(p, nnzAt, sizeof(double)));
    double* cols = static_cast<double*>(scratch(&s, boundCols * d, sizeof(double)));
    signed char* sign = static_cast<signed char*>(scratch(&s, boundCols, 1));
    RowValue* column = static_cast<RowValue*>(scratch(&s, maxColumn, sizeof(RowValue)));
    double* A = static_cast<double*>(scratch(&s, maxPat * maxPat, sizeof(double)));
    double* Z = static_cast<double*>(scratch(&s, maxPat * maxPat, sizeof(double)));
    double* w = static_cast<double*>(scratch(&s, maxPat, sizeof(double)));
    double* work = static_cast<double*>(scratch(&s, 26 * maxPat + 1, sizeof(double)));
    BlasInt* iwork = static_cast<BlasInt*>(scratch(&s, 10 * maxPat + 1, sizeof(BlasInt)));
    BlasInt* isuppz = static_cast<BlasInt*>(scratch(&s, 2 * maxPat + 2, sizeof(BlasInt)));
    if (!atRow || !atValue || !cols || !sign || !column || !A || !Z || !w || !work || !iwork || !isuppz) {
        freeScratch(&s);
        return setError(err, "outOfMemory",
                        "out of memory for the factor columns of a block of order %d (%" PRId64 " columns)", d,
                        boundCols);
    }

    // Pass 2: columns and At, variable by variable.
    for (int i = 0; i < d; ++i) mark[i] = -1;
    int64_t nCols = 0, nPlus = 0, nMinus = 0, nz = 0;
    int64_t a = firstVar;
    for (int64_t k = 1; k <= m; ++k) {
        atStart[k - 1] = nz;
        if (a >= n || E[idx[a]].matrix != k) continue;
        int64_t b = a, nd = 0, np = 0;
        while (b < n && E[idx[b]].matrix == k) {
            const SdpaEntry& e = E[idx[b]];
            if (e.row == e.col) ++nd;
            for (int64_t r : {e.row, e.col})
                if (mark[r] != a) mark[r] = a, pat[np++] = r;
            ++b;
        }
        const int64_t no = b - a - nd, nExact = nd + 2 * no;

        // At: both triangles of the block, rows increasing in the column.
        int64_t c = 0;
        for (int64_t q = a; q < b; ++q) {
            const SdpaEntry& e = E[idx[q]];
            column[c++] = RowValue{e.row + e.col * d, e.value};
            if (e.row != e.col) column[c++] = RowValue{e.col + e.row * d, e.value};
        }
        std::sort(column, column + c, [](const RowValue& x, const RowValue& y) { return x.row < y.row; });
        for (int64_t q = 0; q < c; ++q) atRow[nz + q] = column[q].row, atValue[nz + q] = column[q].value;
        nz += c;

        int64_t plusK = 0, minusK = 0;
        bool eigen = false;
        if (nExact > 1 && np < nExact) {
            // The pattern's rows and columns: position of row r in pat.
            std::sort(pat, pat + np);
            for (int64_t q = 0; q < np; ++q) mark[pat[q]] = -2 - q;
            int64_t nw = coverEigen(E, idx, a, b, mark, np, p->allocator, w, Z);
            if (nw < 0) {
                for (int64_t q = 0; q < np * np; ++q) A[q] = 0;
                for (int64_t q = a; q < b; ++q) {
                    const SdpaEntry& e = E[idx[q]];
                    const int64_t i = -2 - mark[e.row], j = -2 - mark[e.col];
                    A[i + j * np] = e.value;
                    A[j + i * np] = e.value;
                }
                const BlasInt N = static_cast<BlasInt>(np), lwork = static_cast<BlasInt>(26 * np + 1),
                              liwork = static_cast<BlasInt>(10 * np + 1), zero = 0;
                const double none = 0, abstol = 0;
                BlasInt found = 0, info = 0;
                dsyevr_("V", "A", "U", &N, A, &N, &none, &none, &zero, &zero, &abstol, &found, w, Z, &N, isuppz, work,
                        &lwork, iwork, &liwork, &info OX_LEN1 OX_LEN1 OX_LEN1);
                if (info == 0 && found == N) nw = np;
            }
            if (nw > 0) {
                double top = 0;
                for (int64_t q = 0; q < nw; ++q) top = std::max(top, std::fabs(w[q]));
                int64_t keep = 0;
                for (int64_t q = 0; q < nw; ++q) keep += std::fabs(w[q]) > kEigenCutoff * top;
                if (keep < nExact) {
                    eigen = true;
                    for (int64_t q = 0; q < nw; ++q) {
                        if (!(std::fabs(w[q]) > kEigenCutoff * top)) continue;
                        double* col = cols + nCols * d;
                        std::memset(col, 0, static_cast<size_t>(d) * sizeof(double));
                        const double sq = std::sqrt(std::fabs(w[q]));
                        for (int64_t r = 0; r < np; ++r) col[pat[r]] = sq * Z[r + q * np];
                        sign[nCols++] = w[q] > 0 ? 1 : -1;
                        (w[q] > 0 ? plusK : minusK)++;
                    }
                }
            }
            for (int64_t q = 0; q < np; ++q) mark[pat[q]] = a;
        }
        if (!eigen) {
            // Exact columns: added ones (positive diagonal entries, sums of
            // positive pairs, differences of negative pairs), then the
            // subtracted ones in the mirrored order.
            for (int pass = 0; pass < 2; ++pass) {
                const int want = pass == 0 ? 1 : -1;
                for (int kind = 0; kind < 3; ++kind) {
                    for (int64_t q = a; q < b; ++q) {
                        const SdpaEntry& e = E[idx[q]];
                        const bool diagonal = e.row == e.col;
                        const int vs = e.value > 0 ? 1 : -1;
                        double* col = cols + nCols * d;
                        if (kind == 0) {
                            if (!diagonal || vs != want) continue;
                            std::memset(col, 0, static_cast<size_t>(d) * sizeof(double));
                            col[e.row] = std::sqrt(std::fabs(e.value));
                        } else {
                            // kind 1 the positive pairs, kind 2 the negative
                            // ones: a positive pair adds its sum e_i + e_j
                            // and subtracts its difference, a negative pair
                            // the other way round.
                            if (diagonal) continue;
                            const bool sum = (kind == 1) == (pass == 0);
                            if ((vs == 1) != (kind == 1)) continue;
                            std::memset(col, 0, static_cast<size_t>(d) * sizeof(double));
                            const double h = std::sqrt(std::fabs(e.value) / 2);
                            col[e.row] = h;
                            col[e.col] = sum ? h : -h;
                        }
                        sign[nCols++] = static_cast<signed char>(want);
                        (want > 0 ? plusK : minusK)++;
                    }
                }
            }
        }
        counts[k - 1] = static_cast<double>(plusK);
        counts[m + k - 1] = static_cast<double>(minusK);
        nPlus += plusK;
        nMinus += minusK;
        a = b;
    }
    atStart[m] = nz;
    L->At = SdpSparse{dd, m, atStart, atRow, atValue};

    double* plus = static_cast<double*>(own(p, nPlus * d, sizeof(double)));
    double* minus = static_cast<double*>(own(p, nMinus * d, sizeof(double)));
    if (!plus || !minus) {
        freeScratch(&s);
        return setError(err, "outOfMemory", "out of memory for %" PRId64 " factor columns of order %d", nPlus + nMinus,
                        d);
    }
    int64_t ip = 0, im = 0;
    for (int64_t q = 0; q < nCols; ++q) {
        double* to = sign[q] > 0 ? plus + (ip++) * d : minus + (im++) * d;
        std::memcpy(to, cols + q * d, static_cast<size_t>(d) * sizeof(double));
    }
    L->scalarPlusColumns = plus;
    L->scalarMinusColumns = minus;
    L->scalarPlusCols = nPlus;
    L->scalarMinusCols = nMinus;
    freeScratch(&s);
    return true;
}

}  // namespace

bool sdpaToProblem(const SdpaFile& f, SdpaProblem* out, SdpaError* err, const SdpaAllocator* alloc) {
    *out = SdpaProblem();
    if (alloc) out->allocator = *alloc;
    const SdpaAllocator& A = out->allocator;
    err->id[0] = err->text[0] = err->message[0] = '\0';
    err->line = 0;
    SdpaProblem* p = out;
    const int64_t m = f.m;
    int nLmi = 0;
    int64_t nl = 0;
    for (int64_t b = 0; b < f.nBlocks; ++b) {
        const int64_t s = f.blockSizes[b];
        if (s > 0) {
            // d^2 entries of constTerm and At's rows must fit, and d an int.
            if (s > std::numeric_limits<int>::max() || nLmi == std::numeric_limits<int>::max()) {
                releaseSdpaProblem(p);
                return setError(err, "tooLarge",
                                "block %" PRId64 " of order %" PRId64 " is too large for the solver (its d^2 entries)",
                                b + 1, s);
            }
            ++nLmi;
        } else {
            nl += -s;
        }
    }
    // The solver's counts and orders are ints: m scalar variables, nl LP rows.
    if (m > std::numeric_limits<int>::max() || nl > std::numeric_limits<int>::max()) {
        const bool rows = nl > std::numeric_limits<int>::max();
        return setError(err, "tooLarge", "%s %" PRId64 " is too large for the solver (at most 2^31 - 1)",
                        rows ? "the diagonal blocks' order" : "m", rows ? nl : m);
    }
    p->layout[3] = static_cast<double>(m);
    p->c = static_cast<double*>(own(p, m, sizeof(double)));
    p->lmi = static_cast<SdpLmi*>(own(p, nLmi, sizeof(SdpLmi)));
    p->lmiBlock = static_cast<int64_t*>(own(p, nLmi, sizeof(int64_t)));
    p->h = static_cast<double*>(own(p, nl, sizeof(double)));
    p->gStart = static_cast<SdpIndex*>(own(p, m + 1, sizeof(SdpIndex)));
    int64_t* byBlock = static_cast<int64_t*>(zeroed(A, f.nEntries + 1, sizeof(int64_t)));
    int64_t* lpOffset = static_cast<int64_t*>(zeroed(A, f.nBlocks, sizeof(int64_t)));
    if (!p->c || !p->lmi || !p->lmiBlock || !p->h || !p->gStart || !byBlock || !lpOffset) {
        release(A, byBlock);
        release(A, lpOffset);
        releaseSdpaProblem(p);
        return setError(err, "outOfMemory", "out of memory for a problem of %" PRId64 " variables", m);
    }
    for (int64_t k = 0; k < m; ++k) p->c[k] = f.c[k];
    for (int i = 0; i < nLmi; ++i) p->lmi[i] = SdpLmi();

    // LP rows: the diagonal blocks one after the other; G by columns.
    int64_t off = 0, nnzG = 0;
    for (int64_t b = 0; b < f.nBlocks; ++b) {
        lpOffset[b] = off;
        if (f.blockSizes[b] < 0) off -= f.blockSizes[b];
    }
    for (int64_t q = 0; q < f.nEntries; ++q) {
        const SdpaEntry& e = f.entries[q];
        if (e.value != 0 && f.blockSizes[e.block] < 0 && e.matrix > 0) ++nnzG;
    }
    p->gRow = static_cast<SdpIndex*>(own(p, nnzG, sizeof(SdpIndex)));
    p->gValue = static_cast<double*>(own(p, nnzG, sizeof(double)));
    if (!p->gRow || !p->gValue) {
        release(A, byBlock);
        release(A, lpOffset);
        releaseSdpaProblem(p);
        return setError(err, "outOfMemory", "out of memory for %" PRId64 " LP entries", nnzG);
    }
    // Column k's count in gStart[k + 1], then their running sums. The
    // entries are sorted by matrix, then block and position, so G's rows
    // come in increasing order within each column as they are visited.
    for (int64_t q = 0; q < f.nEntries; ++q) {
        const SdpaEntry& e = f.entries[q];
        if (e.value == 0 || f.blockSizes[e.block] > 0) continue;
        if (e.matrix == 0)
            p->h[lpOffset[e.block] + e.row] = -e.value;
        else
            ++p->gStart[e.matrix];
    }
    for (int64_t k = 0; k < m; ++k) p->gStart[k + 1] += p->gStart[k];
    int64_t g = 0;
    for (int64_t q = 0; q < f.nEntries; ++q) {
        const SdpaEntry& e = f.entries[q];
        if (e.value == 0 || f.blockSizes[e.block] > 0 || e.matrix == 0) continue;
        p->gRow[g] = lpOffset[e.block] + e.row;
        p->gValue[g++] = e.value;
    }
    release(A, lpOffset);

    // LMI blocks: the nonzero entries of each, by matrix.
    int64_t nz = 0;
    for (int64_t q = 0; q < f.nEntries; ++q)
        if (f.entries[q].value != 0 && f.blockSizes[f.entries[q].block] > 0) byBlock[nz++] = q;
    std::sort(byBlock, byBlock + nz, ByBlock{f.entries});
    int lmi = 0;
    int64_t t = 0;
    for (int64_t b = 0; b < f.nBlocks; ++b) {
        if (f.blockSizes[b] < 0) continue;
        int64_t u = t;
        while (u < nz && f.entries[byBlock[u]].block == b) ++u;
        p->lmiBlock[lmi] = b;
        if (!buildLmi(f, byBlock + t, u - t, static_cast<int>(f.blockSizes[b]), b + 1, p, &p->lmi[lmi], err)) {
            release(A, byBlock);
            releaseSdpaProblem(p);
            return false;
        }
        ++lmi;
        t = u;
    }
    release(A, byBlock);

    SdpProblem& q = p->problem;
    q.layout = p->layout;
    q.layoutLength = 4;
    q.c = p->c;
    q.lmi = p->lmi;
    q.nLmi = nLmi;
    q.G = SdpSparse{nl, m, p->gStart, p->gRow, p->gValue};
    q.h = p->h;
    q.E = SdpSparse{0, m, nullptr, nullptr, nullptr};
    return true;
}

void releaseSdpaProblem(SdpaProblem* p) {
    for (int64_t i = 0; i < p->nBlocks; ++i) release(p->allocator, p->blocks[i]);
    release(p->allocator, p->blocks);
    *p = SdpaProblem();
}
