// Loader of the substitute host: opens a built module file, calls its
// mexFunction with given inputs and a given number of outputs, as a real host
// does, and reports what came back and what the module left behind.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "matrix.h"

struct ArrayDeleter {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

struct HostWarning {
    std::string id, text;
};

struct CallResult {
    std::vector<ArrayPtr> outputs;   // max(nlhs, 1) slots; an unset slot is null
    bool failed = false;             // the call ended through an error report
    std::string errorId, errorText;  // as passed to mexErrMsgIdAndTxt / mexErrMsgTxt
    std::string console;             // everything written through mexPrintf
    std::vector<HostWarning> warnings;
    int leakedArrays = 0;         // arrays made during a call that returned, neither returned nor destroyed
    int unfreedScratch = 0;       // mxCalloc blocks not freed by the module (the host frees them)
    bool slotOverrun = false;     // the module wrote past the output slots it was given
    bool inputsModified = false;  // the module wrote into an input array
    long allocations = 0;         // mxCalloc/mxMalloc/mxCreate* calls made during the call
};

struct CallOptions {
    long failAllocation = 0;  // > 0: the k-th allocation of the call fails as on lack of memory
    bool checkInputs = true;  // fingerprint the inputs before and after (off in benchmarks: a host does not)
};

// An opened module file; closed when destroyed.
struct Module {
    void* handle = nullptr;
    void (*entry)(int, mxArray**, int, const mxArray**) = nullptr;
    std::string path;
    Module() = default;
    explicit Module(const std::string& file);  // throws std::runtime_error if it cannot open it
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    CallResult call(const std::vector<const mxArray*>& inputs, int nlhs, const CallOptions& options = {}) const;
};

// Path of a module built for the substitute host (directory set at build time).
std::string modulePath(const std::string& name);

// Test conveniences: a real double matrix from column-major values (zero-filled
// when values is empty), and the values of an array.
ArrayPtr makeMatrix(size_t m, size_t n, const std::vector<double>& values = {});
ArrayPtr makeScalar(double v);
namespace ox {
std::vector<double> values(const mxArray* a);
}  // namespace ox
