// The checks before a solve: settings by name and as a struct, and the
// problem description against its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sdp/solver.h"
#include "tests/support/core_problem.h"

namespace {

// Both values matter as bad input because NaN makes every ordered comparison false: a check
// written as x <= 0 lets NaN through, while !(x > 0) catches it. Infinity passes x > 0, so it
// needs a finiteness test of its own.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- Settings ----

struct OptionCase {
    // Also used for accepted values, where fragment is "" and is not looked at. Whole numbers,
    // flags and the method travel as double too, since sdpSetOption takes one numeric type; that
    // is why 1.5 iterations or half a flag can be asked for at all.
    const char* name;
    double value;
    const char* fragment;  // of the message
};

// Exact comparison is meant: an untouched setting has the same bits. A NaN that slipped into a
// field differs even from itself, so it shows up as a change. A new field of SdpSettings has to be
// added here, or a refused option could alter it without any test noticing.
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
    // The bounds are tried from both sides where they exist: step fails at 0 and already at 1, and
    // maxIter at 3e9 is whole and positive but above the int limit 2147483647. The value 1e-9 for
    // reducedTol is a good tolerance in itself and fails only against the default tol, which is
    // larger. Names match by exact case, so "Tol" is unknown.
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
        // Fresh settings for each row keep the cases independent; the reducedTol row relies on tol
        // still having its default.
        SdpSettings s;
        const SdpSettings before = s;
        SdpError err{};
        EXPECT_FALSE(sdpSetOption(&s, c.name, c.value, &err)) << c.name << " = " << c.value;
        EXPECT_STREQ(err.id, "badOption") << c.name << " = " << c.value;
        // Only a fragment is compared, so wording around it may change, but the option's name and
        // the rule it breaks must stay in the message.
        EXPECT_NE(std::string(err.message).find(c.fragment), std::string::npos)
            << c.name << " = " << c.value << ": " << err.message;
        // A refused value leaves the settings as they were.
        EXPECT_TRUE(sameSettings(s, before)) << c.name << " = " << c.value;
    }
}

TEST(SdpSettings, AcceptedOptionsAreStored) {
    SdpSettings s;
    SdpError err{};
    // The rows go into one struct in this order. tol comes before reducedTol, so 1e-5 is judged
    // against the new tol of 1e-6. maxIter is stored twice: 1 shows that the smallest count is
    // accepted, and the later 250 is what remains.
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
    // The numeric value 2 given above and the enumerator must mean the same method; callers
    // passing numbers depend on that mapping.
    EXPECT_EQ(s.method, sdpMethodDual);
    // Options accepted one at a time must also pass as a whole struct, otherwise a caller could
    // build settings by name that the solve then turns down.
    EXPECT_TRUE(sdpCheckSettings(s, &err)) << err.message;
    // The flag was 1 until here, so storing 0 proves that false is written and not taken for "not
    // given".
    EXPECT_TRUE(sdpSetOption(&s, "verbose", 0, &err));
    EXPECT_EQ(s.verbose, 0);
}

TEST(SdpSettings, ALooseTolTakesReducedTolWithIt) {
    SdpSettings s;
    SdpError err{};
    ASSERT_TRUE(sdpSetOption(&s, "tol", 0.1, &err)) << err.message;
    // The rule reducedTol >= tol has to hold after each call. Setting tol to 0.1 would break it
    // with the smaller default, so the setter raises reducedTol to 0.1 instead of refusing.
    EXPECT_EQ(s.reducedTol, 0.1);
    EXPECT_TRUE(sdpCheckSettings(s, &err)) << err.message;
    // 0.01 is below the current tol of 0.1, so it is refused although it would be fine with the
    // default tol. The next call with 0.2 satisfies the rule and is stored.
    EXPECT_FALSE(sdpSetOption(&s, "reducedTol", 0.01, &err));
    ASSERT_TRUE(sdpSetOption(&s, "reducedTol", 0.2, &err)) << err.message;
    ASSERT_TRUE(sdpSetOption(&s, "tol", 1e-8, &err)) << err.message;
    EXPECT_EQ(s.reducedTol, 0.2);  // a tighter tol leaves it
}

TEST(SdpSettings, MethodByName) {
    // "pd" is a second name for the same method as "nt", so the table maps two strings to one
    // enumerator.
    const struct {
        const char* name;
        SdpMethod method;
    } ok[] = {{"auto", sdpMethodAuto}, {"nt", sdpMethodNt}, {"pd", sdpMethodNt}, {"dual", sdpMethodDual}};
    for (const auto& c : ok) {
        SdpSettings s;
        // The struct starts from a method other than the expected one. The default is auto, so
        // without this the "auto" row would pass even if sdpSetMethod wrote nothing.
        s.method = sdpMethodDual;
        if (c.method == sdpMethodDual) s.method = sdpMethodAuto;
        SdpError err{};
        EXPECT_TRUE(sdpSetMethod(&s, c.name, &err)) << c.name;
        EXPECT_EQ(s.method, c.method) << c.name;
    }
    // Names are matched whole: other case, a trailing space, a longer spelling and the empty
    // string are refused. The last check of the loop shows that the default method survives a
    // refusal.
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
    // These lambdas write fields directly and so bypass sdpSetOption, which is why
    // sdpCheckSettings must repeat its rules. The method case uses 3 because converting a number
    // outside the range of an enum without a fixed underlying type is undefined in C++; 3 names no
    // method but can still be held.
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
        {[](SdpSettings* s) { s->method = static_cast<SdpMethod>(3); }, "opts.method"},  // in the enum's range
    };
    for (const auto& c : cases) {
        SdpSettings s;
        c.damage(&s);
        SdpError err{};
        EXPECT_FALSE(sdpCheckSettings(s, &err)) << c.fragment;
        EXPECT_STREQ(err.id, "badOption");
        EXPECT_NE(std::string(err.message).find(c.fragment), std::string::npos) << err.message;
    }
    // Zero is legal here for the three tolerances although sdpSetOption refuses it by name: in the
    // struct it stands for "use tol", and that is what a default struct contains.
    SdpSettings zeroMeansTol;  // gapTol, presTol, dresTol 0: tol
    SdpError err{};
    EXPECT_TRUE(sdpCheckSettings(zeroMeansTol, &err));
}

