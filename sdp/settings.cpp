// The options of the solver by name: one rule per option (type, range,
// integrality), shared by sdpSetOption and sdpCheckSettings so that a value
// is refused the same way whether it comes by name or in a filled-in struct.
#include <cmath>
#include <cstring>

#include "sdp/error.h"
#include "sdp/settings.h"

// Validates solver options and stores them in an SdpSettings. A value arrives as a double whatever
// its field's type, and sdpSetOption runs that option's check before it writes, so a refusal
// leaves the struct unchanged. sdpCheckSettings runs the same check functions over a struct whose
// fields were set directly. The failing checks write their message through sdpFail, and its result
// is handed straight back to the caller. The fields are independent except for reducedTol, which
// is compared with the tol held at that moment, so the order of setting those two matters.
const char* const sdpOptionNames[] = {"tol",     "gapTol", "presTol", "dresTol", "reducedTol",
                                      "maxIter", "step",   "verbose", "method",  nullptr};

namespace {

// The largest 32-bit int, which a double holds exactly. Values are compared with it before the
// cast to int, since casting a double outside the int range is undefined.
const double kMaxInt = 2147483647.0;

// NaN fails v > 0, so it is refused along with zero and negatives; isfinite is there for
// +infinity.
bool positiveFinite(double v) { return v > 0 && std::isfinite(v); }

bool badOption(SdpError* err, const char* name, const char* rule, double v) {
    return sdpFail(err, "badOption", "opts.%s must be %s (it is %.17g).", name, rule, v);
}

// tol, gapTol, presTol, dresTol, reducedTol, step by name: the field, or
// null for another name.
double* toleranceField(SdpSettings* s, const char* name) {
    if (std::strcmp(name, "tol") == 0) return &s->tol;
    if (std::strcmp(name, "gapTol") == 0) return &s->gapTol;
    if (std::strcmp(name, "presTol") == 0) return &s->presTol;
    if (std::strcmp(name, "dresTol") == 0) return &s->dresTol;
    if (std::strcmp(name, "reducedTol") == 0) return &s->reducedTol;
    return nullptr;
}

bool checkMaxIter(double v, SdpError* err) {
    // Written as !(v >= 1) so that NaN is refused too. Infinity equals its own floor and needs the
    // isfinite test; 2.5 is refused because its floor is 2.
    if (!(v >= 1) || !std::isfinite(v) || v != std::floor(v))
        return badOption(err, "maxIter", "a positive whole number", v);
    if (v > kMaxInt) return badOption(err, "maxIter", "a positive whole number of at most 2147483647", v);
    return true;
}

bool checkStep(double v, SdpError* err) {
    if (!positiveFinite(v)) return badOption(err, "step", "a positive number", v);
    // The step is a fraction of the way to the boundary of the cone, so 1 would land on the
    // boundary itself.
    if (v >= 1) return sdpFail(err, "badOption", "opts.step must be below 1 (it is %.17g).", v);
    return true;
}

bool checkVerbose(double v, SdpError* err) {
    if (v != 0 && v != 1) return badOption(err, "verbose", "true or false, 1 or 0", v);
    return true;
}

bool checkMethodCode(double v, SdpError* err) {
    // The codes are compared as doubles, so 1.5 or NaN matches none of them and the later cast to
    // the enum loses nothing.
    if (v != sdpMethodAuto && v != sdpMethodNt && v != sdpMethodDual)
        return sdpFail(err, "badOption", "opts.method must be 'auto', 'nt' or 'dual' (codes 0, 1, 2; it is %.17g).", v);
    return true;
}

bool checkReducedTol(double v, double tol, SdpError* err) {
    if (!positiveFinite(v)) return badOption(err, "reducedTol", "a positive number", v);
    if (v < tol)
        return sdpFail(err, "badOption", "opts.reducedTol must be at least opts.tol (%.17g; it is %.17g).", tol, v);
    return true;
}

}  // namespace

bool sdpSetOption(SdpSettings* s, const char* name, double value, SdpError* err) {
    if (name == nullptr) return sdpFail(err, "badOption", "an option without a name.");
    if (std::strcmp(name, "maxIter") == 0) {
        if (!checkMaxIter(value, err)) return false;
        s->maxIter = static_cast<int>(value);
        return true;
    }
    if (std::strcmp(name, "step") == 0) {
        if (!checkStep(value, err)) return false;
        s->step = value;
        return true;
    }
    if (std::strcmp(name, "verbose") == 0) {
        if (!checkVerbose(value, err)) return false;
        s->verbose = static_cast<int>(value);
        return true;
    }
    if (std::strcmp(name, "method") == 0) {
        if (!checkMethodCode(value, err)) return false;
        s->method = static_cast<SdpMethod>(static_cast<int>(value));
        return true;
    }
    // Must stay ahead of the toleranceField lookup: that function knows this name as well, and its
    // path would store the value without comparing it with tol.
    if (std::strcmp(name, "reducedTol") == 0) {
        if (!checkReducedTol(value, s->tol, err)) return false;
        s->reducedTol = value;
        return true;
    }
    double* field = toleranceField(s, name);
    if (field == nullptr) return sdpFail(err, "badOption", "unknown option '%s'.", name);
    // Set by name, gapTol, presTol and dresTol must be positive; the 0 that stands for tol is
    // accepted only in a filled-in struct.
    if (!positiveFinite(value)) return badOption(err, name, "a positive number", value);
    *field = value;
    // The reduced tolerances are never tighter than tol: a looser tol takes
    // reducedTol with it (set tol before reducedTol; sdpOptionNames has that order).
    if (field == &s->tol && s->reducedTol < value) s->reducedTol = value;
    return true;
}

bool sdpSetMethod(SdpSettings* s, const char* name, SdpError* err) {
    if (name == nullptr) return sdpFail(err, "badOption", "opts.method must be 'auto', 'nt' or 'dual'.");
    if (std::strcmp(name, "auto") == 0) {
        s->method = sdpMethodAuto;
    } else if (std::strcmp(name, "nt") == 0 || std::strcmp(name, "pd") == 0) {
        s->method = sdpMethodNt;  // 'pd', the name of the one method of earlier versions
    } else if (std::strcmp(name, "dual") == 0) {
        s->method = sdpMethodDual;
    } else {
        // At most 60 characters of the given name go into the message.
        return sdpFail(err, "badOption", "opts.method must be 'auto', 'nt' or 'dual' (it is '%.60s').", name);
    }
    return true;
}

bool sdpCheckSettings(const SdpSettings& s, SdpError* err) {
    // Checked before reducedTol, because with a NaN tol the comparison in checkReducedTol would be
    // false and let the value pass.
    if (!positiveFinite(s.tol)) return badOption(err, "tol", "a positive number", s.tol);
    // 0 in the struct: tol for that measure.
    if (!(s.gapTol == 0 || positiveFinite(s.gapTol))) return badOption(err, "gapTol", "a positive number", s.gapTol);
    if (!(s.presTol == 0 || positiveFinite(s.presTol)))
        return badOption(err, "presTol", "a positive number", s.presTol);
    if (!(s.dresTol == 0 || positiveFinite(s.dresTol)))
        return badOption(err, "dresTol", "a positive number", s.dresTol);
    if (!checkReducedTol(s.reducedTol, s.tol, err)) return false;
    if (!checkMaxIter(s.maxIter, err)) return false;
    if (!checkStep(s.step, err)) return false;
    if (!checkVerbose(s.verbose, err)) return false;
    return checkMethodCode(static_cast<double>(s.method), err);
}
