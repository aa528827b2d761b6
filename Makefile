# Wrapper around the CMake build. `make demo` and `make test` are the two
# set-up commands; both install missing packages first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure build test demo clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Octave 7 prints "error: ignoring const execution_exception& while preparing
# to exit" on stderr at every exit from --eval, even after `disp(1)`; it is not
# an error of the demo, so it is filtered out (the exit status is kept).
demo: build
	@status=0; octave-cli --no-gui --no-window-system --norc -q --eval "warning('off', 'Octave:shadowed-function'); addpath('$(BUILD)/octave'); addpath('examples'); demo" 2>$(BUILD)/demo.stderr || status=$$?; \
	grep -v 'ignoring const execution_exception' $(BUILD)/demo.stderr >&2; exit $$status

clean:
	rm -rf $(BUILD)

# Benchmarks (Google Benchmark) in a build directory of their own: every case
# beside its floor and its textbook peer; the table of medians and ratios ends
# the output.
BENCH_BUILD ?= build-bench
.PHONY: bench
bench:
	@cmake -S . -B $(BENCH_BUILD) -DOX_BENCH=ON -DOX_OCTAVE=OFF -DOX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target oxbench
	@$(BENCH_BUILD)/bench/oxbench
