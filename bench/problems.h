// Benchmark problems of oxcore: random factors of given sizes, the 23 module
// inputs built from them, and the dense derivatives dA/dx_t that the textbook
// formulation starts from.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "loader.h"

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

// A factor matrix (rows x d, column-major) of one term.
struct Factor {
    int rows = 0;
    std::vector<double> v;
};

struct Problem {
    Desc desc;
    int N = 0, NS = 0, NK = 0, NR = 0;
    // Per block and term: sym (L, K, F, G), skew (F, G), rect (F, G), scalar (u, w) columns.
    std::vector<std::vector<Factor>> symL, symK, symF, symG, skewF, skewG, rectF, rectG;
    std::vector<std::vector<std::vector<double>>> scalarU, scalarW;
    std::vector<double> x;   // packed point
    std::vector<double> A0;  // d x d
};

// Inputs of one oxcore call; `list` points into `owned`.
struct Inputs {
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> list;
};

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
