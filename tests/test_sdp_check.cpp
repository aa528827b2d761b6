// The checks before a solve: settings by name and as a struct, and the
// problem description against its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "sdp/solver.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Settings ----

struct OptionCase {
    const char* name;
    double value;
    const char* fragment;  // of the message
};

bool sameSettings(const SdpSettings& a, const SdpSettings& b) {
    return a.tol == b.tol && a.gapTol == b.gapTol && a.presTol == b.presTol && a.dresTol == b.dresTol &&
           a.reducedTol == b.reducedTol && a.maxIter == b.maxIter && a.step == b.step && a.verbose == b.verbose &&
           a.method == b.method;
}

TEST(SdpSettings, DefaultsPassTheirOwnCheck) {
    SdpSettings s;
    SdpError err{};
    EXPECT_TRUE(sdpCheckSettings(s, &err)) << err.message;
}

TEST(SdpSettings, RefusedOptionsNameTheOption) {
    const OptionCase cases[] = {
        {"tol", 0, "opts.tol must be a positive number"},
        {"tol", -1e-8, "opts.tol must be a positive number"},
        {"tol", kNaN, "opts.tol must be a positive number"},
        {"tol", kInf, "opts.tol must be a positive number"},
        {"gapTol", 0, "opts.gapTol must be a positive number"},
        {"presTol", kInf, "opts.presTol must be a positive number"},
        {"dresTol", -1, "opts.dresTol must be a positive number"},
        {"reducedTol", 0, "opts.reducedTol must be a positive number"},
        {"reducedTol", 1e-9, "opts.reducedTol must be at least opts.tol"},
        {"maxIter", 0, "opts.maxIter must be a positive whole number"},
        {"maxIter", 1.5, "opts.maxIter must be a positive whole number"},
        {"maxIter", 2.5, "opts.maxIter must be a positive whole number"},
        {"maxIter", kNaN, "opts.maxIter must be a positive whole number"},
        {"maxIter", kInf, "opts.maxIter must be a positive whole number"},
        {"maxIter", 3e9, "at most 2147483647"},
        {"step", 0, "opts.step must be a positive number"},
        {"step", kNaN, "opts.step must be a positive number"},
        {"step", 1, "opts.step must be below 1"},
        {"step", 1.5, "opts.step must be below 1"},
        {"verbose", 2, "opts.verbose must be true or false"},
        {"verbose", 0.5, "opts.verbose must be true or false"},
        {"verbose", kNaN, "opts.verbose must be true or false"},
        {"method", 3, "opts.method must be 'auto', 'nt' or 'dual'"},
        {"method", 0.5, "opts.method must be 'auto', 'nt' or 'dual'"},
        {"tolerance", 1, "unknown option 'tolerance'"},
        {"Tol", 1e-6, "unknown option 'Tol'"},
        {"oxcore", 1, "unknown option 'oxcore'"},
    };
    for (const OptionCase& c : cases) {
        SdpSettings s;
        const SdpSettings before = s;
        SdpError err{};
        EXPECT_FALSE(sdpSetOption(&s, c.name, c.value, &err)) << c.name << " = " << c.value;
        EXPECT_STREQ(err.id, "badOption") << c.name << " = " << c.value;
        EXPECT_NE(std::string(err.message).find(c.fragment), std::string::npos)
            << c.name << " = " << c.value << ": " << err.message;
        // A refused value leaves the settings as they were.
        EXPECT_TRUE(sameSettings(s, before)) << c.name << " = " << c.value;
    }
}

TEST(SdpSettings, AcceptedOptionsAreStored) {
    SdpSettings s;
    SdpError err{};
    const OptionCase cases[] = {
        {"tol", 1e-6, ""},  {"gapTol", 1e-7, ""}, {"presTol", 1e-9, ""}, {"dresTol", 2, ""}, {"reducedTol", 1e-5, ""},
        {"maxIter", 1, ""}, {"maxIter", 250, ""}, {"step", 0.5, ""},     {"verbose", 1, ""}, {"method", 2, ""}};
    for (const OptionCase& c : cases) EXPECT_TRUE(sdpSetOption(&s, c.name, c.value, &err)) << c.name << err.message;
    EXPECT_EQ(s.tol, 1e-6);
    EXPECT_EQ(s.gapTol, 1e-7);
    EXPECT_EQ(s.presTol, 1e-9);
    EXPECT_EQ(s.dresTol, 2);
    EXPECT_EQ(s.reducedTol, 1e-5);
    EXPECT_EQ(s.maxIter, 250);
    EXPECT_EQ(s.step, 0.5);
    EXPECT_EQ(s.verbose, 1);
    EXPECT_EQ(s.method, sdpMethodDual);
    EXPECT_TRUE(sdpCheckSettings(s, &err)) << err.message;
    EXPECT_TRUE(sdpSetOption(&s, "verbose", 0, &err));
    EXPECT_EQ(s.verbose, 0);
}

