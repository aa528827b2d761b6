// libFuzzer entry of one module's target (OX_FUZZ_MODULE, its entry compiled
// in): one fuzz call per input (fuzz_call.h); a call that went wrong is
// printed and aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_call.h"
#include "mex.h"

#ifndef OX_FUZZ_MODULE
#error "OX_FUZZ_MODULE names the module under test"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzModule* const module = fuzzModule(OX_FUZZ_MODULE);
    static const bool verbose = std::getenv("OX_FUZZ_VERBOSE") != nullptr;
    const std::string failure = fuzzCall(*module, &mexFunction, data, size, verbose);
    if (!failure.empty()) {
        std::fputs(failure.c_str(), stderr);
        std::abort();
    }
    return 0;
}
