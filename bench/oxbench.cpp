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
#include "common/host_scratch.h"
#include "common/lapack.h"
#include "common/layout.h"
#include "core/derivatives.h"
#include "core/hessian.h"
#include "core/oxcore_bind.h"

using namespace bench;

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
    auto s30 = makeCore(symCase(30));
    auto s70 = makeCore(symCase(70));
    const double check2 = checkCore(*c2), check3 = checkCore(*c3), check5 = checkFloor(*c5);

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
    reg("c5.full", floorCall, c5.get());
    reg("c5.entry", floorEntry, c5.get());
    reg("c5.floor", floorArray, c5->N);
    reg("c5.peer", textbookFloor, c5.get());
    reg("c6.n30", fullCall, s30.get());
    reg("c6.n70", fullCall, s70.get());
    reg("c6.floor30", floorArray, s30->pb.N);
    reg("c6.floor70", floorArray, s70->pb.N);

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
    row("2", "oxcore full call (loader)", c2->pb.N, "c2.full", "c2.floor", "c2.peer");
    row("2", "derivatives alone", c2->pb.N, "c2.deriv", "c2.floor", "c2.peer");
    row("2", "floor", c2->pb.N, "c2.floor", nullptr, nullptr);
    row("2", "peer: textbook dense formulation", c2->pb.N, "c2.peer", "c2.floor", nullptr);
    row("3", "oxcore full call (loader)", c3->pb.N, "c3.full", "c3.floor", "c3.peer");
    row("3", "derivatives alone", c3->pb.N, "c3.deriv", "c3.floor", "c3.peer");
    row("3", "floor", c3->pb.N, "c3.floor", nullptr, nullptr);
    row("3", "peer: textbook dense formulation", c3->pb.N, "c3.peer", "c3.floor", nullptr);
    row("4", "oxcore full call (loader)", c4->pb.N, "c4.full", "c4.floor", "c4.lapack");
    row("4", "derivatives alone", c4->pb.N, "c4.deriv", "c4.floor", "c4.lapack");
    row("4", "floor", c4->pb.N, "c4.floor", nullptr, nullptr);
    row("4", "peer: dpotrf + dtrsm + dsyrk alone", c4->pb.N, "c4.lapack", "c4.floor", nullptr);
    row("5", "oxfloor full call (loader)", c5->N, "c5.full", "c5.floor", "c5.peer");
    row("5", "oxfloor entry called directly", c5->N, "c5.entry", "c5.floor", "c5.peer");
    row("5", "floor", c5->N, "c5.floor", nullptr, nullptr);
    row("5", "peer: textbook dense formulation", c5->N, "c5.peer", "c5.floor", nullptr);

    // Sweep of case 1: least-squares slope of log time against log N, for the
    // full call and for the floor of the same N (whose page-fault regime
    // changes across the sweep).
    const int ns[4] = {30, 45, 70, 100};
    const double Ns[4] = {double(s30->pb.N), double(c2->pb.N), double(s70->pb.N), double(N1)};
    const double ts[4] = {get("c6.n30"), get("c2.full"), get("c6.n70"), get("c1.full")};
    const double fs[4] = {get("c6.floor30"), get("c2.floor"), get("c6.floor70"), get("c1.floor")};
    auto slope = [&Ns](const double* y) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int i = 0; i < 4; ++i) {
            const double lx = std::log(Ns[i]), ly = std::log(y[i]);
            sx += lx;
            sy += ly;
            sxx += lx * lx;
            sxy += lx * ly;
        }
        return (4 * sxy - sx * sy) / (4 * sxx - sx * sx);
    };
    for (int i = 0; i < 4; ++i)
        std::printf("%-6s %-44s %8d %12.3f %9.2f   (floor %.3f ms)\n", "6",
                    ("oxcore full call, n = " + std::to_string(ns[i])).c_str(), int(Ns[i]), ts[i], ts[i] / fs[i],
                    fs[i]);
    const double exponent = slope(ts), floorExponent = slope(fs);
    std::printf("%-6s fitted exponent of time against N: %.3f (the floor's own: %.3f)\n", "6", exponent, floorExponent);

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
    const double r1 = get("c1.full") / get("c1.floor"), r2 = get("c2.peer") / get("c2.full");
    const double r4 = get("c4.full") / get("c4.lapack"), r4k = get("c4.deriv") / get("c4.lapack");
    const double r5 = get("c5.peer") / get("c5.full"), rm = peak / (base + outKiB);
    target("case 1: full call / floor <= 1.5", r1, r1 <= 1.5);
    target("case 2: textbook / full call >= 100", r2, r2 >= 100);
    target("case 4: full call / LAPACK-BLAS alone <= 1.3", r4, r4 <= 1.3);
    target("case 4: derivatives / LAPACK-BLAS alone <= 1.3", r4k, r4k <= 1.3);
    target("case 5: textbook / oxfloor call >= 50", r5, r5 >= 50);
    target("case 6: exponent in [1.9, 2.1]", exponent, exponent >= 1.9 && exponent <= 2.1);
    target("case 1 memory: peak / (baseline + outputs) <= 1.1", rm, rm <= 1.1);
    return 0;
}
