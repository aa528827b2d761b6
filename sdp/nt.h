// The Nesterov-Todd iterations' shared pieces (iterate.cpp, schur.cpp,
// start.cpp, direction.cpp): the point, the measures, a direction and its
// right-hand side, what one iteration's directions share, the context of a
// solve, and the functions the files call across. Each cone family keeps
// its own part of all of these in its state (cone_family.h): the structs
// here hold only what belongs to no cone (x, y, tau, kappa, the equalities,
// the cost) and one opaque part per family where a family needs one.
#pragma once
#include <cstdint>

#include "sdp/iterate.h"
#include "sdp/linsys.h"
#include "sdp/newton_qr.h"
#include "sdp/settings.h"
#include "sdp/setup.h"

namespace nt {

// The point of the embedding outside the cones (the cones' slacks and
// duals are in the families' states).
struct Point {
    double *x, *y;
    double tau, kappa;
};

// The residuals and measures at a point.
struct Measures {
    double *re, *AZ, *AZy, *rd, *Ex;
    double hz, fy, cx, rg, mu, pcost, dcost, pres, dres, gap, relgap, pinf, dinf;
};

// A direction: dx, dy, dtau, dkappa and each family's slack and dual steps
// (part[k], from family k's newDir).
struct Dir {
    double *dx, *dy;
    double dtau, dkappa;
    void** part;
};

// A right-hand side of the linearised system. Each family's own part is
// -eta times its scaled primal residual plus its targets (cones true), or
// zero (cones false: a refinement's correction).
struct Rhs {
    double *qe, *qd;
    double qg, rtau;
    double eta;
    bool cones;
};

// What one iteration's directions share (the families' scaled terms are in
// their states, formed by linearise).
struct Lin {
    const double *rd, *re;
    double rg;
    double *u1x, *u1y;
    double g1;
    double* a0;  // A'(V^-1 A0 V^-1) + G'(h ./ v.^2)
    double floor[3];
    const QrNewton* qr;  // not null: the directions from QR factors
};

struct Ctx {
    const Work* w;
    SdpPool* pool;
    const SdpSettings* set;
    ConeFamilyList fam;
    void** st;  // per family: its state
    LinSys* ls;
    int64_t* pos;  // variable -> row of M
};

// The refinement's product by the Schur matrix from the families' own data
// (identity: the identity scaling of the start).
struct ProductData {
    const Ctx* C;
    bool identity;
};

// A direction (correction: for a zero right-hand side, a refinement's).
Dir newDir(const Ctx& C, bool correction);
double frob2(const double* X, int64_t n);
// g = the adjoint of the dual o.Z, o.z over the families.
void adjoint(const ConeFamilyList& fam, const Work& w, const Outcome& o, double* g, SdpPool* pool);
void schurApply(const double* u, double* out, const void* context);
void assembleSchur(const Ctx& C, bool identity, int64_t* calls);
bool formSchur(const Ctx& C, bool identity, ProductData* pd, int64_t* calls);
bool finite(const double* a, int64_t n);
bool startPoint(Ctx* C, double* x, double* y, int64_t* calls);
int64_t dropDependent(Ctx* C, int64_t* cone, char* fixed, int64_t* calls, const SdpSettings& set, Outcome* out);
void identityStart(Ctx* C, double* x, double* y);
void formTauColumn(const Ctx& C, Lin* lin);
bool direction(const Ctx& C, const Lin& lin, double eta, double rtau, double tau, double kappa, Dir* d, double* miss);
double maxStep(const Ctx& C, const Dir& d, double tau, double kappa);

}  // namespace nt
