// The one linear-system seam of the method: the Newton system
//   [M, E'; E, 0] [dx; dy] = [r1; r2]
// over the variables with a cone term (M, the Schur matrix) and the
// equalities, with the variables in no inequality (free) beside them.
// M is factored by Cholesky; when rounding leaves it indefinite a ridge
// relative to its diagonal is added for the factorisation only and taken
// back out by refinement against the true product. Equalities and free
// variables go by the Schur complement E M^-1 E' on that factor.
#pragma once
#include <cstdint>

#include "common/lapack.h"
#include "sdp/memory.h"

// The product of the true Schur matrix with a vector over all N variables
// (the cone variables' part is read and written).
struct SchurProduct {
    void (*apply)(const double* u, double* out, const void* context);
    const void* context;
};

struct LinSys {
    int64_t N = 0;  // all variables
    int64_t n = 0;  // cone variables (M is n x n)
    const int64_t* cone = nullptr;
    int64_t nf = 0;
    const int64_t* freeVar = nullptr;
    const char* fixed = nullptr;  // N flags: variables left at 0 (no equation), or null
    int64_t ne = 0;
    const double* E = nullptr;  // ne x N
    double* M = nullptr;        // n x n: upper triangle the Cholesky factor R (M = R'R), lower the matrix
    double* diag = nullptr;     // M's diagonal
    double ridge = 0;
    double minPivot = 0;     // least R_jj^2 / M_jj of the factor (1 for an exact one)
    double* W = nullptr;     // n x ne: R^-T Ec'
    double* K = nullptr;     // ne x ne Cholesky factor of W'W, or the eigenvectors of [-W'W, Ef; Ef', 0]
    double* kEig = nullptr;  // with free variables: its inverted eigenvalues (0 for those taken as zero)
    bool plain = true;       // no equalities and no free variables
    SchurProduct product;
};

// Factors M (given in the upper triangle of ls->M, n x n) and the Schur
// complement; false when M has a non-positive diagonal or stays indefinite
// under the largest ridge, or the complement is singular.
bool factorLinSys(LinSys* ls, SdpPool* pool);
// Solves for (dx over all N, dy over ne), refined against ls->product (at
// most three rounds, while the residual falls).
void solveLinSys(const LinSys& ls, const double* r1, const double* r2, double* dx, double* dy, SdpPool* pool);
