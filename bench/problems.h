// Benchmark problems of oxcore: random factors of given sizes (drawn by the
// test support, tests/support/core_problem.h), the 23 module inputs built
// from them by the support's builder, and the dense derivatives dA/dx_t that
// the textbook formulation starts from.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/loader.h"
#include "tests/support/call.h"
#include "tests/support/core_problem.h"

namespace bench {

struct Desc {
    int d;
    std::vector<std::array<int, 4>> sym;     // order n, added, subtracted, paired terms
    std::vector<std::array<int, 2>> skew;    // order k, paired terms
    std::vector<std::array<int, 3>> rect;    // p, q, paired terms
    std::vector<std::array<int, 2>> scalar;  // added, subtracted columns
    bool cross;
    uint64_t seed;
};

struct Problem {
    Desc desc;
    int N = 0, NS = 0, NK = 0, NR = 0;
    oxtest::CoreProblem core;  // the factors and columns of every term, the packed point x and A0
};

// Inputs of one oxcore call; `list` points into `owned`.
using Inputs = oxtest::Call;

Problem makeProblem(const Desc& desc);
// control = (A only?, cross blocks?)
Inputs coreInputs(const Problem& pb, double control0, double control1);
// A0 := alpha I with alpha large against the block terms (taken from one
// A-only call of oxcore with A0 = 0), so A is positive definite and well
// conditioned.
void makeDefinite(Problem& pb, const Module& core);

// Column t of D (d*d x N): dA/dx_t densely, for every packed entry t.
std::vector<double> denseDerivatives(const Problem& pb);

}  // namespace bench
