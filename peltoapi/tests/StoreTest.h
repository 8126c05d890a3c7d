#pragma once
// The fixture of the tests that call the entry points with store
// certificates: the test PKI's store, a scratch folder, and a settings file
// there that a test may write.

#include "TestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace peltoapi::test {

// Store indexes of the test PKI (sorted by name).
constexpr int kDigsig = 0;
constexpr int kQualified = 3; // has a password in its PIN file
constexpr int kUmlaut = 5;

class StoreTest : public ::testing::Test {
protected:
    const TestPki& pki = TestPki::get();
    TempDir scratch;
    ScopedEnv conf{"PELTOAPI_CONF", (scratch / "peltoapi.conf").string()};
    ScopedEnv store{"PELTOAPI_STORE", pki.store().string()};

    // Names in `dir` other than `keep`: what a failed call must not leave.
    static std::vector<std::string> strayFiles(const fs::path& dir, const std::vector<std::string>& keep)
    {
        std::vector<std::string> stray;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (std::find(keep.begin(), keep.end(), name) == keep.end()) stray.push_back(name);
        }
        return stray;
    }
};

} // namespace peltoapi::test
