// libFuzzer entry of the SDPA reader: the bytes as a text (sdpa_check.h); a
// check that fails is printed and aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdpa_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool verbose = std::getenv("OX_FUZZ_VERBOSE") != nullptr;
    const std::string failure = sdpaFuzzCheck(data, size, verbose);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz_sdpa: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
