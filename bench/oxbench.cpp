// oxbench: each case of oxcore and oxfloor side by side, in one process, with
// its floor (creating an N x N output array as the host does and writing every
// entry once) and its peer (the textbook formulation in textbook.cpp, where N
// is small enough, or the LAPACK/BLAS calls alone). Google Benchmark runs the
// cases; the table of medians and ratios is printed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench/problems.h"
#include "bench/textbook.h"
#include "common/lapack.h"
#include "common/layout.h"
#include "common/mirror.h"
#include "core/derivatives.h"
#include "core/hessian.h"
#include "core/oxcore_bind.h"
#include "gateway/host_scratch.h"
#include "gateway/huge_pages.h"

using namespace bench;

extern "C" void dpotri_(const char* uplo, const BlasInt* n, double* a, const BlasInt* lda, BlasInt* info OX_STRLEN);

namespace {

const Module& core() {
    static Module m(modulePath("oxcore"));
    return m;
}
const Module& floorModule() {
    static Module m(modulePath("oxfloor"));
    return m;
}

Desc symCase(int n) { return Desc{100, {{n, 1, 0, 0}}, {}, {}, {}, false, 1000 + static_cast<uint64_t>(n)}; }

// Every kind, several blocks each, 1 to 3 terms per block, cross blocks on, d = 80.
Desc mixedCase() {
    Desc ds{80,
            {{12, 1, 0, 0}, {15, 1, 1, 0}, {10, 0, 0, 2}, {20, 2, 0, 1}},
            {{15, 1}, {20, 2}, {12, 3}},
            {{10, 20, 1}, {15, 12, 2}, {8, 30, 3}},
            {},
            true,
            7};
    for (int v = 0; v < 60; ++v) ds.scalar.push_back({1 + v % 2, v % 3 == 0 ? 1 : 0});
    return ds;
}

Desc scalarCase() {
    Desc ds{400, {}, {}, {}, {}, false, 11};
    ds.scalar.assign(1000, {1, 0});
    return ds;
}

// One oxcore problem with its inputs, and A from one call.
struct CoreCase {
    Problem pb;
    Inputs in;
    std::vector<double> A;
};

std::unique_ptr<CoreCase> makeCore(const Desc& ds) {
    auto c = std::make_unique<CoreCase>();
    c->pb = makeProblem(ds);
    makeDefinite(c->pb, core());
    c->in = coreInputs(c->pb, 0, ds.cross ? 1 : 0);
    CallResult r = core().call(c->in.list, 1);
    c->A = ox::values(r.outputs[0].get());
    return c;
}

// The kernels' view of the inputs of a case: oxcore's own binding of them.
struct KernelArgs {
    CoreProblem P;
    KernelArgs(const CoreCase& c) { bindCore(c.in.list.data(), &P); }
    ~KernelArgs() { releaseCore(&P); }
    KernelArgs(const KernelArgs&) = delete;
    KernelArgs& operator=(const KernelArgs&) = delete;
};

// ---------------------------------------------------------------- benchmarks

// Timed calls skip the loader's input fingerprints: a real host does not hash
// its arguments around a call.
const CallOptions kTimed{0, false};

void fullCall(benchmark::State& state, const CoreCase* c) {
    for (auto _ : state) {
        CallResult r = core().call(c->in.list, 4, kTimed);
        if (r.failed) state.SkipWithError(r.errorText.c_str());
        benchmark::DoNotOptimize(mxGetPr(r.outputs[3].get()));
    }
}

// The derivatives alone (stack, factor, Gram and cross matrices, derivative
// operations, mirror) into a grad and hess that are allocated and touched once.
void derivativesAlone(benchmark::State& state, const CoreCase* c) {
    const KernelArgs k(*c);
    const CoreProblem& P = k.P;
    const size_t N = static_cast<size_t>(P.L.N);
    std::vector<double> grad(N), hess(N * N);
    for (auto _ : state) {
        coreDerivatives(P.L, P.T, P.F, c->A.data(), P.d, P.crossBlocks, hostScratch(), grad.data(), hess.data());
        benchmark::DoNotOptimize(hess.data());
    }
}

// hessianSym alone on its Gram matrix (one block), into a touched hess; no mirror.
void hessianSymAlone(benchmark::State& state, const CoreCase* c) {
    const KernelArgs k(*c);
    const CoreProblem& P = k.P;
    const int d = P.d;
    const BlasInt r = P.F.symPlusRows, bd = d;
    std::vector<double> R(c->A), S(P.F.symPlusFactors, P.F.symPlusFactors + static_cast<size_t>(r) * d),
        G(static_cast<size_t>(r) * r);
    BlasInt info;
    const double one = 1.0, zero = 0.0;
    dpotrf_("U", &bd, R.data(), &bd, &info OX_LEN1);
    dtrsm_("R", "U", "N", "N", &r, &bd, &one, R.data(), &bd, S.data(), &r OX_LEN1 OX_LEN1 OX_LEN1 OX_LEN1);
    dsyrk_("U", "N", &r, &bd, &one, S.data(), &r, &zero, G.data(), &r OX_LEN1 OX_LEN1);
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < j; ++i) G[j + static_cast<size_t>(i) * r] = G[i + static_cast<size_t>(j) * r];
    const size_t N = static_cast<size_t>(P.L.N);
    std::vector<double> grad(N), hess(N * N);
    for (auto _ : state) {
        hessianSym(G.data(), r, hess.data(), P.L.N, grad.data(), P.L.nSym, P.L.symOrder, P.T.symPlus, P.T.symMinus,
                   P.T.symPair, 0);
        benchmark::DoNotOptimize(hess.data());
    }
}

