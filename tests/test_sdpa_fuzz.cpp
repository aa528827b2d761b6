// The SDPA reader's committed fuzz inputs (fuzz/corpus/sdpa, the small
// SDPLIB files; fuzz/regressions/sdpa, texts that once failed) replayed
// through the fuzz target's check without libFuzzer; the same check on every
// SDPLIB file of data/sdplib, whose conversion it compares with the entries.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdpa_check.h"

namespace {

// The files of a folder whose names end in suffix.
std::vector<std::string> filesOf(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n[0] != '.' && n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(dir + "/" + n);
    }
    closedir(d);
    return names;
}

std::string checkFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sdpaFuzzCheck(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
}

}  // namespace

TEST(SdpaFuzzReplay, SdplibFilesReadAndConvert) {
    const std::string fuzz = OX_FUZZ_DIR;
    const std::vector<std::string> files = filesOf(fuzz.substr(0, fuzz.rfind('/')) + "/data/sdplib", ".dat-s");
    EXPECT_EQ(files.size(), 19u);
    for (const std::string& f : files) EXPECT_EQ(checkFile(f), "") << f;
}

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