TEST(SdpSettings, EveryListedNameIsAnOption) {
    int count = 0;
    // The list ends with a null pointer, not with a count, so this loop would run off the end
    // without that terminator.
    for (const char* const* n = sdpOptionNames; *n != nullptr; ++n, ++count) {
        SdpSettings s;
        // NaN is refused by numeric limits, whole-number checks, flags and the method alike, so
        // one value serves for the whole list without knowing what each option accepts.
        SdpError err{};
        // A value every numeric option refuses: the message names the option, not "unknown".
        EXPECT_FALSE(sdpSetOption(&s, *n, kNaN, &err));
        EXPECT_EQ(std::string(err.message).find("unknown"), std::string::npos) << *n << ": " << err.message;
        EXPECT_NE(std::string(err.message).find(std::string("opts.") + *n), std::string::npos) << err.message;
    }
    // Nine names for the nine fields compared in sameSettings. A new option needs its name in the
    // list and this number raised; the loop alone would not notice a name left out.
    EXPECT_EQ(count, 9);
}

// ---- Problems ----

// One small valid problem with every part: an LMI block of order 3 with
// terms of every kind (random factors) and its At from the dense reference
// of the tests, one LP row, one equality, bounds on both scalars, and a
// floor and a ceil on the symmetric and skew blocks of order 2. N = 8.
struct Fixture {
    // The members from here down own the data, while lmi, the bounds and p hold raw pointers into
    // them. A damage may overwrite elements in place, but growing one of these vectors could move
    // its storage and leave p pointing at freed memory.
    oxtest::CoreProblem core;
    std::vector<oxtest::Input> in;  // the block's oxcore inputs
    // constTerm is 3 x 3 by columns, so entry (i, j) counted from 0 sits at i + 3 * j; element 3
    // is row 1, column 2 in the one-based terms of the messages.
    std::vector<double> c, constTerm{4, 1, 0, 1, 4, 1, 0, 1, 4};
    std::vector<SdpIndex> atStart, atRow;
    std::vector<double> atValue;
    // Column starts with N + 1 = 9 entries: column t owns the values from start[t] up to start[t +
    // 1]. Here column 1 holds 1 and column 8 holds -1, both in row 0, so the LP row involves x1 -
    // x8 and the bound 5.
    std::vector<SdpIndex> gStart{0, 1, 1, 1, 1, 1, 1, 1, 2}, gRow{0, 0};
    std::vector<double> gValue{1, -1}, h{5};
    // Only column 4 has an entry, so the equality reads 2 * x4 = 1. Variable 4 is the single
    // variable of the skew block, after the three of the symmetric one.
    std::vector<SdpIndex> eStart{0, 0, 0, 0, 1, 1, 1, 1, 1}, eRow{0};
    std::vector<double> eValue{2}, f{1};
    // One entry per scalar variable, with infinities for the open sides: the first scalar is at
    // least -1, the second at most 2.
    std::vector<double> lo{-1, -kInf}, up{kInf, 2};
    std::vector<double> floorSym{0, 0, 0, 0}, floorSkew{0, 0, 0, 0};
    std::vector<double> ceilSym{3, 0.5, 0.5, 2}, ceilSkew{0, 0.25, 0, 0};
    // A damage is a plain function pointer and cannot own anything. Replacement arrays go here so
    // that they live as long as the fixture whose pointers are turned to them.
    std::vector<double> spare;  // other data for a damage
    SdpLmi lmi;
    SdpHermBound floorBound, ceilBound;
    SdpProblem p;

