// Decoding of a fuzzer input into one module call.
//
// The bytes are read from both ends (0 once the two cursors meet):
//   front, 5 header bytes:
//     0  nlhs = b % 7 (0 to 6 outputs)
//     1  input count: b < 224 the module's count; 224..247 fewer,
//        (b - 224) % count; 248..255 one or two more
//     2  failAllocation: b < 232 none; else the (b - 231)-th allocation fails
//     3  mutations: b < 128 none; else 1 + b % 6
//     4  seed of the data values
//   front, then: the module's plan bytes (plan_*.cpp), which choose a layout,
//     counts, sizes and kinds of values and build a well-formed call from them;
//   back: 4 bytes per mutation (input: b >= 160 one of the count inputs,
//     else b % inputs; kind; two parameters), each breaking one
//     input: its class, complexity, sparsity, shape or one or all of its values
//     (NaN, Inf, negative, 2^31, 1e300, ...).
// With no mutation, the module's own input count, no allocation failure and
// no more outputs than the module makes, the call is well formed and must
// succeed: that keeps the checks from rejecting valid calls.
//
// The libFuzzer targets (fuzz_main.cpp) and the replay of the committed inputs
// in the C++ tests (tests/test_fuzz_regressions.cpp) share this decoding and
// these checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "matrix.h"

struct Bytes {
    const uint8_t* data;
    size_t front, back;  // next front byte; one past the next back byte
};
uint8_t takeByte(Bytes* b);
uint8_t takeTail(Bytes* b);

// Deterministic data values (xorshift), so plans stay short.
struct Values {
    uint64_t state;
};
double nextValue(Values* v);  // uniform in [-1, 1)

// One input before it is made: class, complexity, sparsity, shape and
// column-major values (for a double array; other classes get raw bytes).
struct ArraySpec {
    mxClassID cls = mxDOUBLE_CLASS;
    bool complex = false, sparse = false;
    size_t m = 0, n = 0;
    std::vector<double> v;
};
ArraySpec matrix(size_t m, size_t n);  // zeros
ArraySpec randomMatrix(size_t m, size_t n, Values* v);
ArraySpec fromList(size_t m, size_t n, const std::vector<double>& v);

struct Plan {
    std::vector<ArraySpec> inputs;  // the well-formed call
    std::string summary;            // printed when a call goes wrong
};

// Builds a module's well-formed call from the plan bytes (plan_<module>.cpp).
void planOxcore(Bytes* b, Values* v, Plan* plan);
void planBound(Bytes* b, Values* v, Plan* plan);  // oxfloor and oxceil
void planOxbox(Bytes* b, Values* v, Plan* plan);

// A module under fuzzing: its input and output counts, the inputs that hold
// layouts, counts, indices or flags (mutations favour them), its planner.
struct FuzzModule {
    const char* name;
    int inputCount, outputCount;
    std::vector<int> countInputs;
    void (*plan)(Bytes*, Values*, Plan*);
};
// oxcore, oxfloor, oxceil or oxbox; nullptr for another name.
const FuzzModule* fuzzModule(const std::string& name);

using MexEntry = void (*)(int, mxArray**, int, const mxArray**);
// Decodes the bytes into one call of the module's entry, makes the call
// through the loader and checks how it ended: "" when it behaved, else what
// went wrong, with the plan and the call. verbose prints every call decoded.
std::string fuzzCall(const FuzzModule& module, MexEntry entry, const uint8_t* data, size_t size, bool verbose);