// Floor: an N x N output array made as the host makes outputs, every entry written once.
void floorArray(benchmark::State& state, int N) {
    const size_t count = static_cast<size_t>(N) * N;
    for (auto _ : state) {
        mxArray* a = mxCreateDoubleMatrix(N, N, mxREAL);
        double* p = mxGetPr(a);
        for (size_t i = 0; i < count; ++i) p[i] = 1.0;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        mxDestroyArray(a);
    }
}

// The machine's write limit: the same number of doubles written into memory
// that is already mapped and was written before (no page faults), as a STREAM
// write does.
void writeLimit(benchmark::State& state, int N) {
    const size_t count = static_cast<size_t>(N) * N;
    std::vector<double> buf(count, 0.0);
    double value = 1.0;
    for (auto _ : state) {
        double* p = buf.data();
        for (size_t i = 0; i < count; ++i) p[i] = value;
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        value += 1.0;
    }
}

// Peer of case 4 (every variable one added column): the same outputs by the
// tightest sequence of calls, outputs and work arrays allocated per call as
// the module's are: A = A0 + W W' by one rank-k update (dsyrk) on the columns
// scaled by sqrt(x_v) (two updates when signs differ; here x > 0 for all is
// not assumed: the negative ones go into a second update), the stacked rows
// copied from input 20 (V'), dpotrf of a copy of A, dtrsm, the Gram matrix by
// dsyrk (upper triangle), grad = -diag(G), hess = G.^2 on the upper triangle
// and one mirror of hess and of A.
void tightScalar(benchmark::State& state, const CoreCase* c) {
    const KernelArgs k(*c);
    const CoreProblem& P = k.P;
    const int d = P.d, n = P.L.nScalar;
    const BlasInt bd = d, bn = n;
    const double* U = P.F.scalarPlusColumns;
    const int64_t ldu = P.F.scalarPlusLd;
    const double one = 1.0, minusOne = -1.0, zero = 0.0;
    for (auto _ : state) {
        double* A = static_cast<double*>(std::calloc(size_t(d) * d, sizeof(double)));
        double* grad = static_cast<double*>(std::calloc(size_t(n), sizeof(double)));
        double* hess = static_cast<double*>(std::calloc(size_t(n) * n, sizeof(double)));
        adviseHugePages(hess, sizeof(double) * size_t(n) * n);
        double* W = static_cast<double*>(std::malloc(sizeof(double) * size_t(d) * n));
        double* R = static_cast<double*>(std::malloc(sizeof(double) * size_t(d) * d));
        double* S = static_cast<double*>(std::malloc(sizeof(double) * size_t(n) * d));
        double* G = static_cast<double*>(std::malloc(sizeof(double) * size_t(n) * n));
        for (int64_t j = 0; j < d; ++j)
            for (int64_t i = 0; i <= j; ++i) A[i + j * d] = P.constTerm[i + j * d];
        int pos = 0, neg = n;
        for (int v = 0; v < n; ++v) {
            const double x = P.scalarValues[v], s = std::sqrt(std::fabs(x));
            double* w = W + int64_t(x >= 0 ? pos++ : --neg) * d;
            for (int i = 0; i < d; ++i) w[i] = s * U[i + v * ldu];
        }
        const BlasInt kp = pos, kn = n - pos;
        if (kp > 0) dsyrk_("U", "N", &bd, &kp, &one, W, &bd, &one, A, &bd OX_LEN1 OX_LEN1);
        if (kn > 0) dsyrk_("U", "N", &bd, &kn, &minusOne, W + int64_t(pos) * d, &bd, &one, A, &bd OX_LEN1 OX_LEN1);
        std::memcpy(R, A, sizeof(double) * size_t(d) * d);
        std::memcpy(S, P.F.scalarRows, sizeof(double) * size_t(n) * d);
        BlasInt info;
        dpotrf_("U", &bd, R, &bd, &info OX_LEN1);
        dtrsm_("R", "U", "N", "N", &bn, &bd, &one, R, &bd, S, &bn OX_LEN1 OX_LEN1 OX_LEN1 OX_LEN1);
        dsyrk_("U", "N", &bn, &bd, &one, S, &bn, &zero, G, &bn OX_LEN1 OX_LEN1);
        for (int64_t w = 0; w < n; ++w) {
            const double* g = G + w * n;
            double* h = hess + w * n;
            grad[w] = -g[w];
            for (int64_t v = 0; v <= w; ++v) h[v] = g[v] * g[v];
        }
        mirrorUpper(hess, n);
        mirrorUpper(A, d);
        benchmark::DoNotOptimize(hess);
        benchmark::ClobberMemory();
        for (double* p : {W, R, S, G, A, grad, hess}) std::free(p);
    }
}