    // Order matters: the vectors are filled completely first, and only then are their data()
    // pointers taken. Filling atRow or atValue after lmi.At is set could reallocate them and leave
    // dangling pointers.
    Fixture() {
        oxtest::CoreShape shape;
        // The variables add up to 8: 3 for the symmetric block of order 2, 1 for the skew block of
        // order 2, 2 for the 2 x 1 rectangular block and 2 scalars. They are numbered in that
        // order, so the scalars are variables 7 and 8.
        shape.d = 3;
        shape.sym = {{2, 1, 1, 1}};
        shape.skew = {{2, 1}};
        shape.rect = {{2, 1, 1}};
        shape.scalar = {{1, 0}, {0, 1}};
        // The fixed seed gives the same factors in every fixture, so a case sees the same numbers
        // on each run and the two fixtures built for one damage agree.
        oxtest::Rng rng(11);
        core = oxtest::randomProblem(shape, rng);
        in = oxtest::coreInputs(core, 1, 0);
        const int N = core.N, d = 3;
        // Costs 1 to 8, different and nonzero.
        for (int j = 0; j < N; ++j) c.push_back(j + 1);
        // Column t of At: the terms at e_t, from the dense reference.
        atStart.push_back(0);
        // The terms are linear in the variables, so evaluating them at the unit vector e_t gives
        // exactly the coefficient matrix of variable t, stored as a column of length 9. Building
        // it from the dense reference and not from solver code makes the agreement check in
        // sdpCheck an independent one.
        for (int t = 0; t < N; ++t) {
            std::vector<double> e(N, 0.0);
            e[t] = 1;
            const oxtest::Mat M = oxtest::blockTerms(core, e);
            for (int k = 0; k < d * d; ++k)
                if (M.v[k] != 0) {
                    // k runs upward, so the row indices in a column are strictly increasing, as
                    // sdpCheck demands. Zero entries are left out.
                    atRow.push_back(k);
                    atValue.push_back(M.v[k]);
                }
            // The running total is both the end of column t and the start of column t + 1; with
            // the leading 0 this gives N + 1 starts.
            atStart.push_back(static_cast<SdpIndex>(atRow.size()));
        }

        lmi.d = d;
        lmi.constTerm = constTerm.data();
        lmi.symCounts = in[1].v.data();
        lmi.symPlusFactors = in[2].v.data();
        lmi.symMinusFactors = in[3].v.data();
        lmi.symPairLeft = in[4].v.data();
        lmi.symPairRight = in[5].v.data();
        lmi.symPlusRows = in[2].m;
        lmi.symMinusRows = in[3].m;
        // One row count covers both factors of a symmetric pair, and likewise of a skew pair. The
        // rectangular pair needs two: the left factor has 2 rows and the right one 1, from the 2 x
        // 1 block.
        lmi.symPairRows = in[4].m;
        lmi.skewCounts = in[7].v.data();
        lmi.skewPairLeft = in[8].v.data();
        lmi.skewPairRight = in[9].v.data();
        lmi.skewPairRows = in[8].m;
        lmi.rectCounts = in[11].v.data();
        lmi.rectPairLeft = in[12].v.data();
        lmi.rectPairRight = in[13].v.data();
        lmi.rectLeftRows = in[12].m;
        lmi.rectRightRows = in[13].m;
        lmi.scalarCounts = in[15].v.data();
        lmi.scalarPlusColumns = in[16].v.data();
        lmi.scalarMinusColumns = in[17].v.data();
        lmi.scalarPlusCols = in[16].n;
        lmi.scalarMinusCols = in[17].n;
        // The column stride of the scalar columns is separate from d, and the checks compare the
        // two. Factors have the variables' rows and d columns, while scalar columns are the other
        // way round, with d rows.
        lmi.scalarPlusLd = in[16].m;
        lmi.scalarMinusLd = in[17].m;
        lmi.At = SdpSparse{d * d, N, atStart.data(), atRow.data(), atValue.data()};

        // The two leading indices choose the symmetric and skew block, counted from 0 here but
        // from 1 in messages. Then come the order, the two matrices, their column stride and two
        // shapes left empty, meaning that no outer dimensions are declared.
        floorBound = SdpHermBound{0, 0, 2, floorSym.data(), floorSkew.data(), 2, {}, {}};
        ceilBound = SdpHermBound{0, 0, 2, ceilSym.data(), ceilSkew.data(), 2, {}, {}};

        // The layout begins with four counts (symmetric, skew, rectangular, scalar), followed by
        // one order per square block and two sizes per rectangular one: 4 + 1 + 1 + 2 = 8 entries
        // here.
        p.layout = in[0].v.data();
        p.layoutLength = static_cast<int64_t>(in[0].v.size());
        p.c = c.data();
        p.lmi = &lmi;
        p.nLmi = 1;
        p.G = SdpSparse{1, N, gStart.data(), gRow.data(), gValue.data()};
        p.h = h.data();
        p.E = SdpSparse{1, N, eStart.data(), eRow.data(), eValue.data()};
        p.f = f.data();
        p.lo = lo.data();
        p.up = up.data();
        p.floors = &floorBound;
        p.nFloor = 1;
        p.ceils = &ceilBound;
        p.nCeil = 1;
    }
    // A copy would have its own vectors while its p and lmi still pointed into the original, so a
    // damage to the copy would miss the problem being checked.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
};

// The lambdas must not capture, since they are stored as plain function pointers; whatever they
// need has to come from the Fixture argument.
struct Refusal {
    const char* what;
    void (*damage)(Fixture&);
    const char* id;
    const char* fragment;  // of the message
};

void expectRefused(const Refusal& r) {
    // A new fixture per case means that a refusal can come only from this one damage. The id is
    // compared exactly because callers may branch on it, the text only in part.
    Fixture fx;
    r.damage(fx);
    SdpError err{};
    EXPECT_FALSE(sdpCheck(fx.p, &err)) << r.what;
    EXPECT_STREQ(err.id, r.id) << r.what << ": " << err.message;
    EXPECT_NE(std::string(err.message).find(r.fragment), std::string::npos) << r.what << ": " << err.message;
}

// The base of the refusal tests: they mean something only if the undamaged problem passes.
TEST(SdpCheck, TheFixtureIsValid) {
    Fixture fx;
    // The cases below have these sizes written into them, such as x.atStart[8] for the end of the
    // last column and "2 x 3" in messages, so a changed shape should stop here first.
    ASSERT_EQ(fx.core.N, 8);
    ASSERT_EQ(fx.lmi.symPlusRows, 2);
    SdpError err{};
    EXPECT_TRUE(sdpCheck(fx.p, &err)) << err.id << ": " << err.message;
    fx.lmi.At = SdpSparse{};  // At left out: the solver forms it
    EXPECT_TRUE(sdpCheck(fx.p, &err)) << err.id << ": " << err.message;
}

