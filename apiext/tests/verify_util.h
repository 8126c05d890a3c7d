#pragma once
// Helpers of the tests of the signature checks and their reports: a time
// zone for the length of a test, and xmllint as the judge of a report.

#include "digest_util.h"
#include "test_util.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace peltoapi::test {

// Sets TZ for its lifetime and restores the zone it found.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"); old != nullptr) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> old_;
};

inline std::string runCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status != nullptr) *status = rc;
    return out;
}

// Writes the report into `dir` and has xmllint parse it; an empty text when
// xmllint accepts it, else what xmllint said.
inline std::string xmllintComplaints(const zv::test::TempDir& dir, const std::string& report, const char* name = "report.xml")
{
    const std::filesystem::path file = dir / name;
    zv::test::writeText(file, report);
    int status = 0;
    const std::string out = runCommand("xmllint --noout '" + file.string() + "' 2>&1", &status);
    return status == 0 ? std::string() : (out.empty() ? std::string("xmllint failed") : out);
}

// The value of an XPath expression over the report, as xmllint reads it
// (xmllint prints UTF-8), without the line feed xmllint adds.
inline std::string xpath(const zv::test::TempDir& dir, const std::string& report, const std::string& expression)
{
    const std::filesystem::path file = dir / "xpath.xml";
    zv::test::writeText(file, report);
    std::string value = runCommand("xmllint --xpath '" + expression + "' '" + file.string() + "' 2>/dev/null");
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

} // namespace peltoapi::test