// Peer: every dA/dx_t densely, then the textbook products.
void textbookCore(benchmark::State& state, const CoreCase* c) {
    const int d = c->pb.desc.d, N = c->pb.N;
    for (auto _ : state) {
        std::vector<double> D = denseDerivatives(c->pb);
        std::vector<double> M(D.size()), grad(static_cast<size_t>(N)), hess(static_cast<size_t>(N) * N);
        textbookDerivatives(c->A.data(), d, D.data(), N, M.data(), grad.data(), hess.data());
        benchmark::DoNotOptimize(hess.data());
    }
}

// The LAPACK/BLAS calls of the derivatives alone on the same sizes: dpotrf of
// A, dtrsm of the stacked rows, dsyrk of their Gram matrix (copies untimed).
void lapackAlone(benchmark::State& state, const CoreCase* c) {
    const KernelArgs k(*c);
    const CoreProblem& P = k.P;
    const int d = P.d;
    const BlasInt r = P.F.rScalar, bd = d;
    std::vector<double> St(static_cast<size_t>(r) * d);
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < d; ++i)
            St[j + static_cast<size_t>(i) * r] = P.F.scalarColumns[i + static_cast<size_t>(j) * d];
    std::vector<double> R(c->A.size()), S(St.size()), G(static_cast<size_t>(r) * r);
    const double one = 1.0, zero = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        R = c->A;
        S = St;
        state.ResumeTiming();
        BlasInt info;
        dpotrf_("U", &bd, R.data(), &bd, &info OX_LEN1);
        dtrsm_("R", "U", "N", "N", &r, &bd, &one, R.data(), &bd, S.data(), &r OX_LEN1 OX_LEN1 OX_LEN1 OX_LEN1);
        dsyrk_("U", "N", &r, &bd, &one, S.data(), &r, &zero, G.data(), &r OX_LEN1 OX_LEN1);
        benchmark::DoNotOptimize(G.data());
    }
}

// oxfloor with one symmetric and one skew block of order n.
struct FloorCase {
    int n, N;
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> list;
    std::vector<double> Q;  // 2n x 2n
};

