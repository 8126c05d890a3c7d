#pragma once
// The test PKI of scripts/make-test-pki.sh, once per test program on first
// use and removed when the program ends: a copy of the test run's PKI when
// ZV_TEST_PKI_TEMPLATE names one (tests/support/make_pki_template.sh, which
// CTest runs first), else made here. Needs ZV_SOURCE_DIR and ZV_BINARY_DIR
// (every test program of zv_add_gtest has them) and a built zvtool, which
// the script runs (add_dependencies(<program> zvtool)).

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zv::test {

class ProgramPki {
public:
    static const ProgramPki& get()
    {
        static const ProgramPki pki;
        return pki;
    }
    ProgramPki(const ProgramPki&) = delete;
    ProgramPki& operator=(const ProgramPki&) = delete;

    // The folder the script filled: root/, signers/, store/, trust/, tls/,
    // passwords/ and the rest it documents.
    std::filesystem::path dir;
    // The settings home holding the user key that protects the PKI's PIN
    // files; code that reads those files must see it as XDG_CONFIG_HOME.
    std::filesystem::path configHome;

private:
    ProgramPki()
    {
        dir = root_ / "pki";
        configHome = root_ / "config";
        if (const char* made = std::getenv("ZV_TEST_PKI_TEMPLATE"); made != nullptr && made[0] != '\0') {
            const std::filesystem::path from(made);
            std::error_code error;
            if (std::filesystem::is_directory(from / "pki", error) && std::filesystem::is_directory(from / "config", error)) {
                const auto options = std::filesystem::copy_options::recursive;
                std::filesystem::copy(from / "pki", dir, options, error);
                if (!error) {
                    std::filesystem::copy(from / "config", configHome, options, error);
                }
                EXPECT_FALSE(error) << "cannot copy the test PKI of " << made << ": " << error.message();
                return;
            }
        }
        const std::filesystem::path log = root_ / "pki.log";
        const std::string command = "XDG_CONFIG_HOME=" + shellQuote(configHome.string()) +
                                    " ZVTOOL=" + shellQuote(std::string(ZV_BINARY_DIR) + "/bin/zvtool") + " bash " +
                                    shellQuote(std::string(ZV_SOURCE_DIR) + "/scripts/make-test-pki.sh") + " " +
                                    shellQuote(dir.string()) + " </dev/null >" + shellQuote(log.string()) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "make-test-pki.sh failed:\n" << readText(log);
    }

    TempDir root_;
};

} // namespace zv::test
