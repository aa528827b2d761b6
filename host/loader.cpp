// Loader: opens module files with dlopen and calls their entry as a host does,
// then releases what the module left and reports it.
#include "loader.h"
#include <dlfcn.h>
#include <cstring>
#include <stdexcept>
#include "host_state.h"

#ifndef OX_MODULE_DIR
#define OX_MODULE_DIR "."
#endif

namespace {

const int kGuardSlots = 16;
mxArray* const kGuard = reinterpret_cast<mxArray*>(static_cast<uintptr_t>(0x9e3779b9));

// A hash of an array's shape and stored bytes, eight bytes at a time (FNV-1a
// style over words, the tail byte by byte): detects writes into inputs.
uint64_t fingerprint(const mxArray* a) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t bytes) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            uint64_t w;
            std::memcpy(&w, c + i, 8);
            h = (h ^ w) * 1099511628211ull;
        }
        for (; i < bytes; ++i) h = (h ^ c[i]) * 1099511628211ull;
    };
    if (!a) return h;
    mix(&a->m, sizeof a->m);
    mix(&a->n, sizeof a->n);
    if (a->data) mix(a->data, a->count * a->elementSize);
    if (a->imag) mix(a->imag, a->count * a->elementSize);
    return h;
}

}  // namespace

Module::Module(const std::string& file) : path(file) {
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot open module: ") + dlerror());
    entry = reinterpret_cast<void (*)(int, mxArray**, int, const mxArray**)>(dlsym(handle, "mexFunction"));
    if (!entry) {
        dlclose(handle);
        handle = nullptr;
        throw std::runtime_error("module has no mexFunction: " + file);
    }
}

Module::~Module() {
    if (handle) dlclose(handle);
}

CallResult Module::call(const std::vector<const mxArray*>& inputs, int nlhs, const CallOptions& options) const {
    CallResult result;
    CallRecord record;
    record.failAllocation = options.failAllocation;

    int slots = nlhs > 1 ? nlhs : 1;
    std::vector<mxArray*> plhs(static_cast<size_t>(slots + kGuardSlots), kGuard);
    for (int k = 0; k < slots; ++k) plhs[k] = nullptr;
    std::vector<uint64_t> before;
    if (options.checkInputs)
        for (const mxArray* a : inputs) before.push_back(fingerprint(a));

    CallRecord* previous = currentCall();
    currentCall() = &record;
    try {
        entry(nlhs, plhs.data(), static_cast<int>(inputs.size()), const_cast<const mxArray**>(inputs.data()));
    } catch (const HostError& e) {
        result.failed = true;
        result.errorId = e.id;
        result.errorText = e.text;
    }
    currentCall() = previous;

    for (size_t k = slots; k < plhs.size(); ++k)
        if (plhs[k] != kGuard) result.slotOverrun = true;
    // Outputs in the caller's slots pass to the caller (on an error the host
    // releases them); everything else made during the call is a leak.
    for (int k = 0; k < slots; ++k) {
        mxArray* a = plhs[k];
        if (a && record.arrays.erase(a)) {
            if (result.failed)
                mxDestroyArray(a);
            else
                result.outputs.emplace_back(a);
        } else {
            result.outputs.emplace_back(nullptr);
        }
    }
    if (result.failed) result.outputs.clear();
    // A call that ends in an error cannot release what it made before the error
    // (the error does not return); the host releases those arrays, as a real
    // host does, so only a call that returns can leak.
    result.leakedArrays = result.failed ? 0 : static_cast<int>(record.arrays.size());
    std::vector<mxArray*> left(record.arrays.begin(), record.arrays.end());
    for (mxArray* a : left) mxDestroyArray(a);
    result.unfreedScratch = static_cast<int>(record.blocks.size());
    for (void* p : record.blocks) std::free(p);

    if (options.checkInputs)
        for (size_t i = 0; i < inputs.size(); ++i)
            if (fingerprint(inputs[i]) != before[i]) result.inputsModified = true;
    result.console = record.console;
    result.warnings = record.warnings;
    result.allocations = record.allocations;
    return result;
}

std::string modulePath(const std::string& name) { return std::string(OX_MODULE_DIR) + "/" + name + ".mexsub"; }

ArrayPtr makeMatrix(size_t m, size_t n, const std::vector<double>& vals) {
    ArrayPtr a(mxCreateDoubleMatrix(m, n, mxREAL));
    double* p = mxGetPr(a.get());
    for (size_t i = 0; i < vals.size() && i < m * n; ++i) p[i] = vals[i];
    return a;
}

ArrayPtr makeScalar(double v) { return makeMatrix(1, 1, {v}); }

std::vector<double> ox::values(const mxArray* a) {
    if (!a || a->classId != mxDOUBLE_CLASS) return {};
    const double* p = mxGetPr(a);
    return std::vector<double>(p, p + mxGetNumberOfElements(a));
}
