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

demo: build
	octave-cli --no-gui --no-window-system --norc -q --eval "addpath('$(BUILD)/octave'); addpath('examples'); demo"

clean:
	rm -rf $(BUILD)
