// The QR factors of the Newton system.
#include "sdp/newton_qr.h"

#include <cmath>
#include <cstring>

#include "sdp/cone_family.h"
#include "sdp/dense.h"

// Tests the size of the stacked scaled rows against fixed limits, then factors them and derives
// the vectors that depend only on b0 and c. Both functions sum qrRows over the families, so the
// row count tested is the one stacked. The results live in pool blocks, which stay held after a
// false return too.
bool qrAffordable(const nt::Ctx& C, double flops) {
    const Work& w = *C.w;
    if (w.ne > 0 || w.nFree > 0) return false;
    double rows = 0;
    for (const nt::ConeFamily* f : C.fam) rows += static_cast<double>(f->qrRows(w));
    const double N = static_cast<double>(w.N);
    // With N = 2000, 5000 rows make 1e7 entries and are refused whatever flops is; fewer rows than
    // columns could not give full column rank.
    return rows >= N && rows * N <= 8e6 && rows * N * N <= flops;
}

bool formQrNewton(const nt::Ctx& C, QrNewton* q) {
    const Work& w = *C.w;
    SdpPool* pool = C.pool;
    const int64_t N = C.ls->n;
    const int64_t* cone = C.ls->cone;
    q->cone = cone;
    int64_t rows = 0;
    for (const nt::ConeFamily* f : C.fam) rows += f->qrRows(w);
    q->rows = rows;
    q->N = N;
    double* B = poolArray<double>(pool, rows * N);
    q->b0 = poolArray<double>(pool, rows);
    int64_t at = 0;
    for (int k = 0; k < C.fam.count; ++k) C.fam.at[k]->stackRows(C, C.st[k], rows, B, q->b0, &at);

    const BlasInt m = static_cast<BlasInt>(rows), nc = static_cast<BlasInt>(N);
    double* tau = poolArray<double>(pool, N);
    BlasInt info = 0, lwork = -1;
    double wq = 0;
    dgeqrf_(&m, &nc, B, &m, tau, &wq, &lwork, &info);
    lwork = static_cast<BlasInt>(wq) + 1;
    double* work = poolArray<double>(pool, lwork);
    dgeqrf_(&m, &nc, B, &m, tau, work, &lwork, &info);
    if (info != 0) return false;
    q->R = poolArray<double>(pool, N * N);
    bool ok = true;
    for (int64_t j = 0; j < N; ++j) {
        // R must be copied out before dorgqr overwrites B with Q; its lower triangle stays zero
        // from poolArray.
        for (int64_t i = 0; i <= j; ++i) q->R[i + j * N] = B[i + j * rows];
        ok = ok && std::isfinite(q->R[j + j * N]) && q->R[j + j * N] != 0;
    }
    if (!ok) return false;
    lwork = -1;
    dorgqr_(&m, &nc, &nc, B, &m, tau, &wq, &lwork, &info);
    lwork = static_cast<BlasInt>(wq) + 1;
    work = poolArray<double>(pool, lwork);
    dorgqr_(&m, &nc, &nc, B, &m, tau, work, &lwork, &info);
    if (info != 0) return false;
    q->Q = B;
    q->qb = poolArray<double>(pool, N);
    gemv('T', rows, N, 1.0, B, rows, q->b0, 0.0, q->qb);
    double* pb = poolArray<double>(pool, rows);
    std::memcpy(pb, q->b0, sizeof(double) * rows);
    gemv('N', rows, N, -1.0, B, rows, q->qb, 1.0, pb);
    double* pc = poolArray<double>(pool, N);
    for (int64_t j = 0; j < N; ++j) pc[j] = w.c[cone[j]];
    trsmLeft('U', 'T', q->R, N, pc, 1, N);
    q->u1 = poolArray<double>(pool, N);
    // B'B u1 = -(c + B'b0) with B = QR: one R' cancels, leaving R u1 = -(pc + qb).
    for (int64_t j = 0; j < N; ++j) q->u1[j] = -(pc[j] + q->qb[j]);
    trsmLeft('U', 'N', q->R, N, q->u1, 1, N);
    // pb is the part of b0 outside the range of B; as a negated sum of squares, den0 cannot turn
    // positive through cancellation.
    q->den0 = -(dot(pb, pb, rows) + dot(pc, pc, N));
    for (int64_t j = 0; j < N; ++j) ok = ok && std::isfinite(q->u1[j]);
    return ok && std::isfinite(q->den0);
}