std::unique_ptr<FloorCase> makeFloor(int n) {
    auto c = std::make_unique<FloorCase>();
    c->n = n;
    c->N = n * n;  // n(n+1)/2 + n(n-1)/2
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> u(-0.1, 0.1);
    std::vector<double> x(static_cast<size_t>(c->N)), Ls(static_cast<size_t>(n) * n), Lk(Ls.size());
    for (double& e : x) e = u(g);
    for (double& e : Ls) e = u(g);
    for (double& e : Lk) e = u(g);
    for (int i = 0; i < n; ++i) Ls[static_cast<size_t>(i) * (n + 1)] = -2.0 * n;  // Q well inside the cone
    const double dn = n;
    std::vector<std::vector<double>> vals = {{1, 1, 0, 0, dn, dn}, x, {1}, {1}, Ls, Lk, {}, {}};
    const size_t sizes[8][2] = {{1, 6},
                                {size_t(c->N), 1},
                                {1, 1},
                                {1, 1},
                                {size_t(n), size_t(n)},
                                {size_t(n), size_t(n)},
                                {size_t(c->N), 1},
                                {size_t(c->N), size_t(c->N)}};
    for (int k = 0; k < 8; ++k) {
        c->owned.push_back(makeMatrix(sizes[k][0], sizes[k][1], vals[k]));
        c->list.push_back(c->owned.back().get());
    }
    // Q = [[Qs, Qk], [-Qk, Qs]] from the same numbers, for the textbook peer.
    const int m = 2 * n;
    c->Q.assign(static_cast<size_t>(m) * m, 0.0);
    auto Q = [&](int i, int j) -> double& { return c->Q[i + static_cast<size_t>(j) * m]; };
    int pos = 0;
    for (int col = 0; col < n; ++col)
        for (int r = col; r < n; ++r, ++pos) {
            const double s = x[pos] - Ls[col + static_cast<size_t>(r) * n];
            Q(r, col) = Q(col, r) = Q(n + r, n + col) = Q(n + col, n + r) = s;
        }
    for (int col = 0; col < n; ++col)
        for (int r = col + 1; r < n; ++r, ++pos) {
            const double k = x[pos] - Lk[col + static_cast<size_t>(r) * n];  // Qk[col, r]
            Q(col, n + r) = k;
            Q(r, n + col) = -k;
            Q(n + col, r) = -k;
            Q(n + r, col) = k;
        }
    return c;
}

// dQ/dx_t densely for every entry of X and Y.
std::vector<double> floorDerivatives(const FloorCase& c) {
    const int n = c.n, m = 2 * n;
    const size_t mm = static_cast<size_t>(m) * m;
    std::vector<double> D(mm * c.N, 0.0);
    size_t t = 0;
    auto at = [&](size_t tt, int i, int j) -> double& { return D[tt * mm + i + static_cast<size_t>(j) * m]; };
    for (int col = 0; col < n; ++col)
        for (int r = col; r < n; ++r, ++t) {
            at(t, r, col) = at(t, col, r) = at(t, n + r, n + col) = at(t, n + col, n + r) = 1.0;
        }
    for (int col = 0; col < n; ++col)
        for (int r = col + 1; r < n; ++r, ++t) {
            at(t, col, n + r) = 1.0;
            at(t, r, n + col) = -1.0;
            at(t, n + col, r) = -1.0;
            at(t, n + r, col) = 1.0;
        }
    return D;
}

void floorCall(benchmark::State& state, const FloorCase* c) {
    for (auto _ : state) {
        CallResult r = floorModule().call(c->list, 4, kTimed);
        if (r.failed) state.SkipWithError(r.errorText.c_str());
        benchmark::DoNotOptimize(mxGetPr(r.outputs[1].get()));
    }
}

// The module's entry called directly (no loader bookkeeping: the loader
// fingerprints every input byte before and after a call).
void floorEntry(benchmark::State& state, const FloorCase* c) {
    for (auto _ : state) {
        mxArray* out[4] = {nullptr, nullptr, nullptr, nullptr};
        floorModule().entry(4, out, 8, const_cast<const mxArray**>(c->list.data()));
        benchmark::DoNotOptimize(mxGetPr(out[1]));
        for (mxArray* a : out) mxDestroyArray(a);
    }
}

void textbookFloor(benchmark::State& state, const FloorCase* c) {
    const int N = c->N;
    for (auto _ : state) {
        std::vector<double> D = floorDerivatives(*c);
        std::vector<double> M(D.size()), grad(static_cast<size_t>(N)), hess(static_cast<size_t>(N) * N);
        textbookDerivatives(c->Q.data(), 2 * c->n, D.data(), N, M.data(), grad.data(), hess.data());
        benchmark::DoNotOptimize(hess.data());
    }
}

// ---------------------------------------------------------------- checks, memory

