# Wrapper around the CMake build. `make demo` and `make test` are the two
# set-up commands; both install missing packages first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# WERROR=ON turns compiler warnings into errors in every build below (.ci/run).
WERROR ?= OFF
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# One OpenBLAS thread for the demo, the tests and the benchmarks unless the
# caller's environment says otherwise: the pthread build's threads wait for
# each other by spinning, and on a machine whose cores are busy a solve with
# more than one thread ran 20-100x slower (README, Performance).
OPENBLAS_NUM_THREADS ?= 1
export OPENBLAS_NUM_THREADS

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
ASAN_BUILD ?= build-asan
MEMCHECK_BUILD ?= build-memcheck
ILP64_BUILD ?= build-ilp64
BENCH_BUILD ?= build-bench

.PHONY: all deps configure build test demo clean fuzz check-memory check-asan check-valgrind check-ilp64 \
        format-check format bench

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DOX_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Octave 7 prints "error: ignoring const execution_exception& while preparing
# to exit" on stderr at every exit from --eval, even after `disp(1)`; it is not
# an error of the demo, so it is filtered out (the exit status is kept).
demo: build
	@status=0; octave-cli --no-gui --no-window-system --norc -q --eval "addpath('$(BUILD)/octave'); addpath('examples'); ox_demo" 2>$(BUILD)/demo.stderr || status=$$?; \
	grep -v 'ignoring const execution_exception' $(BUILD)/demo.stderr >&2; exit $$status

# Every fuzz target (clang, -fsanitize=fuzzer,address,undefined) for
# FUZZ_SECONDS, all at once, FUZZ_WORKERS processes each.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DOX_FUZZ=ON \
	  -DOX_OCTAVE=OFF -DOX_TESTS=OFF -DOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_WORKERS)

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, then
# under valgrind memcheck. Any report fails the target.
check-memory: check-asan check-valgrind

check-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DOX_SANITIZE=ON \
	  -DOX_OCTAVE=OFF -DOX_FUZZ_SMOKE=OFF -DOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  OPENBLAS_NUM_THREADS=1 ctest -L cpp --output-on-failure -j $(JOBS)

check-valgrind: deps
	@cmake -S . -B $(MEMCHECK_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DOX_OCTAVE=OFF \
	  -DOX_FUZZ_SMOKE=OFF -DOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(MEMCHECK_BUILD) -j $(JOBS)
	@scripts/memcheck-tests $(MEMCHECK_BUILD) tests/memcheck.supp $(JOBS)

# The modules and the C++ tests with 64-bit LAPACK/BLAS integers
# (OX_BLAS_INT64), the width MATLAB uses, against Debian's ILP64 reference
# LAPACK/BLAS (liblapack64, libblas64); no Octave modules (Octave's LAPACK
# is 32-bit here).
check-ilp64: deps
	@cmake -S . -B $(ILP64_BUILD) -DCMAKE_BUILD_TYPE=Release -DOX_ILP64=ON -DOX_OCTAVE=OFF \
	  -DOX_FUZZ_SMOKE=OFF -DOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ILP64_BUILD) -j $(JOBS)
	@cd $(ILP64_BUILD) && ctest --output-on-failure -j $(JOBS)

# oxcore with a hess of more than 2^31 entries (N = 46 360, 17.2 GB; about
# 25 s here): tests/test_large_index.cpp, which skips itself in make test and
# wherever MemAvailable is short.
.PHONY: check-large
check-large: build
	@cd $(BUILD) && OX_LARGE_TESTS=1 ctest -R LargeIndex --output-on-failure

# Every C++ file against .clang-format: format-check lists the files that
# differ and fails, format rewrites them.
format-check: deps
	@scripts/format-check

format: deps
	@scripts/format-check --fix

# Every build folder the targets above make.
clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(ASAN_BUILD) $(MEMCHECK_BUILD) $(ILP64_BUILD) $(BENCH_BUILD) build build-*/

# Benchmarks (Google Benchmark) in a build directory of their own: every case
# beside its floor and its textbook peer; the table of medians and ratios ends
# the output.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DOX_BENCH=ON -DOX_OCTAVE=OFF -DOX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
	  -DOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target oxbench
	@$(BENCH_BUILD)/bench/oxbench

