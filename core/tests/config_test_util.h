#pragma once
// Helpers of the configuration tests: a log capture, settings by name, and
// a configuration file with its protected values masked.

#include "zorvalis/config/ConfigurationListing.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration::test {

using LogCapture = zv::test::LogCapture;

inline std::string setting(const SettingsListing& listing, const std::string& name)
{
    for (const auto& [n, v] : listing) {
        if (n == name) {
            return v;
        }
    }
    ADD_FAILURE() << "no setting " << name;
    return {};
}

// Every protection draws a fresh nonce: files are compared with the
// protected texts replaced by "*".
inline std::string maskProtected(const std::string& file)
{
    static const std::regex kProtected(R"re(protected="([^"]*)">[^<]*<)re");
    return std::regex_replace(file, kProtected, R"(protected="$1">*<)");
}

} // namespace Zorvalis::Configuration::test