// Largest |a - b| over the largest |b|, for the hess of a module against the peer.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double diff = 0, scale = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff = std::fmax(diff, std::fabs(a[i] - b[i]));
        scale = std::fmax(scale, std::fabs(b[i]));
    }
    return a.size() == b.size() ? diff / scale : INFINITY;
}

double checkCore(const CoreCase& c) {
    CallResult r = core().call(c.in.list, 4);
    std::vector<double> D = denseDerivatives(c.pb);
    std::vector<double> M(D.size()), grad(static_cast<size_t>(c.pb.N)), hess(static_cast<size_t>(c.pb.N) * c.pb.N);
    textbookDerivatives(c.A.data(), c.pb.desc.d, D.data(), c.pb.N, M.data(), grad.data(), hess.data());
    return std::fmax(relativeDifference(ox::values(r.outputs[3].get()), hess),
                     relativeDifference(ox::values(r.outputs[2].get()), grad));
}

double checkFloor(const FloorCase& c) {
    CallResult r = floorModule().call(c.list, 4);
    std::vector<double> D = floorDerivatives(c);
    std::vector<double> M(D.size()), grad(static_cast<size_t>(c.N)), hess(static_cast<size_t>(c.N) * c.N);
    textbookDerivatives(c.Q.data(), 2 * c.n, D.data(), c.N, M.data(), grad.data(), hess.data());
    return std::fmax(relativeDifference(ox::values(r.outputs[1].get()), hess),
                     relativeDifference(ox::values(r.outputs[0].get()), grad));
}

// Case 1's problem at any order n (one symmetric block, one added term L'XL):
// sampled entries of oxcore's hess against the dense formula
// hess[s,t] = tr(W D_s W D_t), W = A^-1, D_t = dA/dx_t formed densely, with the
// first and last packed entries among the samples (so the largest indices of
// hess are read). Outside any timing. Returns max |diff| / max |formula|.
double checkLargeSym(const CoreCase& c) {
    CallResult r = core().call(c.in.list, 4);
    if (r.failed) return INFINITY;
    const double* hess = mxGetPr(r.outputs[3].get());
    const int d = c.pb.desc.d, n = c.pb.core.sym[0].n, N = c.pb.N;
    const BlasInt bd = d;
    std::vector<double> W(c.A);
    BlasInt info;
    dpotrf_("U", &bd, W.data(), &bd, &info OX_LEN1);
    dpotri_("U", &bd, W.data(), &bd, &info OX_LEN1);
    for (int j = 0; j < d; ++j)
        for (int i = j + 1; i < d; ++i) W[i + size_t(j) * d] = W[j + size_t(i) * d];
    const oxtest::Mat& L = c.pb.core.sym[0].L[0];
    std::vector<int> ts = {0, 1, n - 1, n, N / 3, N / 2, N - 3, N - 2, N - 1};
    std::vector<std::vector<double>> WD;  // W D_t for each sample
    for (int t : ts) {
        int col = 0, rowStart = 0;
        while (rowStart + (n - col) <= t) rowStart += n - col++;
        const int row = col + (t - rowStart);
        const double w = row == col ? 0.5 : 1.0;
        std::vector<double> D(size_t(d) * d), X(size_t(d) * d);
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) D[i + size_t(j) * d] = w * (L(row, i) * L(col, j) + L(col, i) * L(row, j));
        const double one = 1.0, zero = 0.0;
        dgemm_("N", "N", &bd, &bd, &bd, &one, W.data(), &bd, D.data(), &bd, &zero, X.data(), &bd OX_LEN1 OX_LEN1);
        WD.push_back(X);
    }
    double diff = 0, scale = 0;
    for (size_t a = 0; a < ts.size(); ++a)
        for (size_t b = 0; b < ts.size(); ++b) {
            double ref = 0;  // tr(X_a X_b)
            for (int j = 0; j < d; ++j)
                for (int i = 0; i < d; ++i) ref += WD[a][i + size_t(j) * d] * WD[b][j + size_t(i) * d];
            const double got = hess[size_t(ts[a]) + size_t(ts[b]) * size_t(N)];
            diff = std::fmax(diff, std::fabs(got - ref));
            scale = std::fmax(scale, std::fabs(ref));
        }
    return diff / scale;
}

long highWaterKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Peak resident size (KiB) of a child that forks from here and, if `call`,
// calls oxcore once on the inputs, keeping the outputs.
long childPeak(const CoreCase& c, bool call) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        CallResult r;
        if (call) r = core().call(c.in.list, 4);
        long kib = highWaterKiB();
        ssize_t w = write(fd[1], &kib, sizeof kib);
        (void)w;
        _exit(0);
    }
    close(fd[1]);
    long kib = -1;
    if (read(fd[0], &kib, sizeof kib) != static_cast<ssize_t>(sizeof kib)) kib = -1;
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return kib;
}

// ---------------------------------------------------------------- BLAS in use

// The file that dgemm_ was loaded from (what libblas.so.3 resolved to at run
// time), OpenBLAS's own configuration and thread count when it is OpenBLAS.
struct BlasInfo {
    std::string library, config;
    int threads = 1;
    bool openblas = false;
};

BlasInfo blasInfo() {
    BlasInfo b;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&dgemm_), &info) != 0 && info.dli_fname != nullptr) {
        char resolved[4096];
        b.library = realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
    } else {
        b.library = "(unknown)";
    }
    using IntFn = int (*)();
    using TextFn = char* (*)();
    auto threads = reinterpret_cast<IntFn>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    auto config = reinterpret_cast<TextFn>(dlsym(RTLD_DEFAULT, "openblas_get_config"));
    if (threads != nullptr) {
        b.openblas = true;
        b.threads = threads();
        b.config = config != nullptr ? config() : "";
    }
    return b;
}

void printBlas(const BlasInfo& b) {
    const char* env = std::getenv("OPENBLAS_NUM_THREADS");
    std::printf("BLAS: %s\n", b.library.c_str());
    if (b.openblas)
        std::printf("  OpenBLAS (%s), %d thread(s) (OPENBLAS_NUM_THREADS=%s)\n", b.config.c_str(), b.threads,
                    env != nullptr ? env : "unset");
    else
        std::printf(
            "  NOT OpenBLAS: this is the reference BLAS (or another single-threaded one), far slower than\n"
            "  OpenBLAS; install libopenblas0-pthread (scripts/install-deps) for representative numbers.\n");
}

// ---------------------------------------------------------------- table