TEST(SdpCheck, LayoutCostAndBlockShapesThatDoNotFit) {
    // Messages count from 1, the damages from 0: writing 1.5 to v[4] is reported as entry 5.
    // Raising the first count from 1 to 2 asks for one more order, hence 9 entries wanted against
    // 8 present.
    const Refusal cases[] = {
        {"no layout", [](Fixture& x) { x.p.layout = nullptr; }, "badLayout", "layout must be a vector of non-negative"},
        {"layout of 3 entries", [](Fixture& x) { x.p.layoutLength = 3; }, "badLayout", "it has 3 entries"},
        {"size entry 1.5", [](Fixture& x) { x.in[0].v[4] = 1.5; }, "badLayout", "entry 5 is 1.5"},
        {"negative count", [](Fixture& x) { x.in[0].v[3] = -2; }, "badLayout", "entry 4 is -2"},
        {"NaN count", [](Fixture& x) { x.in[0].v[0] = kNaN; }, "badLayout", "entry 1 is nan"},
        {"count past 2^31-1", [](Fixture& x) { x.in[0].v[1] = 4294967296.0; }, "badLayout", "entry 2"},
        {"counts longer than the layout", [](Fixture& x) { x.in[0].v[0] = 2; }, "badLayout",
         "layout has 8 entries, its counts give 9"},
        {"2^32 packed entries",
         [](Fixture& x) {
             // One rectangular block of 65536 x 65536 gives 2^32 variables, which would wrap to 0
             // in 32-bit arithmetic. The rest of the fixture no longer fits this layout either, so
             // the expected id also requires the layout to be judged first.
             x.spare = {0, 0, 1, 0, 65536, 65536};
             x.p.layout = x.spare.data();
             x.p.layoutLength = 6;
         },
         "badLayout", "more than 2^31-1 packed variables"},
        {"c held 8 x 2",
         [](Fixture& x) {
             // A raw pointer has no dimensions, so SdpShape carries those the caller holds, with
             // true marking them as declared. Only the declaration changes here; the array still
             // has 8 values.
             x.p.cShape = SdpShape{8, 2, true};
         },
         "badCost", "c must be a real finite 8 x 1 vector (it is 8 x 2)"},
        {"c held as a row",
         [](Fixture& x) {
             // The number of values is right, but a cost vector must be a column. The bounds are
             // more lenient and pass as a row or a column.
             x.p.cShape = SdpShape{1, 8, true};
         },
         "badCost", "it is 1 x 8"},
        {"no c", [](Fixture& x) { x.p.c = nullptr; }, "badCost", "it is missing"},
        {"c with NaN", [](Fixture& x) { x.c[2] = kNaN; }, "badCost", "entry 3 is nan"},
        {"c with Inf", [](Fixture& x) { x.c[7] = -kInf; }, "badCost", "entry 8 is -inf"},
        {"blocks without their array", [](Fixture& x) { x.p.lmi = nullptr; }, "badLmi", "prob.lmi must be a cell"},
        {"negative block count", [](Fixture& x) { x.p.nLmi = -1; }, "badLmi", "prob.lmi"},
        {"constTerm held 3 x 2",
         [](Fixture& x) {
             // The declared shape counts even though d is still 3 and the values are in order.
             x.lmi.constTermShape = SdpShape{3, 2, true};
         },
         "badConstTerm", "lmi{1}.constTerm must be a real finite square matrix (it is 3 x 2)"},
        {"constTerm empty", [](Fixture& x) { x.lmi.d = 0; }, "badConstTerm", "it is empty"},
        {"no constTerm", [](Fixture& x) { x.lmi.constTerm = nullptr; }, "badConstTerm", "it is missing"},
        {"constTerm with Inf", [](Fixture& x) { x.constTerm[3] = kInf; }, "badConstTerm", "entry (1, 2) is inf"},
        {"constTerm not symmetric", [](Fixture& x) { x.constTerm[1] = 1 + 1e-9; }, "badConstTerm",
         "lmi{1}.constTerm is not symmetric"},
    };
    for (const Refusal& r : cases) expectRefused(r);
}

