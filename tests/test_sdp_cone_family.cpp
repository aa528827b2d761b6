// The cone families' tables (sdp/cone_family.h): every entry filled, and the
// entries the certificates, the QR path, the start's dependence test and the
// unbounded result reach, on a small problem of one 2 x 2 block and two LP
// rows, against the file's own matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sdp/cone_family.h"
#include "sdp/memory.h"
#include "sdp/setup.h"
#include "sdp/solver.h"
#include "sdpa/reader.h"
#include "sdpa/to_problem.h"

namespace {

using Vec = std::vector<double>;
using nt::ConeFamily;

// Every entry of a table, by name; the size check makes a new entry of
// ConeFamily fail here until it is listed.
std::vector<std::pair<const char*, bool>> entries(const ConeFamily& f) {
    static_assert(sizeof(ConeFamily) == 36 * sizeof(void (*)()), "list the new entry of ConeFamily below");
    return {{"create", f.create != nullptr},
            {"degree", f.degree != nullptr},
            {"start", f.start != nullptr},
            {"startShift", f.startShift != nullptr},
            {"identityStart", f.identityStart != nullptr},
            {"residuals", f.residuals != nullptr},
            {"prepare", f.prepare != nullptr},
            {"schur", f.schur != nullptr},
            {"schurProduct", f.schurProduct != nullptr},
            {"linearise", f.linearise != nullptr},
            {"tauAdjoint", f.tauAdjoint != nullptr},
            {"tauTerm", f.tauTerm != nullptr},
            {"reducedRhs", f.reducedRhs != nullptr},
            {"stackRhs", f.stackRhs != nullptr},
            {"qrRows", f.qrRows != nullptr},
            {"stackRows", f.stackRows != nullptr},
            {"newDir", f.newDir != nullptr},
            {"slackSteps", f.slackSteps != nullptr},
            {"dualStep", f.dualStep != nullptr},
            {"addDir", f.addDir != nullptr},
            {"predictorTargets", f.predictorTargets != nullptr},
            {"correctorTargets", f.correctorTargets != nullptr},
            {"maxStep", f.maxStep != nullptr},
            {"save", f.save != nullptr},
            {"scale", f.scale != nullptr},
            {"restore", f.restore != nullptr},
            {"dual", f.dual != nullptr},
            {"clearDual", f.clearDual != nullptr},
            {"allocDual", f.allocDual != nullptr},
            {"adjointAdd", f.adjointAdd != nullptr},
            {"constAdjoint", f.constAdjoint != nullptr},
            {"certifyDual", f.certifyDual != nullptr},
            {"linearNorm2", f.linearNorm2 != nullptr},
            {"certifyDirection", f.certifyDirection != nullptr},
            {"warmPoint", f.warmPoint != nullptr},
            {"warmKeep", f.warmKeep != nullptr}};
}

TEST(ConeFamilyTables, EveryEntryFilled) {
    int count = 0;
    for (const ConeFamily* f : nt::kConeFamilies) {
        ASSERT_NE(f, nullptr);
        for (const auto& e : entries(*f)) EXPECT_TRUE(e.second) << "family " << count << ": " << e.first;
        ++count;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(nt::kConeFamilies[0], &nt::kMatrixBlocks);  // the blocks write M first
}

// minimise x1 + x2 over the block F1 x1 + F2 x2 - F0 >= 0 with
// F0 = I, F1 = [1 .5; .5 0], F2 = [0 0; 0 1] and the rows
// x1 - 0.5 >= 0, x2 >= 0.
const char kFile[] =
    "2\n2\n2 -2\n1 1\n"
    "0 1 1 1 1\n0 1 2 2 1\n"
    "1 1 1 1 1\n1 1 1 2 0.5\n2 1 2 2 1\n"
    "0 2 1 1 0.5\n1 2 1 1 1\n2 2 2 2 1\n";

// The file's matrices: F_i of the block (2 x 2, column-major) and of the rows.
const Vec kF[3] = {{1, 0, 0, 1}, {1, 0.5, 0.5, 0}, {0, 0, 0, 1}};
const Vec kRow[3] = {{0.5, 0}, {1, 0}, {0, 1}};

struct OneBlockTwoRows : ::testing::Test {
    SdpaFile file;
    SdpaProblem sp;
    SdpPool pool;
    Work w;

    void SetUp() override {
        SdpaError e;
        ASSERT_TRUE(readSdpaText(kFile, std::strlen(kFile), "cones", nullptr, &file, &e)) << e.message;
        ASSERT_TRUE(sdpaToProblem(file, &sp, &e)) << e.message;
        SdpError err;
        ASSERT_TRUE(sdpCheck(sp.problem, &err));
        setupWork(sp.problem, &pool, &w);
        ASSERT_EQ(w.N, 2);
        ASSERT_EQ(w.nb, 1);
        ASSERT_EQ(w.blk[0].d, 2);
        ASSERT_EQ(w.nl, 2);
    }
    void TearDown() override {
        poolReleaseAll(&pool);
        releaseSdpaProblem(&sp);
        releaseSdpa(&file);
    }
};

TEST_F(OneBlockTwoRows, QrRowsCountEachFamilysRows) {
    EXPECT_EQ(nt::kMatrixBlocks.qrRows(w), 4);
    EXPECT_EQ(nt::kLpRows.qrRows(w), 2);
}

// |A(u)|^2 per family against the file's matrices (the sign of A does not
// enter a square).
TEST_F(OneBlockTwoRows, LinearNorm2AgainstTheFile) {
    const Vec us[] = {{1, 0}, {0, 1}, {2, -3}, {0, 0}};
    for (const Vec& u : us) {
        double blk = 0, rows = 0;
        for (int q = 0; q < 4; ++q) {
            const double a = u[0] * kF[1][q] + u[1] * kF[2][q];
            blk += a * a;
        }
        for (int i = 0; i < 2; ++i) {
            const double a = u[0] * kRow[1][i] + u[1] * kRow[2][i];
            rows += a * a;
        }
        EXPECT_NEAR(nt::kMatrixBlocks.linearNorm2(w, u.data(), &pool), blk, 1e-12) << u[0] << " " << u[1];
        EXPECT_NEAR(nt::kLpRows.linearNorm2(w, u.data(), &pool), rows, 1e-12) << u[0] << " " << u[1];
    }
}

// A dual outside the cone is refused by its own family only; inside, the
// family adds its objective term and its rounding scale.
TEST_F(OneBlockTwoRows, CertifyDualPerFamily) {
    struct Case {
        const char* name;
        Vec Z, z;
        bool blocks, rows;
    };
    const Case cases[] = {
        {"both inside", {2, 1, 1, 1}, {1, 3}, true, true},
        {"Z indefinite", {1, 2, 2, 1}, {1, 3}, false, true},
        {"z negative", {2, 1, 1, 1}, {1, -0.5}, true, false},
        {"Z tiny negative eigenvalue within tol", {1, 0, 0, -1e-12}, {0, 0}, true, true},
        {"z NaN", {1, 0, 0, 1}, {NAN, 0}, true, false},
    };
    for (const Case& c : cases) {
        double* Z[1] = {const_cast<double*>(c.Z.data())};
        Outcome o;
        o.Z = Z;
        o.z = const_cast<double*>(c.z.data());
        double obj = 0, size = 0;
        EXPECT_EQ(nt::kMatrixBlocks.certifyDual(w, o, 1e-8, &obj, &size, &pool), c.blocks) << c.name;
        if (c.blocks) {
            double a0z = 0, n0 = 0, nz = 0;
            for (int q = 0; q < 4; ++q) {
                a0z += w.blk[0].A0[q] * c.Z[q];
                n0 += w.blk[0].A0[q] * w.blk[0].A0[q];
                nz += c.Z[q] * c.Z[q];
            }
            EXPECT_NEAR(std::fabs(a0z), std::fabs(kF[0][0] * c.Z[0] + kF[0][3] * c.Z[3]), 1e-12) << c.name;
            EXPECT_DOUBLE_EQ(obj, a0z) << c.name;
            EXPECT_NEAR(size, std::sqrt(n0 * nz), 1e-12) << c.name;
        }
        obj = 0, size = 0;
        EXPECT_EQ(nt::kLpRows.certifyDual(w, o, 1e-8, &obj, &size, &pool), c.rows) << c.name;
        if (c.rows) {
            EXPECT_NEAR(std::fabs(obj), std::fabs(0.5 * c.z[0]), 1e-12) << c.name;
        }
    }
}

// A direction x stays in the family's cone when its A(x) does: the block's
// x1 F1 + x2 F2 is semidefinite for x1 >= 0 and x2 >= x1 / 4, the rows'
// (x1, x2) for both >= 0.
TEST_F(OneBlockTwoRows, CertifyDirectionPerFamily) {
    struct Case {
        const char* name;
        Vec x;
        bool blocks, rows;
    };
    const Case cases[] = {
        {"inside", {1, 1}, true, true},
        {"block indefinite, rows inside", {1, 0.1}, false, true},
        {"block on its boundary", {1, 0.25}, true, true},
        {"rows outside", {-1, 2}, false, false},
        {"x2 alone", {0, 1}, true, true},
        {"minus x2", {0, -1}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nt::kMatrixBlocks.certifyDirection(w, c.x.data(), 1e-9, &pool), c.blocks) << c.name;
        EXPECT_EQ(nt::kLpRows.certifyDirection(w, c.x.data(), 1e-9, &pool), c.rows) << c.name;
    }
}

// Each family's clearDual zeroes its own part of the result and nothing else.
TEST_F(OneBlockTwoRows, ClearDualTouchesOnlyItsFamily) {
    Vec Zb = {1, 2, 3, 4}, z = {5, 6};
    double* Z[1] = {Zb.data()};
    Outcome o;
    o.Z = Z;
    o.z = z.data();
    nt::kLpRows.clearDual(w, &o);
    EXPECT_EQ(z, (Vec{0, 0}));
    EXPECT_EQ(Zb, (Vec{1, 2, 3, 4}));
    z = {5, 6};
    nt::kMatrixBlocks.clearDual(w, &o);
    EXPECT_EQ(Zb, (Vec{0, 0, 0, 0}));
    EXPECT_EQ(z, (Vec{5, 6}));
}

}  // namespace
