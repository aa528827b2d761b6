// Thin calls of LAPACK/BLAS with 64-bit sizes.
#include "sdp/dense.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
// BLAS and LAPACK take their sizes by address, so the wrappers below store the converted value in
// a local first.
BlasInt bi(int64_t v) { return static_cast<BlasInt>(v); }
}  // namespace

// C = alpha op(A) op(B) + beta C, with matrices stored by columns. C must not overlap A or B.
void gemm(char ta, char tb, int64_t m, int64_t n, int64_t k, double alpha, const double* A, int64_t lda,
          const double* B, int64_t ldb, double beta, double* C, int64_t ldc) {
    if (m == 0 || n == 0) return;
    if (k == 0) {
        // An empty product still has to scale C. For beta = 0 zeros are stored rather than
        // multiplied in, because 0 times a NaN in uninitialised memory would stay NaN.
        for (int64_t j = 0; j < n; ++j)
            for (int64_t i = 0; i < m; ++i) C[i + j * ldc] = beta == 0 ? 0.0 : beta * C[i + j * ldc];
        return;
    }
    const BlasInt M = bi(m), Nn = bi(n), K = bi(k), la = bi(lda > 0 ? lda : 1), lb = bi(ldb > 0 ? ldb : 1),
                  lc = bi(ldc);
    const char a[2] = {ta, 0}, b[2] = {tb, 0};
    dgemm_(a, b, &M, &Nn, &K, &alpha, A, &la, B, &lb, &beta, C, &lc OX_LEN1 OX_LEN1);
}

void gemv(char ta, int64_t m, int64_t n, double alpha, const double* A, int64_t lda, const double* x, double beta,
          double* y) {
    // The length of y depends on the transpose flag, which is compared with a capital N.
    const int64_t ny = ta == 'N' ? m : n;
    if (m == 0 || n == 0) {
        // dgemv returns at once when either size is zero and leaves y alone, so the scaling by
        // beta is done here. With ta = 'N', m = 3 and n = 0, all three entries of y are still set.
        for (int64_t i = 0; i < ny; ++i) y[i] = beta == 0 ? 0.0 : beta * y[i];
        return;
    }
    const BlasInt M = bi(m), Nn = bi(n), la = bi(lda), one = 1;
    const char a[2] = {ta, 0};
    dgemv_(a, &M, &Nn, &alpha, A, &la, x, &one, &beta, y, &one OX_LEN1);
}

// Replaces A by L with A = L L', reading only the lower triangle. Returns false when A is not
// positive definite, and A is then no usable factor.
bool cholLower(double* A, int64_t n) {
    if (n == 0) return true;
    const BlasInt N = bi(n);
    BlasInt info = 0;
    dpotrf_("L", &N, A, &N, &info OX_LEN1);
    // dpotrf leaves the old entries above the diagonal. Clearing them lets callers use L as a full
    // matrix, for example in gemm.
    for (int64_t j = 1; j < n; ++j)
        for (int64_t i = 0; i < j; ++i) A[i + j * n] = 0.0;
    return info == 0;
}

// Unlike cholLower, this leaves the other triangle as it was, so the result must go to routines
// that read only the upper one, such as trsmLeft with uplo 'U'.
bool cholUpper(double* A, int64_t n) {
    if (n == 0) return true;
    const BlasInt N = bi(n);
    BlasInt info = 0;
    dpotrf_("U", &N, A, &N, &info OX_LEN1);
    return info == 0;
}

// Solves op(T) X = B and overwrites B with X. T has leading dimension n, its diagonal is used as
// stored, and a zero on it is not detected.
void trsmLeft(char uplo, char trans, const double* T, int64_t n, double* B, int64_t nrhs, int64_t ldb) {
    if (n == 0 || nrhs == 0) return;
    const BlasInt N = bi(n), R = bi(nrhs), lb = bi(ldb);
    const double one = 1.0;
    const char u[2] = {uplo, 0}, t[2] = {trans, 0};
    dtrsm_("L", u, t, "N", &N, &R, &one, T, &N, B, &lb OX_LEN1 OX_LEN1 OX_LEN1 OX_LEN1);
}

// Overwrites A with both factors and fills n entries of piv. False means an exactly zero pivot,
// and luSolve must not be called with such factors.
bool luFactor(double* A, int64_t n, BlasInt* piv) {
    if (n == 0) return true;
    const BlasInt N = bi(n);
    BlasInt info = 0;
    dgetrf_(&N, &N, A, &N, piv, &info);
    return info == 0;
}

// A and piv must be the unchanged output of luFactor. B has leading dimension n and is overwritten
// by the solution.
void luSolve(char trans, const double* A, int64_t n, const BlasInt* piv, double* B, int64_t nrhs) {
    if (n == 0 || nrhs == 0) return;
    const BlasInt N = bi(n), R = bi(nrhs);
    BlasInt info = 0;
    const char t[2] = {trans, 0};
    dgetrs_(t, &N, &R, A, &N, piv, B, &N, &info OX_LEN1);
}

