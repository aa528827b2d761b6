// The working data of one solve, formed from a checked SdpProblem: each LMI
// block and Hermitian bound as a matrix block restricted to the variables it
// holds (with its coefficient matrices At and, for an LMI block, the oxcore
// description that evaluateCore takes), the LP rows followed by one row per
// finite bound, the equalities, and the variables that no inequality holds.
#pragma once
#include <cstdint>

#include "core/problem.h"
#include "sdp/memory.h"
#include "sdp/problem.h"

// A sparse matrix in compressed columns, owned by the pool.
struct Csc {
    int64_t rows = 0, cols = 0;
    int64_t* start = nullptr;  // cols + 1
    int64_t* index = nullptr;
    double* value = nullptr;
};
// y = A x (overwritten), y = A' x (overwritten).
void cscTimes(const Csc& A, const double* x, double* y);
void cscTransTimes(const Csc& A, const double* x, double* y);

enum BlockKind { blockLmi, blockFloor, blockCeil };

// The scaled copy of an LMI block's factors that the Schur matrix is taken
// from (rows F Ri', columns Ri u), the same shapes as the block's own.
struct ScaledFactors {
    double *symPlus, *symMinus, *symPairLeft, *symPairRight, *skewLeft, *skewRight, *rectLeft, *rectRight;
    double *columns, *rows;  // [Ri U, Ri W] (d x r) and its transpose
    double* identity;        // the constant term of the scaled call
};

// A block reduced at set-up to Q' A(x) Q without one scalar variable (see
// reduce.cpp), and what gives the block and the variable back afterwards.
struct Reduction {
    bool active = false;
    int64_t var = 0;  // the packed position of the variable
    int d0 = 0, r = 0;
    double* Q = nullptr;   // d0 x (d0 - r): a basis of the null space of F
    double* P = nullptr;   // d0 x r: of its range
    double* F = nullptr;   // d0 x d0: the variable's coefficient
    double* A0 = nullptr;  // the block's own constant term, d0 x d0
    Csc At;                // the block's own At over vars0
    int64_t nv0 = 0;
    int64_t* vars0 = nullptr;
};

struct Block {
    BlockKind kind = blockLmi;
    int source = 0;  // index into p.lmi, p.floors or p.ceils
    int d = 0;
    int64_t nv = 0;
    int64_t* vars = nullptr;  // packed positions of the block's variables
    double* A0 = nullptr;     // d x d, full symmetric
    Csc At;                   // d^2 x nv: column j is vec of dA/dx_vars[j]
    CoreProblem core;         // LMI blocks: oxcore over the block's variables
    ScaledFactors scaled;
    Reduction red;
    // A scalar-variable block whose At is dense (a reduced block): A(u) and
    // <A_i, X> from its columns V = [U W] by BLAS products instead of At.
    // cols is d x r, colVar the variable (index into vars) of each column,
    // colSign +1 (added) or -1 (subtracted).
    bool byColumns = false;
    int64_t r = 0;
    double* cols = nullptr;
    int64_t* colVar = nullptr;
    double* colSign = nullptr;
};

struct Work {
    int64_t N = 0;
    const double* c = nullptr;
    double normc = 0;
    int nb = 0;
    Block* blk = nullptr;
    int nLmi = 0;             // blk[0 .. nLmi-1] are LMI blocks with d > 0
    int* lmiBlock = nullptr;  // per p.lmi entry: its block, or -1 (order 0)
    int64_t nl = 0, nlp = 0;  // all rows, the LP rows among them (first)
    Csc G;                    // nl x N
    double* h = nullptr;
    int64_t nScalar = 0, nLo = 0, nUp = 0;
    int64_t* iLo = nullptr;  // scalar variables with a finite lower bound (rows nlp ..)
    int64_t* iUp = nullptr;  // then those with a finite upper bound
    int64_t ne = 0;          // equality rows as the iterations use them
    double* E = nullptr;     // ne x N dense
    double* f = nullptr;
    int64_t neGiven = 0;      // rows of p.E
    int64_t* eRow = nullptr;  // per kept row: its row of p.E, or -1 (a variable fixed at 0)
    int64_t nFree = 0;        // variables in no inequality
    int64_t* freeVar = nullptr;
    int64_t nCone = 0;
    int64_t* coneVar = nullptr;
    char* fixed = nullptr;  // variables the iterations leave at 0 (a reduced block's)
    double normA0 = 0;
    int64_t nu = 0;  // sum of block orders and rows
};

// Forms every field of w from the checked problem p.
void setupWork(const SdpProblem& p, SdpPool* pool, Work* w);
// At of an LMI block from its oxcore description (B->core), one pass to
// count and one to fill: formBlockAt is countBlockAt (At.start, with index
// and value null) and then fillBlockAt.
void formBlockAt(SdpPool* pool, Block* B);
void countBlockAt(SdpPool* pool, Block* B);
void fillBlockAt(SdpPool* pool, Block* B);
// Fills the At of every LMI block that was only counted (a reduced block
// whose products go by its columns: dual scaling never reads its At, the NT
// method's QR path does). Called before the NT iterations.
void completeBlockAt(Work* w, SdpPool* pool);
// Sets B->byColumns (and its columns) where the products by the factor
// columns cost less than those by At.
void chooseColumnProducts(SdpPool* pool, Block* B);
// Reduces the LMI blocks that qualify (reduce.cpp) and marks their
// variables in w->fixed.
void reduceBlocks(Work* w, SdpPool* pool);
