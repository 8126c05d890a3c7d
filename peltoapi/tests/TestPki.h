#pragma once
// Helpers of the signing library's tests: a test PKI made once per test
// program by scripts/make-test-pki.sh, scratch folders, environment
// variables put back as they were, and running outside programs.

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
inline std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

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

// The test PKI of this test program, made on first use; the user key that
// protects its PIN files lives under configHome, which the library must
// see as XDG_CONFIG_HOME.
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
    TestPki()
    {
        const fs::path base = root.path();
        dir = base / "pki";
        configHome = base / "config";
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        const CommandResult made = run("ZVTOOL=" + quote(binary("zvtool").string()) + " bash " +
                             quote(std::string(ZV_SOURCE_DIR) + "/scripts/make-test-pki.sh") + " " +
                             quote(dir.string()));
        if (made.status != 0) ADD_FAILURE() << "make-test-pki.sh failed:\n" << made.output;
    }
    TempDir root;
};

} // namespace peltoapi::test