TEST(SdpCheck, CountsAndFactorsThatDoNotFit) {
    const Refusal cases[] = {
        {"symCounts held 3 x 1",
         [](Fixture& x) {
             // Three entries as wanted, but the table has one row per block and one column per
             // kind of term, so the transposed shape is refused.
             x.lmi.symCountsShape = SdpShape{3, 1, true};
         },
         "badCounts", "lmi{1}.symCounts is not 1 x 3 non-negative integers (it is 3 x 1)"},
        {"scalarCounts held empty",
         [](Fixture& x) {
             // The pointer still has valid values behind it; a declared empty shape is
             // nevertheless judged as the table's real size.
             x.lmi.scalarCountsShape = SdpShape{0, 0, true};
         },
         "badCounts", "lmi{1}.scalarCounts is not 2 x 2"},
        {"symCounts held without values",
         [](Fixture& x) {
             x.lmi.symCountsShape = SdpShape{1, 3, true};
             // With a correct declared shape and a null pointer the message speaks of missing
             // values. Without a declared shape, a null table is described by the factor rows that
             // depend on it.
             x.lmi.symCounts = nullptr;
         },
         "badCounts", "its values are missing"},
        {"negative count", [](Fixture& x) { x.in[7].v[0] = -1; }, "badCounts",
         "lmi{1}.skewCounts is not 1 x 1 non-negative integers (entry (1, 1) is -1)"},
        {"count 1.5", [](Fixture& x) { x.in[15].v[3] = 1.5; }, "badCounts", "entry (2, 2) is 1.5"},
        {"count NaN", [](Fixture& x) { x.in[11].v[0] = kNaN; }, "badCounts", "rectCounts"},
        {"counts of 2^32 rows", [](Fixture& x) { x.in[1].v[0] = 2147483647; }, "badCounts",
         "more than 2^31-1 factor rows"},
        {"scalarCounts missing", [](Fixture& x) { x.lmi.scalarCounts = nullptr; }, "badCounts",
         "lmi{1}.scalarCounts is missing, but the block has 1 added and 1 subtracted scalar columns"},
        {"symCounts missing", [](Fixture& x) { x.lmi.symCounts = nullptr; }, "badCounts",
         "lmi{1}.symCounts is missing, but symPlusFactors has 2 rows"},
        {"rectCounts missing", [](Fixture& x) { x.lmi.rectCounts = nullptr; }, "badCounts",
         "lmi{1}.rectCounts is missing, but rectPairLeft has 2 rows"},
        {"symPlusFactors of 3 rows", [](Fixture& x) { x.lmi.symPlusRows = 3; }, "badFactors",
         "lmi{1}.symPlusFactors must be a real finite 2 x 3 matrix (it has 3 rows)"},
        {"rectPairRight without rows", [](Fixture& x) { x.lmi.rectRightRows = 0; }, "badFactors",
         "lmi{1}.rectPairRight must be a real finite 1 x 3 matrix (it has 0 rows)"},
        {"factor held without columns",
         [](Fixture& x) {
             // Index 4 of factorShape belongs to skewPairLeft. A declared factor without columns
             // holds no values, so it counts as 0 rows whatever its row number says.
             x.lmi.factorShape[4] = SdpShape{2, 0, true};
         },
         "badFactors", "lmi{1}.skewPairLeft must be a real finite 2 x 3 matrix (it has 0 rows)"},
        {"factor rows for a block without terms",
         [](Fixture& x) {
             // The count now asks for no subtracted rows while the factor still brings 2. Surplus
             // rows are refused as well as missing ones.
             x.in[1].v[1] = 0;  // no subtracted term in the symmetric block
         },
         "badFactors", "lmi{1}.symMinusFactors must be a real finite 0 x 3 matrix (it has 2 rows)"},
        {"factor held with 2 columns",
         [](Fixture& x) {
             // Only one factor departs from 3 columns, so the factor is blamed. When the declared
             // factors agree with each other against constTerm, the blame moves to constTerm, as
             // in a later case.
             x.lmi.factorShape[0] = SdpShape{2, 2, true};
         },
         "badFactors", "lmi{1}.symPlusFactors must be a real finite 2 x 3 matrix (it has 2 columns)"},
        {"factor without values", [](Fixture& x) { x.lmi.symPairRight = nullptr; }, "badFactors",
         "lmi{1}.symPairRight is missing"},
        {"NaN in a factor", [](Fixture& x) { x.in[5].v[3] = kNaN; }, "badFactors",
         "lmi{1}.symPairRight holds nan at row 2, column 2; factor values must be finite"},
        {"NaN in scalar columns", [](Fixture& x) { x.in[16].v[1] = kNaN; }, "badFactors",
         "lmi{1}.scalarPlusColumns holds nan at row 2, column 1; scalar columns must be finite"},
        {"Inf in scalar columns", [](Fixture& x) { x.in[17].v[2] = kInf; }, "badFactors",
         "scalarMinusColumns holds inf"},
        {"scalar columns of the wrong count", [](Fixture& x) { x.lmi.scalarPlusCols = 2; }, "badFactors",
         "scalar columns must be d x 1 (added) and d x 1 (subtracted) (scalarPlusColumns has 2 columns)"},
        {"scalar columns with fewer rows than d", [](Fixture& x) { x.lmi.scalarMinusLd = 2; }, "badFactors",
         "scalarMinusColumns has 2 rows; constTerm makes d = 3"},
        {"scalar columns without values", [](Fixture& x) { x.lmi.scalarMinusColumns = nullptr; }, "badFactors",
         "lmi{1}.scalarMinusColumns is missing"},
        // A constant term of 2 x 2 for factors of 3 columns (as a host gateway holds them) ...
        {"constTerm smaller than the factors",
         [](Fixture& x) {
             x.spare = {1, 0, 0, 1};
             x.lmi.constTerm = x.spare.data();
             x.lmi.d = 2;
             x.lmi.constTermShape = SdpShape{2, 2, true};
             // The declared factors must agree on 3 columns for the message to name constTerm.
             // Index 7 is then set apart because rectPairRight has 1 row and not 2.
             for (SdpShape& s : x.lmi.factorShape) s = SdpShape{2, 3, true};
             x.lmi.factorShape[7] = SdpShape{1, 3, true};
         },
         "badConstTerm", "lmi{1}.constTerm is 2 x 2, but every factor of the block is of order 3"},
        // ... and of 4 x 4 for scalar columns of 3 rows (no shapes held).
        {"constTerm larger than the scalar columns",
         [](Fixture& x) {
             x.spare.assign(16, 0.0);
             // In a 4 x 4 matrix stored by columns the diagonal lies 5 elements apart, so this
             // writes the identity.
             for (int i = 0; i < 4; ++i) x.spare[i * 5] = 1;
             x.lmi.constTerm = x.spare.data();
             x.lmi.d = 4;
             // With counts and factor rows both gone, the scalar columns of 3 rows are the only
             // evidence of the order. Clearing the counts alone would instead raise the "symCounts
             // is missing" message.
             x.lmi.symCounts = x.lmi.skewCounts = x.lmi.rectCounts = nullptr;
             x.lmi.symPlusRows = x.lmi.symMinusRows = x.lmi.symPairRows = 0;
             x.lmi.skewPairRows = x.lmi.rectLeftRows = x.lmi.rectRightRows = 0;
         },
         "badConstTerm", "lmi{1}.constTerm is 4 x 4, but every factor of the block is of order 3"},
    };
    for (const Refusal& r : cases) expectRefused(r);
}

TEST(SdpCheck, AtThatDoesNotFitOrDisagrees) {
    // The structure of the sparse matrix is damaged first, then values with an intact structure.
    // The latter can be found only by comparing At with the terms formed from the factors.
    const Refusal cases[] = {
        {"At 3 x 2",
         [](Fixture& x) {
             x.lmi.At = SdpSparse{3, 2, nullptr, nullptr, nullptr};
         },
         "badAt", "lmi{1}.At must be a real finite 9 x 8 matrix (it is 3 x 2)"},
        {"At with a row index past d^2", [](Fixture& x) { x.atRow[x.atStart[1] - 1] = 9; }, "badAt",
         "row index 10 in column 1 is outside 1..9"},
        {"At with a negative row index", [](Fixture& x) { x.atRow[0] = -1; }, "badAt", "row index 0 in column 1"},
        {"At with rows out of order", [](Fixture& x) { std::swap(x.atRow[0], x.atRow[1]); }, "badAt",
         "the row indices of column 1 are not increasing"},
        {"At with a NaN", [](Fixture& x) { x.atValue[2] = kNaN; }, "badAt", "is nan"},
        {"At starts not from 0", [](Fixture& x) { x.atStart[0] = 1; }, "badAt", "do not begin at 0"},
        {"At starts decreasing", [](Fixture& x) { x.atStart[3] = x.atStart[2] - 1; }, "badAt", "decrease at column 3"},
        {"At off by 1 % in one entry", [](Fixture& x) { x.atValue[x.atStart[5]] *= 1.01; }, "badAt",
         "lmi{1}.At does not agree with the block's factors"},
        {"At without the last variable",
         [](Fixture& x) {
             // Zeroing the values keeps starts and rows valid, so only the comparison can tell
             // that variable 8 has lost its term.
             for (SdpIndex k = x.atStart[7]; k < x.atStart[8]; ++k) x.atValue[k] = 0;
         },
         "badAt", "does not agree"},
        {"At of the lower triangle alone",
         [](Fixture& x) {
             // A row index k stands for row k % 3 and column k / 3: k = 3 is (0, 1), above the
             // diagonal, and is zeroed, while k = 1 is (1, 0) and stays. At must hold both
             // triangles.
             for (size_t k = 0; k < x.atRow.size(); ++k)
                 if (x.atRow[k] % 3 < x.atRow[k] / 3) x.atValue[k] = 0;  // row < column: upper
         },
         "badAt", "does not agree"},
        {"At with two columns swapped",
         [](Fixture& x) {
             // Variables 7 and 8 (the scalars) have one entry pattern each; their values traded.
             x.spare = x.atValue;
             const SdpIndex a = x.atStart[6], b = x.atStart[7], n = x.atStart[7] - x.atStart[6];
             // Values can be traded only between columns with equally many entries. If the counts
             // ever differed, nothing would be swapped and the case would fail for want of a
             // refusal, so it cannot pass unnoticed.
             if (x.atStart[8] - b == n && n > 0)
                 for (SdpIndex k = 0; k < n; ++k) std::swap(x.atValue[a + k], x.atValue[b + k]);
         },
         "badAt", "does not agree"},
    };
    for (const Refusal& r : cases) expectRefused(r);
}