bool symEig(const double* A, int64_t n, double* w, double* V, SdpPool* pool) {
    if (n == 0) return true;
    void* mark = poolMark(*pool);
    double* a = poolArrayUnzeroed<double>(pool, n * n);
    // dsyevr destroys its input, so it works on a copy and the caller's A survives. Only the lower
    // triangle is read.
    std::memcpy(a, A, sizeof(double) * n * n);
    const BlasInt N = bi(n);
    BlasInt m = 0, info = 0, lwork = -1, liwork = -1, iw = 0;
    double wq = 0, zero = 0, abstol = 0;
    BlasInt* supp = poolArrayUnzeroed<BlasInt>(pool, 2 * n);
    // Without V only eigenvalues are computed, and z is a dummy of one entry with leading
    // dimension 1.
    double* z = V != nullptr ? V : poolArray<double>(pool, 1);
    const char* job = V != nullptr ? "V" : "N";
    const BlasInt one = 1, ldz = V != nullptr ? N : 1;
    // The first call, with both lengths at -1, only reports the workspace sizes in wq and iw. The
    // second does the work and returns the eigenvalues in ascending order.
    dsyevr_(job, "A", "L", &N, a, &N, &zero, &zero, &one, &one, &abstol, &m, w, z, &ldz, supp, &wq, &lwork, &iw,
            &liwork, &info OX_LEN1 OX_LEN1 OX_LEN1);
    lwork = static_cast<BlasInt>(wq);
    liwork = iw;
    double* work = poolArrayUnzeroed<double>(pool, lwork);
    BlasInt* iwork = poolArrayUnzeroed<BlasInt>(pool, liwork);
    dsyevr_(job, "A", "L", &N, a, &N, &zero, &zero, &one, &one, &abstol, &m, w, z, &ldz, supp, work, &lwork, iwork,
            &liwork, &info OX_LEN1 OX_LEN1 OX_LEN1);
    poolReleaseTo(pool, mark);
    return info == 0;
}

double minEig(const double* A, int64_t n, SdpPool* pool) {
    // Infinity is neutral in a minimum, so an empty block does not affect one taken over several
    // blocks.
    if (n == 0) return INFINITY;
    void* mark = poolMark(*pool);
    double* a = poolArrayUnzeroed<double>(pool, n * n);
    std::memcpy(a, A, sizeof(double) * n * n);
    const BlasInt N = bi(n), one = 1;
    BlasInt m = 0, info = 0, lwork = -1, liwork = -1, iw = 0;
    double wq = 0, zero = 0, abstol = 0, w[1] = {0}, z[1] = {0};
    BlasInt supp[2] = {0, 0};
    // dsyevr may use all n entries of its eigenvalue array even though just one eigenvalue is
    // asked for.
    double* wall = poolArrayUnzeroed<double>(pool, n);
    // Range "I" with both indices equal to one selects the smallest eigenvalue. The same constant
    // also serves as the leading dimension of the unused z.
    dsyevr_("N", "I", "L", &N, a, &N, &zero, &zero, &one, &one, &abstol, &m, wall, z, &one, supp, &wq, &lwork, &iw,
            &liwork, &info OX_LEN1 OX_LEN1 OX_LEN1);
    lwork = static_cast<BlasInt>(wq);
    liwork = iw;
    double* work = poolArrayUnzeroed<double>(pool, lwork);
    BlasInt* iwork = poolArrayUnzeroed<BlasInt>(pool, liwork);
    dsyevr_("N", "I", "L", &N, a, &N, &zero, &zero, &one, &one, &abstol, &m, wall, z, &one, supp, work, &lwork, iwork,
            &liwork, &info OX_LEN1 OX_LEN1 OX_LEN1);
    // Read before the pool is released, since wall lives there. A failure gives NaN, which makes
    // every ordered comparison false.
    w[0] = info == 0 && m >= 1 ? wall[0] : NAN;
    poolReleaseTo(pool, mark);
    return w[0];
}

// Gives the full m by m U and n by n VT, with the singular values in descending order. A is
// destroyed, and an empty matrix returns true with no output written.
bool svdFull(double* A, int64_t m, int64_t n, double* s, double* U, double* VT, SdpPool* pool) {
    if (m == 0 || n == 0) return true;
    void* mark = poolMark(*pool);
    const BlasInt M = bi(m), Nn = bi(n);
    BlasInt info = 0, lwork = -1;
    double wq = 0;
    BlasInt* iwork = poolArrayUnzeroed<BlasInt>(pool, 8 * (m < n ? m : n));
    dgesdd_("A", &M, &Nn, A, &M, s, U, &M, VT, &Nn, &wq, &lwork, iwork, &info OX_LEN1);
    lwork = static_cast<BlasInt>(wq);
    double* work = poolArrayUnzeroed<double>(pool, lwork);
    dgesdd_("A", &M, &Nn, A, &M, s, U, &M, VT, &Nn, work, &lwork, iwork, &info OX_LEN1);
    poolReleaseTo(pool, mark);
    return info == 0;
}