# The builder's primal-form matrix variables: max-cut (real and complex) in primal form
# against the same problem in dual form, and mixed problems in both forms
# (bench/builder/), one BLAS thread unless OPENBLAS_NUM_THREADS is set; the
# tables in docs/builder.md come from it. Not part of make test.
.PHONY: builder-bench
builder-bench: build
	@status=0; octave-cli --no-gui --no-window-system --norc -q --eval "addpath('$(BUILD)/octave', 'solver', 'bench/builder'); ox_builder_bench(); disp(''); ox_builder_bench_mixed(); disp(''); ox_builder_bench_mixed(60, [30 50 60 70 90], 10, 1); disp(''); ox_builder_bench_hermitian(40, 3, 3); ox_builder_bench_hermitian(80, 3, 1);" 2>$(BUILD)/builder-bench.stderr || status=$$?; \
	grep -v 'ignoring const execution_exception' $(BUILD)/builder-bench.stderr >&2; exit $$status

# Warm starts: five sweeps of nearby problems, each solved cold and warm
# from the previous solution (bench/warmstart/ox_warmstart_bench.m); one
# line per solve and the table of docs/solver.md ("Warm start").
.PHONY: warmstart
warmstart: build
	@status=0; octave-cli --no-gui --no-window-system --norc -q --eval "addpath('$(BUILD)/octave', 'solver', 'bench/warmstart'); ox_warmstart_bench;" 2>$(BUILD)/warmstart.stderr || status=$$?; \
	grep -v 'ignoring const execution_exception' $(BUILD)/warmstart.stderr >&2; exit $$status

# SDPLIB: every .dat-s of SDPLIB_DIR solved in one run by ox (Octave's ox_sdp
# and the command line $(BUILD)/oxsdp), CSDP, SDPA, DSDP and CVXOPT, one BLAS
# thread each; the table in docs/sdplib.md and docs/sdplib.csv, the
# performance profile in docs/sdplib-profile.png. SDPLIB_SOLVERS picks some
# (ox,oxcli,csdp,sdpa,dsdp,cvx; oxnt and oxdual: the command line with
# --method nt or dual).
SDPLIB_DIR ?= data/sdplib
SDPLIB_TIMEOUT ?= 300
SDPLIB_SOLVERS ?= ox,oxcli,csdp,sdpa,dsdp,cvx
.PHONY: sdplib
sdplib: build
	@scripts/install-sdplib-deps
	@OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 bench/sdplib/run.py --dir $(SDPLIB_DIR) \
	  --build $(BUILD) --timeout $(SDPLIB_TIMEOUT) --solvers $(SDPLIB_SOLVERS) --png docs/sdplib-profile.png \
	  --md docs/sdplib.md --csv docs/sdplib.csv

# The Octave package ox-VERSION.tar.gz in $(BUILD) (scripts/make-package);
# `pkg install` compiles its modules. tests/package/run.sh (CTest label
# package) installs it into a temporary prefix and checks it.
.PHONY: package
package:
	@scripts/make-package $(BUILD)

# Control LMIs built with the builder at CONTROL_SIZES states, exported with
# ox_write_sdpa and solved by ox (Octave and the command line), CSDP, SDPA
# and DSDP in one run, one BLAS thread each, at most CONTROL_TIMEOUT seconds
# a run, CONTROL_JOBS families and CONTROL_PEER_JOBS peers of a problem at
# once (each run on a core of its own):
# docs/control.md, docs/control.csv and docs/control.png.
CONTROL_SIZES ?= 10,20,40,60,80,100
CONTROL_TIMEOUT ?= 300
CONTROL_JOBS ?= 4
CONTROL_PEER_JOBS ?= 3
.PHONY: control
control: build
	@scripts/install-sdplib-deps
	@OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 bench/control/run.py --build $(BUILD) \
	  --sizes $(CONTROL_SIZES) --timeout $(CONTROL_TIMEOUT) --jobs $(CONTROL_JOBS) \
	  --peer-jobs $(CONTROL_PEER_JOBS) --md docs/control.md --csv docs/control.csv \
	  --png docs/control.png
