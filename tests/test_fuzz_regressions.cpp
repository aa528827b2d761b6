// The committed fuzz inputs replayed without libFuzzer: every file of
// fuzz/regressions/<module>/ (inputs that once failed) and of
// fuzz/corpus/<module>/ (the seeds) goes through the fuzz targets' own
// decoding and checks (fuzz/fuzz_call.h) into the module built for the
// substitute host. So every build runs them, and so do the sanitizer build
// and valgrind, not only builds with clang's fuzzer runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_call.h"
#include "host/loader.h"

#ifndef OX_FUZZ_DIR
#error "OX_FUZZ_DIR names the folder of the fuzz inputs"
#endif

namespace {

// Replays every file of OX_FUZZ_DIR/<folder>/<module>; returns how many there were.
int replay(const std::string& module, const std::string& folder) {
    const FuzzModule* m = fuzzModule(module);
    if (!m) {
        ADD_FAILURE() << "no fuzz description of " << module;
        return 0;
    }
    const Module host(modulePath(module));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(OX_FUZZ_DIR) + "/" + folder + "/" + module))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(fuzzCall(*m, host.entry, bytes.data(), bytes.size(), false), "") << f.string();
    }
    return static_cast<int>(files.size());
}

class FuzzReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzReplay, Regressions) { EXPECT_GT(replay(GetParam(), "regressions"), 0); }
TEST_P(FuzzReplay, Seeds) { EXPECT_GT(replay(GetParam(), "corpus"), 0); }

INSTANTIATE_TEST_SUITE_P(Modules, FuzzReplay, ::testing::Values("oxcore", "oxfloor", "oxceil", "oxbox"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
