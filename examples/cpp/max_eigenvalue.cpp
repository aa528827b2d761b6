// The largest eigenvalue of a symmetric matrix C as a semidefinite program,
// solved by the solver embedded through sdp/solver.h:
//
//   minimise t  subject to  t I - C >= 0,
//
// one scalar variable t (layout [0 0 0 1]) in one LMI block of order n whose
// constant term is -C and whose scalar term is t (e_1 e_1' + ... + e_n e_n').
// At the optimum t = lambda_max(C), and the dual matrix Z (trace 1) is v v'
// for a unit eigenvector v of lambda_max. C is the second-difference matrix
// of order 5 (2 on the diagonal, -1 beside it), lambda_max = 2 + sqrt(3).
//
// Prints the solver's iteration lines, the status, t beside the exact value,
// and v read from Z; exits 0 when the status is solved and t is within 1e-7.
#include <cmath>
#include <cstdio>
#include <vector>

#include "sdp/solver.h"

namespace {

// The solver's iteration lines come without a line end.
void printLine(const char* text, void*) { std::puts(text); }

}  // namespace

int main() {
    const int n = 5;
    std::vector<double> C(n * n, 0.0), constTerm(n * n), identity(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
        C[i + i * n] = 2;
        if (i + 1 < n) C[i + 1 + i * n] = C[i + (i + 1) * n] = -1;
        identity[i + i * n] = 1;  // column i is e_i: the added columns of t
    }
    for (int k = 0; k < n * n; ++k) constTerm[k] = -C[k];

    const double layout[] = {0, 0, 0, 1};
    const double cost[] = {1};
    const double scalarCounts[] = {n, 0};  // t: n added columns, none subtracted
    SdpLmi lmi;
    lmi.d = n;
    lmi.constTerm = constTerm.data();
    lmi.scalarCounts = scalarCounts;
    lmi.scalarPlusColumns = identity.data();
    lmi.scalarPlusCols = n;
    lmi.scalarPlusLd = n;

    SdpProblem p;
    p.layout = layout;
    p.layoutLength = 4;
    p.c = cost;
    p.lmi = &lmi;
    p.nLmi = 1;

    SdpError err;
    if (!sdpCheck(p, &err)) {
        std::fprintf(stderr, "max_eigenvalue: %s: %s\n", err.id, err.message);
        return 2;
    }
    int zOrder[1];
    SdpSizes sizes;
    sdpOutputSizes(p, zOrder, &sizes);
    std::vector<double> x(sizes.N), Z(static_cast<size_t>(zOrder[0]) * zOrder[0]);
    double* Zs[] = {Z.data()};

    SdpSettings settings;
    settings.verbose = 1;
    SdpOutput out;
    out.line = printLine;
    SdpResult r;
    r.x = x.data();
    r.Z = Zs;
    if (!sdpSolve(p, settings, SdpMemory(), out, &r, &err)) {
        std::fprintf(stderr, "max_eigenvalue: %s: %s\n", err.id, err.message);
        return 2;
    }

    const double exact = 2 + std::sqrt(3.0);
    std::printf("status %s after %d iterations, largest eigenvalue %.10f (exact 2 + sqrt(3) = %.10f)\n",
                sdpStatusName(r.status), r.iterations, x[0], exact);
    // Z = v v': v is the column of Z with the largest diagonal entry, scaled.
    int j = 0;
    for (int i = 1; i < n; ++i)
        if (Z[i + i * n] > Z[j + j * n]) j = i;
    const double scale = Z[j + j * n] > 0 ? 1 / std::sqrt(Z[j + j * n]) : 0;
    double trace = 0;
    std::printf("eigenvector from Z:");
    for (int i = 0; i < n; ++i) {
        std::printf(" %.6f", Z[i + j * n] * scale);
        trace += Z[i + i * n];
    }
    std::printf("\ntrace of Z %.8f (the dual of t's cost: 1)\n", trace);
    return r.status == sdpSolved && std::fabs(x[0] - exact) <= 1e-7 * exact ? 0 : 1;
}