TEST(SdpCheck, LpBoundsEqualitiesAndHermitianBoundsThatDoNotFit) {
    const Refusal cases[] = {
        {"G of 7 columns", [](Fixture& x) { x.p.G.cols = 7; }, "badLp",
         "lp.G must be nl x 8 and lp.h nl x 1, real and finite (lp.G is 1 x 7)"},
        {"G with a row index past nl", [](Fixture& x) { x.gRow[1] = 1; }, "badLp", "row index 2 in column 8"},
        {"G with Inf", [](Fixture& x) { x.gValue[0] = kInf; }, "badLp", "entry (1, 1) is inf"},
        {"h NaN", [](Fixture& x) { x.h[0] = kNaN; }, "badLp", "lp.h(1) is nan"},
        {"h held 2 x 1",
         [](Fixture& x) {
             x.p.hShape = SdpShape{2, 1, true};
         },
         "badLp", "lp.h is 2 x 1"},
        {"h held without rows while G is empty",
         [](Fixture& x) {
             x.p.G = SdpSparse{0, 8, nullptr, nullptr, nullptr};
             // An h of one entry for a G without rows is a mismatch, not a harmless leftover. The
             // accepted counterpart declares h as 0 x 0.
             x.p.hShape = SdpShape{1, 1, true};
         },
         "badLp", "lp.h is 1 x 1"},
        {"no h", [](Fixture& x) { x.p.h = nullptr; }, "badLp", "lp.h is missing"},
        {"lo held with 1 entry",
         [](Fixture& x) {
             x.p.loShape = SdpShape{1, 1, true};
         },
         "badBounds",
         "lo and up must hold 2 entries each with lo < up (+-Inf for none; [] for no bounds at all) (lo has 1 "
         "entries)"},
        {"up held without values",
         [](Fixture& x) {
             // Two declared entries and no values is an error, whereas a null pointer with no
             // shape or an empty one means no upper bounds.
             x.p.upShape = SdpShape{2, 1, true};
             x.p.up = nullptr;
         },
         "badBounds", "up is missing"},
        {"lo held empty with values behind it",
         [](Fixture& x) {
             // Declared empty but with a pointer set is contradictory, so it is refused instead of
             // being read as "no bounds".
             x.p.loShape = SdpShape{0, 0, true};
         },
         "badBounds", "lo is empty but not null"},
        {"lo NaN", [](Fixture& x) { x.lo[1] = kNaN; }, "badBounds", "lo(2) is nan"},
        {"lo = +Inf", [](Fixture& x) { x.lo[0] = kInf; }, "badBounds", "lo(1) is inf"},
        {"up = -Inf", [](Fixture& x) { x.up[1] = -kInf; }, "badBounds", "up(2) is -inf"},
        {"up NaN", [](Fixture& x) { x.up[0] = kNaN; }, "badBounds", "up(1) is nan"},
        {"lo = up", [](Fixture& x) { x.lo[1] = 2; }, "badBounds", "lo(2) = 2 is not below up(2) = 2"},
        {"E of 9 columns", [](Fixture& x) { x.p.E.cols = 9; }, "badEquality",
         "E must be ne x 8 and f ne x 1, real and finite (E is 1 x 9)"},
        {"E with NaN", [](Fixture& x) { x.eValue[0] = kNaN; }, "badEquality", "entry (1, 4) is nan"},
        {"f held with 2 entries",
         [](Fixture& x) {
             x.p.fShape = SdpShape{1, 2, true};
         },
         "badEquality", "f is 1 x 2"},
        {"f Inf", [](Fixture& x) { x.f[0] = kInf; }, "badEquality", "f(1) is inf"},
        {"no f", [](Fixture& x) { x.p.f = nullptr; }, "badEquality", "f is missing"},
        {"floor on symmetric block 2", [](Fixture& x) { x.floorBound.symIndex = 1; }, "badFloor",
         "prob.floor(1): symIndex must be 1..1 and skewIndex 1..1"},
        {"ceil on skew block 0", [](Fixture& x) { x.ceilBound.skewIndex = -1; }, "badFloor",
         "prob.ceil(1): symIndex must be 1..1 and skewIndex 1..1"},
        {"floor of the wrong order", [](Fixture& x) { x.floorBound.n = 3; }, "badFloor",
         "prob.floor(1): its order n is 3, its blocks have order 2"},
        {"Lsym held 1 x 2",
         [](Fixture& x) {
             x.floorBound.symShape = SdpShape{1, 2, true};
         },
         "badFloor", "prob.floor(1): Lsym and Lskew must be real finite with 2 rows and columns (Lsym is 1 x 2)"},
        {"Uskew held with other rows than Usym",
         [](Fixture& x) {
             x.ceilBound.symShape = SdpShape{2, 2, true};
             // Usym is declared correctly so that the message has to single out Uskew.
             x.ceilBound.skewShape = SdpShape{3, 2, true};
         },
         "badFloor", "Uskew is 3 x 2"},
        {"bounds of column stride 1", [](Fixture& x) { x.ceilBound.ld = 1; }, "badFloor", "column stride is 1"},
        {"no Lskew", [](Fixture& x) { x.floorBound.boundSkew = nullptr; }, "badFloor", "Lskew is missing"},
        {"Usym with NaN above the diagonal", [](Fixture& x) { x.ceilSym[2] = kNaN; }, "badFloor", "Usym(1, 2) is nan"},
        {"Uskew with Inf above the diagonal", [](Fixture& x) { x.ceilSkew[2] = kInf; }, "badFloor",
         "Uskew(1, 2) is inf"},
        {"floors without their array", [](Fixture& x) { x.p.floors = nullptr; }, "badFloor",
         "prob.floor must be a struct array"},
        {"no inequality at all",
         [](Fixture& x) {
             // The equality stays in place, which shows that equalities do not count as an
             // inequality: the problem needs a block, an LP row, a scalar bound or a floor or
             // ceil.
             x.p.nLmi = 0;
             x.p.G = SdpSparse{};
             x.p.lo = x.p.up = nullptr;
             x.p.nFloor = x.p.nCeil = 0;
         },
         "noCone", "the problem has no inequality"},
        {"bounds held empty are none",
         [](Fixture& x) {
             x.p.nLmi = 0;
             x.p.G = SdpSparse{};
             // Empty shapes with null pointers must be treated just like bounds never given, and
             // so must not count as an inequality.
             x.p.loShape = x.p.upShape = SdpShape{0, 0, true};
             x.p.lo = x.p.up = nullptr;
             x.p.nFloor = x.p.nCeil = 0;
         },
         "noCone", "no LMI, LP row or bound"},
    };
    for (const Refusal& r : cases) expectRefused(r);
}