bool svdRight(double* A, int64_t n, double* s, double* VT, double* W, SdpPool* pool) {
    if (n == 0) return true;
    // dgesdd scales a matrix whose largest entry is outside [small, 1/small]
    // first: such a matrix (or one with a NaN) goes to svdFull itself.
    const double small = std::sqrt(DBL_MIN) / DBL_EPSILON;
    double big = 0;
    bool nan = false;
    // fmax drops a NaN, so big alone would hide one and a separate flag is needed.
    for (int64_t e = 0; e < n * n; ++e) big = std::fmax(big, std::fabs(A[e])), nan = nan || std::isnan(A[e]);
    // A zero matrix has big = 0 and takes this way too. A has not been changed yet, so svdFull
    // sees the original. Here W receives the left vectors of A, but on the direct path only those
    // of the bidiagonal factor, so callers can rely on just s and VT.
    if (nan || !(big >= small && big <= 1 / small)) return svdFull(A, n, n, s, W, VT, pool);
    void* mark = poolMark(*pool);
    const BlasInt N = bi(n), query = -1;
    BlasInt info = 0;
    double* e = poolArrayUnzeroed<double>(pool, n);
    double* tauq = poolArrayUnzeroed<double>(pool, n);
    double* taup = poolArrayUnzeroed<double>(pool, n);
    double q1 = 0, q2 = 0;
    dgebrd_(&N, &N, A, &N, s, e, tauq, taup, &q1, &query, &info);
    dormbr_("P", "R", "T", &N, &N, &N, A, &N, taup, VT, &N, &q2, &query, &info OX_LEN1 OX_LEN1 OX_LEN1);
    // One buffer serves all three routines. The last term is what dbdsdc needs when it computes
    // vectors, 340 entries for n = 10.
    const BlasInt lwork = std::max({static_cast<BlasInt>(q1), static_cast<BlasInt>(q2), 3 * N * N + 4 * N});
    double* work = poolArrayUnzeroed<double>(pool, lwork);
    BlasInt* iwork = poolArrayUnzeroed<BlasInt>(pool, 8 * n);
    // Reduces A to Q B P' with B upper bidiagonal: s gets its diagonal, e its superdiagonal, and A
    // and taup keep the reflectors of P for the last step.
    dgebrd_(&N, &N, A, &N, s, e, tauq, taup, work, &lwork, &info);
    if (info == 0) {
        double dq = 0;
        BlasInt iq = 0;
        dbdsdc_("U", "I", &N, s, e, W, &N, VT, &N, &dq, &iq, work, iwork, &info OX_LEN1 OX_LEN1);
    }
    if (info == 0) {
        BlasInt ierr = 0;
        // Multiplies the right vectors of B by P', which turns them into those of A. Q is never
        // applied, and leaving it out saves the work of forming the left vectors.
        dormbr_("P", "R", "T", &N, &N, &N, A, &N, taup, VT, &N, work, &lwork, &ierr OX_LEN1 OX_LEN1 OX_LEN1);
        if (ierr != 0) info = ierr;
    }
    poolReleaseTo(pool, mark);
    return info == 0;
}

// G = A'A. dsyrk fills the lower triangle and the loop mirrors it, so G is exactly symmetric.
void gramT(const double* A, int64_t n, double* G) {
    if (n == 0) return;
    const BlasInt N = bi(n);
    const double one = 1.0, zero = 0.0;
    dsyrk_("L", "T", &N, &N, &one, A, &N, &zero, G, &N OX_LEN1 OX_LEN1);
    for (int64_t j = 1; j < n; ++j)
        for (int64_t i = 0; i < j; ++i) G[i + j * n] = G[j + i * n];
}

// out = W X W for symmetric W and X. The second product still reads W, so out must not be W.
void sandwich(const double* W, const double* X, int64_t n, double* out, SdpPool* pool) {
    void* mark = poolMark(*pool);
    double* T = poolArrayUnzeroed<double>(pool, n * n);
    gemm('N', 'N', n, n, n, 1.0, W, n, X, n, 0.0, T, n);
    gemm('N', 'N', n, n, n, 1.0, T, n, W, n, 0.0, out, n);
    // Rounding makes the two triangles of the product differ slightly; averaging restores exact
    // symmetry.
    symmetrize(out, n);
    poolReleaseTo(pool, mark);
}

void symmetrize(double* A, int64_t n) {
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = j + 1; i < n; ++i) {
            // Both entries of a pair get their mean, so 2 and 4 both become 3.
            const double v = 0.5 * (A[i + j * n] + A[j + i * n]);
            A[i + j * n] = v;
            A[j + i * n] = v;
        }
}

// B is n by m and must not overlap A. For m = 2 and n = 3, the entry in row 0 and column 1 moves
// from A[2] to B[1].
void transpose(const double* A, int64_t m, int64_t n, double* B) {
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < m; ++i) B[j + i * n] = A[i + j * m];
}

// Gives 0 for n = 0 without reading either pointer.
double dot(const double* a, const double* b, int64_t n) {
    double s = 0;
    for (int64_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

double norm2(const double* a, int64_t n) { return std::sqrt(dot(a, a, n)); }
