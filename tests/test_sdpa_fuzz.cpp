// The SDPA reader's committed fuzz inputs (fuzz/corpus/sdpa, the small
// SDPLIB files; fuzz/regressions/sdpa, texts that once failed) replayed
// through the fuzz target's check without libFuzzer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdpa_check.h"

TEST(SdpaFuzzReplay, CommittedInputsPassTheCheck) {
    int files = 0;
    for (const char* sub : {"corpus/sdpa", "regressions/sdpa"}) {
        const std::string dir = std::string(OX_FUZZ_DIR) + "/" + sub;
        DIR* d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string failure =
                sdpaFuzzCheck(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
            EXPECT_EQ(failure, "") << sub << "/" << e->d_name;
            ++files;
        }
        closedir(d);
    }
    EXPECT_GE(files, 10);
}