TEST(SdpCheck, TheThreeFaultsOfTheOldFactorColumnMessageEachHaveTheirOwn) {
    std::string messages[3];
    const Refusal cases[3] = {
        {"constTerm of the wrong size",
         [](Fixture& x) {
             x.spare = {1, 0, 0, 1};
             x.lmi.constTerm = x.spare.data();
             x.lmi.d = 2;
             x.lmi.symCounts = x.lmi.skewCounts = x.lmi.rectCounts = nullptr;
             x.lmi.symPlusRows = x.lmi.symMinusRows = x.lmi.symPairRows = 0;
             x.lmi.skewPairRows = x.lmi.rectLeftRows = x.lmi.rectRightRows = 0;
             // Both scalar columns have the same row count, 1, and it disagrees with d = 2; the
             // message is expected to name constTerm and not the columns.
             x.lmi.scalarPlusLd = x.lmi.scalarMinusLd = 1;  // scalar columns of 1 row for d = 2
             x.lmi.At = SdpSparse{};
         },
         "badConstTerm", "constTerm is 2 x 2"},
        {"count table missing", [](Fixture& x) { x.lmi.scalarCounts = nullptr; }, "badCounts", "is missing"},
        {"NaN in factor columns", [](Fixture& x) { x.in[17].v[0] = kNaN; }, "badFactors", "holds nan"},
    };
    for (int k = 0; k < 3; ++k) {
        expectRefused(cases[k]);
        // expectRefused keeps its message to itself, so the same damage is applied to a second
        // fixture to collect the text for the comparison below.
        Fixture fx;
        cases[k].damage(fx);
        SdpError err{};
        sdpCheck(fx.p, &err);
        messages[k] = err.message;
    }
    EXPECT_NE(messages[0], messages[1]);
    EXPECT_NE(messages[1], messages[2]);
    EXPECT_NE(messages[0], messages[2]);
}

