#pragma once
// Helpers of the signing library's tests: the test PKI of the program
// (zv::test::ProgramPki) as the library sees it, scratch folders,
// environment variables put back as they were, and running outside programs.

#include "test_pki.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace peltoapi::test {

namespace fs = std::filesystem;

using zv::platform::test::TempDir;

// An environment variable for the life of the object; TZ changes are made
// known to the C library at once (localtime_r does not look again).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : env_(name, value) { ::tzset(); }
    ~ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    struct Retzset {
        ~Retzset() { ::tzset(); }
    } retzset_; // destroyed after env_ has put the old value back
    zv::platform::test::ScopedEnv env_;
};

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A single-quoted shell word.
inline std::string quote(const std::string& text) { return zv::test::shellQuote(text); }

struct CommandResult {
    int status = -1;
    std::string output; // standard output and error
};

// Runs a shell command line, standard input from `input`.
inline CommandResult run(const std::string& command, const std::string& input = {})
{
    TempDir scratch;
    writeFile(scratch / "in", input);
    CommandResult result;
    const std::string line = "(" + command + ") <" + quote((scratch / "in").string()) + " >" +
                             quote((scratch / "out").string()) + " 2>&1";
    const int raw = std::system(line.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.output = readFile(scratch / "out");
    return result;
}

inline fs::path binary(const char* name) { return fs::path(ZV_BINARY_DIR) / "bin" / name; }

// The test PKI of this test program, made on first use; from then on
// XDG_CONFIG_HOME names its configHome, where the user key that protects
// its PIN files lives, so that the library finds that key.
class TestPki {
public:
    static const TestPki& get()
    {
        static TestPki pki;
        return pki;
    }
    fs::path dir;
    fs::path configHome;
    fs::path store() const { return dir / "store"; }
    std::string password(const std::string& name) const { return readFile(dir / "passwords" / name); }

private:
    TestPki() : dir(zv::test::ProgramPki::get().dir), configHome(zv::test::ProgramPki::get().configHome)
    {
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    }
};

} // namespace peltoapi::test