TEST(SdpSettings, ALooseTolTakesReducedTolWithIt) {
    SdpSettings s;
    SdpError err{};
    ASSERT_TRUE(sdpSetOption(&s, "tol", 0.1, &err)) << err.message;
    EXPECT_EQ(s.reducedTol, 0.1);
    EXPECT_TRUE(sdpCheckSettings(s, &err)) << err.message;
    EXPECT_FALSE(sdpSetOption(&s, "reducedTol", 0.01, &err));
    ASSERT_TRUE(sdpSetOption(&s, "reducedTol", 0.2, &err)) << err.message;
    ASSERT_TRUE(sdpSetOption(&s, "tol", 1e-8, &err)) << err.message;
    EXPECT_EQ(s.reducedTol, 0.2);  // a tighter tol leaves it
}

TEST(SdpSettings, MethodByName) {
    const struct {
        const char* name;
        SdpMethod method;
    } ok[] = {{"auto", sdpMethodAuto}, {"nt", sdpMethodNt}, {"pd", sdpMethodNt}, {"dual", sdpMethodDual}};
    for (const auto& c : ok) {
        SdpSettings s;
        s.method = sdpMethodDual;
        if (c.method == sdpMethodDual) s.method = sdpMethodAuto;
        SdpError err{};
        EXPECT_TRUE(sdpSetMethod(&s, c.name, &err)) << c.name;
        EXPECT_EQ(s.method, c.method) << c.name;
    }
    for (const char* name : {"", "NT", "primal-dual", "dual ", "hkm"}) {
        SdpSettings s;
        SdpError err{};
        EXPECT_FALSE(sdpSetMethod(&s, name, &err)) << name;
        EXPECT_STREQ(err.id, "badOption");
        EXPECT_NE(std::string(err.message).find("opts.method must be"), std::string::npos) << err.message;
        EXPECT_EQ(s.method, sdpMethodAuto);
    }
}

// A struct filled in directly goes through the same rules.
TEST(SdpSettings, FilledInStructsThatDoNotFit) {
    const struct {
        void (*damage)(SdpSettings*);
        const char* fragment;
    } cases[] = {
        {[](SdpSettings* s) { s->tol = 0; }, "opts.tol"},
        {[](SdpSettings* s) { s->tol = kNaN; }, "opts.tol"},
        {[](SdpSettings* s) { s->gapTol = -1; }, "opts.gapTol"},
        {[](SdpSettings* s) { s->presTol = kInf; }, "opts.presTol"},
        {[](SdpSettings* s) { s->dresTol = kNaN; }, "opts.dresTol"},
        {[](SdpSettings* s) { s->reducedTol = 1e-9; }, "opts.reducedTol must be at least opts.tol"},
        {[](SdpSettings* s) { s->maxIter = 0; }, "opts.maxIter"},
        {[](SdpSettings* s) { s->maxIter = -5; }, "opts.maxIter"},
        {[](SdpSettings* s) { s->step = 1; }, "opts.step must be below 1"},
        {[](SdpSettings* s) { s->step = 0; }, "opts.step"},
        {[](SdpSettings* s) { s->verbose = 3; }, "opts.verbose"},
        {[](SdpSettings* s) { s->method = static_cast<SdpMethod>(7); }, "opts.method"},
    };
    for (const auto& c : cases) {
        SdpSettings s;
        c.damage(&s);
        SdpError err{};
        EXPECT_FALSE(sdpCheckSettings(s, &err)) << c.fragment;
        EXPECT_STREQ(err.id, "badOption");
        EXPECT_NE(std::string(err.message).find(c.fragment), std::string::npos) << err.message;
    }
    SdpSettings zeroMeansTol;  // gapTol, presTol, dresTol 0: tol
    SdpError err{};
    EXPECT_TRUE(sdpCheckSettings(zeroMeansTol, &err));
}

TEST(SdpSettings, EveryListedNameIsAnOption) {
    int count = 0;
    for (const char* const* n = sdpOptionNames; *n != nullptr; ++n, ++count) {
        SdpSettings s;
        SdpError err{};
        // A value every numeric option refuses: the message names the option, not "unknown".
        EXPECT_FALSE(sdpSetOption(&s, *n, kNaN, &err));
        EXPECT_EQ(std::string(err.message).find("unknown"), std::string::npos) << *n << ": " << err.message;
        EXPECT_NE(std::string(err.message).find(std::string("opts.") + *n), std::string::npos) << err.message;
    }
    EXPECT_EQ(count, 9);
}

}  // namespace