TEST(SdpCheck, AcceptedProblems) {
    const struct {
        const char* what;
        void (*change)(Fixture&);
    } cases[] = {
        {"as built", [](Fixture&) {}},
        {"shapes held as they should be",
         [](Fixture& x) {
             // Bounds are declared once as a row and once as a column, and both pass. The factor
             // loop gives rectPairRight 2 x 3 as well although it has 1 row, so this case also
             // shows that the row number is taken from rectRightRows.
             x.p.cShape = SdpShape{8, 1, true};
             x.p.hShape = SdpShape{1, 1, true};
             x.p.fShape = SdpShape{1, 1, true};
             x.p.loShape = SdpShape{1, 2, true};
             x.p.upShape = SdpShape{2, 1, true};
             x.lmi.constTermShape = SdpShape{3, 3, true};
             x.lmi.symCountsShape = SdpShape{1, 3, true};
             x.lmi.scalarCountsShape = SdpShape{2, 2, true};
             for (SdpShape& s : x.lmi.factorShape) s = SdpShape{2, 3, true};
             x.floorBound.symShape = x.floorBound.skewShape = SdpShape{2, 2, true};
         }},
        {"no bounds (null, and held empty)",
         [](Fixture& x) {
             // lo uses a plain null pointer and upShape adds a declared 0 x 0, so both ways of
             // saying "no bounds" are covered in one problem.
             x.p.lo = nullptr;
             x.p.up = nullptr;
             x.p.upShape = SdpShape{0, 0, true};
         }},
        {"only bounds",
         [](Fixture& x) {
             x.p.nLmi = 0;
             // h still points at a value, which does not matter while G has no rows and no shape
             // of h is declared. The scalar bounds alone are enough inequality.
             x.p.G = SdpSparse{};
             x.p.E = SdpSparse{};
             x.p.nFloor = x.p.nCeil = 0;
         }},
        {"constTerm symmetric to rounding", [](Fixture& x) { x.constTerm[1] = 1 + 1e-15; }},
        {"G of 0 rows and any width, h empty",
         [](Fixture& x) {
             // Without rows the column number has no meaning, so 3 passes where a G with one row
             // must have 8 columns.
             x.p.G = SdpSparse{0, 3, nullptr, nullptr, nullptr};
             x.p.h = nullptr;
             x.p.hShape = SdpShape{0, 0, true};
         }},
        {"G held as all zeros (no column starts)",
         [](Fixture& x) {
             // Null arrays with nonzero dimensions stand for a matrix without stored entries; the
             // row still exists, so h is still needed.
             x.p.G = SdpSparse{1, 8, nullptr, nullptr, nullptr};
         }},
        {"a factor without columns counts no rows",
         [](Fixture& x) {
             // The count is set to 0 while symMinusRows stays 2; the declared 2 x 0 shape makes
             // those rows count as none. At is dropped because it was built with the subtracted
             // term and would no longer agree.
             x.in[1].v[1] = 0;
             x.lmi.factorShape[1] = SdpShape{2, 0, true};
             x.lmi.At = SdpSparse{};
         }},
        {"NaN and Inf in what is not read (lower triangles of the bounds)",
         [](Fixture& x) {
             // Element 1 of a 2 x 2 matrix by columns is (2, 1), below the diagonal. The refusal
             // cases use element 2, which is (1, 2), so together they pin down that the upper
             // triangle is what is read.
             x.ceilSym[1] = kNaN;
             x.floorSkew[1] = kInf;
         }},
        {"At of very different column sizes",
         [](Fixture& x) {
             // The first scalar's columns 1e4 larger: its term and its At column 1e8.
             for (int i = 0; i < 3; ++i) x.in[16].v[i] *= 1e4;
             // A scalar term is a product of the column with itself, so a factor 1e4 on the column
             // becomes 1e8 here. The scaled values and the recomputed product round differently,
             // and that error grows with the size of the entries, so the comparison must allow for
             // it.
             for (SdpIndex k = x.atStart[6]; k < x.atStart[7]; ++k) x.atValue[k] *= 1e8;
         }},
    };
    for (const auto& c : cases) {
        Fixture fx;
        c.change(fx);
        SdpError err{};
        EXPECT_TRUE(sdpCheck(fx.p, &err)) << c.what << ": " << err.id << ": " << err.message;
    }
}

// No variable in any constraint and every cost 0: a status for the solver, not an error.
TEST(SdpCheck, ProblemsWithoutVariablesInTheConstraintsAreAccepted) {
    // Four counts and no orders, since scalars need none: two variables, and neither has a term in
    // the block.
    const double layout[] = {0, 0, 0, 2};
    const double c[] = {0, 0};
    const double A0[] = {1, 0, 0, 2};
    SdpLmi lmi;
    lmi.d = 2;
    lmi.constTerm = A0;
    SdpProblem p;
    p.layout = layout;
    p.layoutLength = 4;
    p.c = c;
    p.lmi = &lmi;
    p.nLmi = 1;
    SdpError err{};
    EXPECT_TRUE(sdpCheck(p, &err)) << err.message;
    // The same with At given: all zero, d^2 x N.
    const SdpIndex start[] = {0, 0, 0};
    // Three zero starts describe two empty columns, so the row and value arrays may be null:
    // nothing is ever looked up in them.
    lmi.At = SdpSparse{4, 2, start, nullptr, nullptr};
    EXPECT_TRUE(sdpCheck(p, &err)) << err.message;
    // And with no variables at all.
    const double none[] = {0, 0, 0, 0};
    // With N = 0 a null c is no longer missing data, as there are no costs to hold. The LMI block
    // still supplies the inequality the problem needs.
    p.layout = none;
    p.c = nullptr;
    lmi.At = SdpSparse{};
    EXPECT_TRUE(sdpCheck(p, &err)) << err.message;
}

TEST(SdpCheck, FloorOnBlocksOfDifferentOrders) {
    // A symmetric block of order 2 has 3 packed variables and a skew block of order 3 also has 3,
    // so equal variable counts do not imply equal orders.
    const double layout[] = {1, 1, 0, 0, 2, 3};  // N = 3 + 3
    const double c[6] = {0};
    const double B[9] = {0};
    // A floor joins both blocks into one Hermitian matrix, so their orders must match. n = 2 fits
    // the symmetric block, and the refusal has to come from comparing the two blocks. The stride
    // of 3 and the 9 zeros keep B large enough for either order.
    SdpHermBound h{0, 0, 2, B, B, 3, {}, {}};
    SdpProblem p;
    p.layout = layout;
    p.layoutLength = 6;
    p.c = c;
    p.floors = &h;
    p.nFloor = 1;
    SdpError err{};
    EXPECT_FALSE(sdpCheck(p, &err));
    EXPECT_STREQ(err.id, "badFloor");
    EXPECT_NE(std::string(err.message).find("prob.floor(1): the symmetric block has order 2, the skew block 3"),
              std::string::npos)
        << err.message;
}

TEST(SdpSizes, OrdersOfTheDualMatricesAndRowCounts) {
    Fixture fx;
    // The caller owns this array and must make it long enough for one entry per LMI block, floor
    // and ceil: 1 + 1 + 1 = 3.
    int zOrder[3] = {0, 0, 0};
    SdpSizes sz{};
    sdpOutputSizes(fx.p, zOrder, &sz);
    EXPECT_EQ(sz.N, 8);
    EXPECT_EQ(sz.nZ, 3);
    // The struct keeps the caller's pointer and no copy, so sz.zOrder is usable only as long as
    // that array lives.
    EXPECT_EQ(sz.zOrder, zOrder);
    EXPECT_EQ(zOrder[0], 3);
    // A floor or ceil of order 2 gives a dual matrix of order 4, because a complex Hermitian
    // matrix written in real numbers doubles its order. The LMI block comes first with its own
    // order 3.
    EXPECT_EQ(zOrder[1], 4);
    EXPECT_EQ(zOrder[2], 4);
    EXPECT_EQ(sz.nl, 1);
    EXPECT_EQ(sz.ne, 1);
    EXPECT_EQ(sz.nScalar, 2);
}

}  // namespace