class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median;  // ms
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[r.run_name.function_name] = r.GetAdjustedRealTime() *
                                                   benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                                   benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    // Peak memory of case 1 first, while this process is still small.
    auto c1 = makeCore(symCase(100));
    const int N1 = c1->pb.N, d1 = c1->pb.desc.d;
    const long base = childPeak(*c1, false), peak = childPeak(*c1, true);
    const double outKiB = (double(N1) * N1 + N1 + double(d1) * d1 + 1) * 8.0 / 1024.0;

    auto c2 = makeCore(symCase(45));
    auto c3 = makeCore(mixedCase());
    auto c4 = makeCore(scalarCase());
    auto c5 = makeFloor(30);
    // The sweep of case 1 over the order n of the block (N = n(n+1)/2); 45 and
    // 100 are cases 2 and 1.
    const int ns[] = {30, 45, 70, 85, 100, 120, 150};
    const int nSweep = sizeof ns / sizeof ns[0];
    std::vector<std::unique_ptr<CoreCase>> sweep;
    for (int n : ns) sweep.push_back(n == 45 || n == 100 ? nullptr : makeCore(symCase(n)));
    const CoreCase* sweepCase[nSweep];
    for (int i = 0; i < nSweep; ++i) sweepCase[i] = ns[i] == 45 ? c2.get() : ns[i] == 100 ? c1.get() : sweep[i].get();
    const CoreCase& c150 = *sweepCase[nSweep - 1];
    const double check2 = checkCore(*c2), check3 = checkCore(*c3), check5 = checkFloor(*c5);
    const double check150 = checkLargeSym(c150);

    auto reg = [](const std::string& name, auto fn, auto arg) {
        benchmark::RegisterBenchmark(name.c_str(), fn, arg)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.2)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    reg("c1.full", fullCall, c1.get());
    reg("c1.deriv", derivativesAlone, c1.get());
    reg("c1.hsym", hessianSymAlone, c1.get());
    reg("c1.floor", floorArray, N1);
    reg("c1.write", writeLimit, N1);
    reg("c2.full", fullCall, c2.get());
    reg("c2.deriv", derivativesAlone, c2.get());
    reg("c2.floor", floorArray, c2->pb.N);
    reg("c2.peer", textbookCore, c2.get());
    reg("c3.full", fullCall, c3.get());
    reg("c3.deriv", derivativesAlone, c3.get());
    reg("c3.floor", floorArray, c3->pb.N);
    reg("c3.peer", textbookCore, c3.get());
    reg("c4.full", fullCall, c4.get());
    reg("c4.deriv", derivativesAlone, c4.get());
    reg("c4.floor", floorArray, c4->pb.N);
    reg("c4.lapack", lapackAlone, c4.get());
    reg("c4.tight", tightScalar, c4.get());
    reg("c5.full", floorCall, c5.get());
    reg("c5.entry", floorEntry, c5.get());
    reg("c5.floor", floorArray, c5->N);
    reg("c5.peer", textbookFloor, c5.get());
    for (int i = 0; i < nSweep; ++i)
        if (ns[i] != 45 && ns[i] != 100) {
            reg("c6.n" + std::to_string(ns[i]), fullCall, sweepCase[i]);
            reg("c6.floor" + std::to_string(ns[i]), floorArray, sweepCase[i]->pb.N);
        }

    Collector rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();
    auto& t = rep.median;
    auto get = [&t](const char* k) {
        auto it = t.find(k);
        return it == t.end() ? NAN : it->second;
    };

    std::printf("\n");
    printBlas(blasInfo());
    std::printf("\n%-6s %-44s %8s %12s %9s %9s\n", "case", "what", "N", "median ms", "/floor", "peer/this");
    auto row = [&](const char* cs, const char* what, int N, const char* key, const char* floorKey,
                   const char* peerKey) {
        const double v = get(key);
        std::printf("%-6s %-44s %8d %12.3f", cs, what, N, v);
        if (floorKey)
            std::printf(" %9.2f", v / get(floorKey));
        else
            std::printf(" %9s", "");
        if (peerKey) std::printf(" %9.1f", get(peerKey) / v);
        std::printf("\n");
    };
    row("1", "oxcore full call (loader)", N1, "c1.full", "c1.floor", nullptr);
    row("1", "derivatives alone (hess reused)", N1, "c1.deriv", "c1.floor", nullptr);
    row("1", "hessianSym alone (hess reused, no mirror)", N1, "c1.hsym", "c1.floor", nullptr);
    row("1", "floor: create N x N, write once", N1, "c1.floor", nullptr, nullptr);
    row("1", "write limit: N x N into mapped memory", N1, "c1.write", "c1.floor", nullptr);
    std::printf("%-6s full call / write limit: %.2f (write limit %.1f GB/s)\n", "1", get("c1.full") / get("c1.write"),
                8.0 * N1 * N1 / (get("c1.write") * 1e6));
    row("2", "oxcore full call (loader)", c2->pb.N, "c2.full", "c2.floor", "c2.peer");
    row("2", "derivatives alone", c2->pb.N, "c2.deriv", "c2.floor", "c2.peer");
    row("2", "floor", c2->pb.N, "c2.floor", nullptr, nullptr);
    row("2", "peer: textbook dense formulation", c2->pb.N, "c2.peer", "c2.floor", nullptr);
    row("3", "oxcore full call (loader)", c3->pb.N, "c3.full", "c3.floor", "c3.peer");
    row("3", "derivatives alone", c3->pb.N, "c3.deriv", "c3.floor", "c3.peer");
    row("3", "floor", c3->pb.N, "c3.floor", nullptr, nullptr);
    row("3", "peer: textbook dense formulation", c3->pb.N, "c3.peer", "c3.floor", nullptr);
    row("4", "oxcore full call (loader)", c4->pb.N, "c4.full", "c4.floor", "c4.tight");
    row("4", "derivatives alone", c4->pb.N, "c4.deriv", "c4.floor", "c4.tight");
    row("4", "floor", c4->pb.N, "c4.floor", nullptr, nullptr);
    row("4", "peer: tight sequence (dsyrk A, ..., G.^2)", c4->pb.N, "c4.tight", "c4.floor", nullptr);
    row("4", "peer: dpotrf + dtrsm + dsyrk alone", c4->pb.N, "c4.lapack", "c4.floor", nullptr);
    row("5", "oxfloor full call (loader)", c5->N, "c5.full", "c5.floor", "c5.peer");
    row("5", "oxfloor entry called directly", c5->N, "c5.entry", "c5.floor", "c5.peer");
    row("5", "floor", c5->N, "c5.floor", nullptr, nullptr);
    row("5", "peer: textbook dense formulation", c5->N, "c5.peer", "c5.floor", nullptr);

    // Sweep of case 1: least-squares slope of log time against log N over the
    // sizes whose hess lies above the allocator's mmap threshold (N from about
    // 2500 up: fresh pages on every call); below it the host reuses warm heap
    // pages and the times follow another law. The floor's own slope beside it.
    const int regimeN = 2400;
    double ts[nSweep], fs[nSweep], Ns[nSweep];
    for (int i = 0; i < nSweep; ++i) {
        const std::string n = std::to_string(ns[i]);
        Ns[i] = sweepCase[i]->pb.N;
        ts[i] = ns[i] == 45 ? get("c2.full") : ns[i] == 100 ? get("c1.full") : get(("c6.n" + n).c_str());
        fs[i] = ns[i] == 45 ? get("c2.floor") : ns[i] == 100 ? get("c1.floor") : get(("c6.floor" + n).c_str());
    }
    auto slope = [&](const double* y) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int m = 0;
        for (int i = 0; i < nSweep; ++i) {
            if (Ns[i] < regimeN) continue;
            const double lx = std::log(Ns[i]), ly = std::log(y[i]);
            sx += lx;
            sy += ly;
            sxx += lx * lx;
            sxy += lx * ly;
            ++m;
        }
        return (m * sxy - sx * sy) / (m * sxx - sx * sx);
    };
    int firstFit = nSweep - 1;
    while (firstFit > 0 && Ns[firstFit - 1] >= regimeN) --firstFit;
    for (int i = 0; i < nSweep; ++i)
        std::printf("%-6s %-44s %8d %12.3f %9.2f   (floor %.3f ms)%s\n", "6",
                    ("oxcore full call, n = " + std::to_string(ns[i])).c_str(), int(Ns[i]), ts[i], ts[i] / fs[i], fs[i],
                    Ns[i] >= regimeN ? "" : "  [not fitted]");
    const double exponent = slope(ts), floorExponent = slope(fs);
    std::printf("%-6s fitted exponent of time against N over N = %d .. %d (fresh pages on every call): %.3f\n", "6",
                int(Ns[firstFit]), int(Ns[nSweep - 1]), exponent);
    std::printf("%-6s   the floor's own over the same sizes: %.3f\n", "6", floorExponent);
    std::printf("%-6s entries of hess at n = 150 (N = %d) against the dense formula tr(W D_s W D_t): %.1e\n", "6",
                c150.pb.N, check150);

    std::printf(
        "\nPeak memory of case 1 (VmHWM of a forked child): baseline %.1f MiB, one call %.1f MiB, "
        "outputs %.1f MiB;\n  call / (baseline + outputs) = %.3f\n",
        base / 1024.0, peak / 1024.0, outKiB / 1024.0, peak / (base + outKiB));
    std::printf(
        "Agreement with the textbook formulation (max |diff| / max |peer|, hess and grad): "
        "case 2 %.1e, case 3 %.1e, case 5 %.1e\n",
        check2, check3, check5);

    std::printf("\nTargets:\n");
    auto target = [](const char* what, double v, bool ok) {
        std::printf("  %-52s %8.3f  %s\n", what, v, ok ? "met" : "NOT met");
    };
    const double r1 = get("c1.full") / get("c1.floor"), r1w = get("c1.full") / get("c1.write");
    const double r2 = get("c2.peer") / get("c2.full");
    const double r4 = get("c4.full") / get("c4.tight"), r4l = get("c4.full") / get("c4.lapack");
    const double r5 = get("c5.peer") / get("c5.full"), rm = peak / (base + outKiB);
    target("case 1: full call / floor <= 0.7", r1, r1 <= 0.7);
    target("case 1: full call / write limit <= 5", r1w, r1w <= 5);
    target("case 2: textbook / full call >= 100", r2, r2 >= 100);
    target("case 4: full call / tight sequence <= 1.5", r4, r4 <= 1.5);
    std::printf("  %-52s %8.3f\n", "case 4: full call / LAPACK-BLAS alone (no target)", r4l);
    target("case 5: textbook / oxfloor call >= 50", r5, r5 >= 50);
    target("case 6: exponent in [1.9, 2.1]", exponent, exponent >= 1.9 && exponent <= 2.1);
    target("case 1 memory: peak / (baseline + outputs) <= 1.1", rm, rm <= 1.1);
    return 0;
}
