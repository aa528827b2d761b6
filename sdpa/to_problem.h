// A read SDPA file as the solver's problem (sdp/problem.h), built as
// ox_sdpa builds its struct:
//   minimise c'x  subject to  x_1 F_1 + ... + x_m F_m - F_0 >= 0
// with every x_k a scalar variable (layout [0 0 0 m]). Each block of
// positive size is one LMI: constTerm = -F_0's block (dense, both
// triangles), the scalar columns of the F_k's blocks, and At (d^2 x m, both
// triangles, vec(F_k's block) in column k). All diagonal blocks together are
// the LP rows, in the order of the file: h = -diag(F_0 part),
// G(:, k) = diag(F_k part).
//
// Factor columns of F_k's block, sum u u' - sum w w': a diagonal entry v at
// (i, i) is the column sqrt(|v|) e_i (added for v > 0, subtracted for v < 0);
// an off-diagonal pair v (e_i e_j' + e_j e_i') the columns
// sqrt(|v|/2) (e_i + e_j) and sqrt(|v|/2) (e_i - e_j), one added and one
// subtracted. When the eigendecomposition of the rows and columns that hold
// entries needs fewer columns, its columns sqrt(|lambda|) q are used instead,
// those with |lambda| > 1e-14 max |lambda|. Per variable, added columns first
// in the order: diagonal entries, then off-diagonal pairs (column order of
// the upper triangle); for the eigendecomposition, ascending eigenvalues.
// Entries of value 0 take no part.
#pragma once
#include <cstdint>

#include "sdp/problem.h"
#include "sdpa/reader.h"

// The problem and the storage behind it, owned here: release it with
// releaseSdpaProblem. problem's pointers point into the arrays below.
struct SdpaProblem {
    SdpProblem problem;
    double layout[4] = {0, 0, 0, 0};
    double* c = nullptr;          // m
    SdpLmi* lmi = nullptr;        // problem.nLmi
    int64_t* lmiBlock = nullptr;  // for each LMI, its block of the file (from 0)
    double* h = nullptr;          // nl
    SdpIndex* gStart = nullptr;   // G in compressed columns: m + 1
    SdpIndex* gRow = nullptr;
    double* gValue = nullptr;
    // Every array of every LMI (constTerm, counts, columns, At) is one block
    // in this list, freed by releaseSdpaProblem.
    void** blocks = nullptr;
    int64_t nBlocks = 0, blockCapacity = 0;
    SdpaAllocator allocator;  // where the blocks came from (releaseSdpaProblem)
};

// Builds *out from a file read by readSdpaText/readSdpaFile. False with
// *error (id "tooLarge" when a block's order, the diagonal blocks' orders
// together or m is past the solver's int range, 2^31 - 1; "outOfMemory" when an array
// cannot be allocated; line 0, message naming the block and the size) and
// nothing left allocated. The file is only read; it may be released after.
// Every array, the call's own scratch included, comes from alloc (null:
// malloc and free); a block that allocate refuses (null) is outOfMemory.
bool sdpaToProblem(const SdpaFile& file, SdpaProblem* out, SdpaError* error, const SdpaAllocator* alloc = nullptr);

// Frees every array of *p; *p is empty afterwards.
void releaseSdpaProblem(SdpaProblem* p);
