// The Nesterov-Todd iterations' shared pieces (iterate.cpp, schur.cpp,
// start.cpp, direction.cpp): the direction of one Newton solve and its
// right-hand side, what one iteration's solves share, the context of a
// solve, and the functions the files call across.
#pragma once
#include <cstdint>

#include "sdp/cone.h"
#include "sdp/iterate.h"
#include "sdp/linsys.h"
#include "sdp/newton_qr.h"
#include "sdp/settings.h"
#include "sdp/setup.h"

namespace nt {

// The point of the embedding.
struct Point {
    double *x, *y, *s, *z;
    double tau, kappa;
};

// The residuals and measures at a point.
struct Measures {
    double **S, **Z, **Ax, **rp;
    double *Gx, *rl, *re, *AZ, *AZy, *rd, *Ex;
    double hz, fy, cx, rg, mu, pcost, dcost, pres, dres, gap, relgap, pinf, dinf;
};

struct Dir {
    double *dx, *dy, *ds, *dz;
    double dtau, dkappa;
    double **dS, **dZ;  // scaled
};

struct Rhs {
    double** qs;  // scaled primal residual targets
    double *ql, *qe, *qd;
    double qg;
    double** T;
    double* t;
    double rtau;
};

// What one iteration's directions share.
struct Lin {
    double** rps;
    double *rl, *re, *rd;
    double rg;
    double *u1x, *u1y;
    double g1;
    double** A0s;  // R^-1 A0 R^-T
    double* hs;    // h ./ v
    double* v;     // sqrt(s ./ z)
    double* a0;    // A'(V^-1 A0 V^-1) + G'(h ./ v.^2)
    double floor[3];
    const QrNewton* qr;  // not null: the directions from QR factors
};

struct Ctx {
    const Work* w;
    SdpPool* pool;
    const SdpSettings* set;
    Scaling* sc;  // per block
    LinSys* ls;
    int64_t* pos;  // variable -> row of M
};

// The Schur matrix times u from the blocks' data (the refinement's product).
struct ProductData {
    const Work* w;
    const Scaling* sc;  // null: identity
    const double* wl;   // LP weights z ./ s (null: 1)
    double** vi;        // per block V^-1 = Ri' Ri where formed (null: none)
    SdpPool* pool;
};

Dir newDir(const Work& w, SdpPool* pool);
double** blockArrays(const Work& w, SdpPool* pool);
double frob2(const double* X, int64_t n);
void adjoint(const Work& w, double* const* Z, const double* z, double* g, SdpPool* pool);
void schurApply(const double* u, double* out, const void* context);
void assembleSchur(Ctx* C, const Scaling* sc, const double* wl, int64_t* calls);
bool formSchur(Ctx* C, const Scaling* sc, const double* wl, ProductData* pd, int64_t* calls);
bool finite(const double* a, int64_t n);
bool startPoint(Ctx* C, double* x, double* y, double* s, double* z, int64_t* calls);
int64_t dropDependent(Ctx* C, int64_t* cone, char* fixed, int64_t* calls, const SdpSettings& set, Outcome* out);
void identityStart(Ctx* C, double* x, double* y, double* s, double* z);
void slackSteps(const Ctx& C, const Lin& lin, const Rhs& rhs, Dir* d, double dk);
void directionQr(const Ctx& C, const Lin& lin, const Rhs& rhs, double tau, double kappa, Dir* d);
void directionRhs(const Ctx& C, const Lin& lin, const Rhs& rhs, double tau, double kappa, Dir* d);
void formTauColumn(const Ctx& C, double** A0v, const double* hv, Lin* lin);
double newtonResidual(const Ctx& C, const Lin& lin, const Rhs& rhs, const Dir& d, double tau, double kappa, Rhs* res);
bool residualsSmall(const Work& w, const Rhs& res, const Lin& lin, double tau, double kappa);
bool dirFinite(const Work& w, const Dir& d);
void addDir(const Work& w, const Dir& a, const Dir& e, Dir* out);
void copyDir(const Work& w, const Dir& a, Dir* out);
Rhs newRhs(const Work& w, SdpPool* pool);
bool direction(const Ctx& C, const Lin& lin, double** T, const double* t, double eta, double rtau, double tau,
               double kappa, Dir* d, bool* fine);
double maxStep(const Ctx& C, const Dir& d, const double* lamLP, double tau, double kappa);

}  // namespace nt
