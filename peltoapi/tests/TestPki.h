#pragma once
// Helpers of the signing library's tests: a test PKI made once per test
// program by scripts/make-test-pki.sh, scratch folders, environment
// variables put back as they were, and running outside programs.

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

inline fs::path makeTempDir(const std::string& stem)
{
    const char* base = std::getenv("ZV_TEST_TMP");
    fs::path root = base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / (stem + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return {};
    return fs::path(buffer.data());
}

class TempDir {
public:
    explicit TempDir(const std::string& stem = "peltoapi") : path_(makeTempDir(stem)) {}
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name); old != nullptr) old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
        ::tzset();
    }
    std::string name_;
    std::optional<std::string> old_;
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
    TempDir scratch("run");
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
        root_ = makeTempDir("pki");
        dir = root_ / "pki";
        configHome = root_ / "config";
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        const CommandResult made = run("ZVTOOL=" + quote(binary("zvtool").string()) + " bash " +
                             quote(std::string(ZV_SOURCE_DIR) + "/scripts/make-test-pki.sh") + " " +
                             quote(dir.string()));
        if (made.status != 0) ADD_FAILURE() << "make-test-pki.sh failed:\n" << made.output;
    }
    ~TestPki()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

} // namespace peltoapi::test
