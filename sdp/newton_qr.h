// The Newton system from a QR factorisation of the scaled coefficients, for
// an iteration whose Schur matrix is singular to working precision and a
// problem without equalities or free variables (where it is one
// least-squares problem):
//   B = [vec(Ri_b A_b,i Ri_b') per block; diag(1 ./ v) G]   (M = B' B),
//   b0 = [vec(Ri_b A0_b Ri_b'); h ./ v]                      (the tau column),
// B = Q R. Every product that the Schur form takes through M^-1 B' or
// B M^-1 B' is taken through Q instead: the condition of B is the square
// root of that of M, and the terms of size 1/mu that cancel in the Schur
// form never appear.
#pragma once
#include <cstdint>

#include "sdp/setup.h"

namespace nt {
struct Ctx;
}

struct QrNewton {
    int64_t rows = 0, N = 0;  // N: the cone variables (columns of B)
    const int64_t* cone = nullptr;
    double* Q = nullptr;   // rows x N, orthonormal columns
    double* R = nullptr;   // N x N, upper triangular
    double* b0 = nullptr;  // rows
    double* qb = nullptr;  // Q' b0
    double* u1 = nullptr;  // -R^-1 (R'^-1 c + Q' b0), over the cone variables
    double den0 = 0;       // -(|b0 - Q Q' b0|^2 + |R'^-1 c|^2)
};

// Whether B fits: at most 8e6 entries and rows N^2 <= flops multiplications.
bool qrAffordable(const nt::Ctx& C, double flops);
// Forms the factors for the families' scalings over the cone variables of
// C.ls (C.pos: variable -> column, -1 for none); false when B has not full
// column rank to working precision.
bool formQrNewton(const nt::Ctx& C, QrNewton* q);
