/*
 * Gives the harnesses one environment per process and the checks they run in it. The first call of
 * home(), refusingPort() or testPki() builds a single Home, whose constructor makes the scratch
 * folder, binds the port, sets the environment and writes peltoapi.conf; testPki() then fills a
 * subfolder by script and points the store and trust variables there. A harness has to make such a
 * call before the libraries read their settings. GuardedBuffer and InputReader stand apart from
 * this state: one checks what was written, the other cuts the input into fields.
 */
#include "FuzzSupport.h"

#include <zvplatform/errno_text.h>

#include "loopback.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zv::fuzz {

namespace fs = std::filesystem;

namespace {

void removeHome();

struct Home {
    fs::path path;
    // Bound but never listened on, for the life of the process: every
    // connection to it is refused at once.
    zv::test::BoundPort refusing;

    Home()
    {
        const char* base = std::getenv("TMPDIR");
        // A relative TMPDIR is passed over, as the variables set below would then depend on the
        // working directory.
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/zvfuzz-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable copy that
        // ends in NUL.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            propertyFailed(__FILE__, __LINE__, "no scratch folder: " + zv::platform::errnoText(errno));
        }
        path = buffer.data();
        std::atexit(removeHome);

        refusing = zv::test::bindLoopbackPort();
        if (refusing.port == 0) {
            propertyFailed(__FILE__, __LINE__, "no loopback port: " + zv::platform::errnoText(errno));
        }
        // The 1 makes setenv replace values inherited from the caller's environment. It copies the
        // text, so the temporary path may go away.
        const auto set = [this](const char* name, const char* below) {
            ::setenv(name, (path / below).c_str(), 1);
        };
        set("XDG_CONFIG_HOME", "config");
        set("XDG_DATA_HOME", "data");
        set("XDG_STATE_HOME", "state");
        set("XDG_CACHE_HOME", "cache");
        set("ZV_USER_REGISTRY", "user-registry.ini");
        set("ZV_MACHINE_REGISTRY", "machine-registry.ini");
        set("ZV_MACHINE_KEY", "machine.key");
        set("ZV_INSTALLATION_CONF", "zorvalis.conf");
        set("PELTOAPI_CONF", "peltoapi.conf");
        set("PELTOAPI_STORE", "store");
        set("PELTOAPI_TRUST", "trust");
        ::unsetenv("PELTOAPI_PKCS11_MODULE");
        // libcurl would let these bypass or replace the proxy below.
        for (const char* name : {"no_proxy", "NO_PROXY", "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY"}) {
            ::unsetenv(name);
        }
        std::error_code ec;
        for (const char* folder : {"config", "data", "state", "cache", "store", "trust"}) {
            fs::create_directories(path / folder, ec);
        }
        writeFile(path / "peltoapi.conf", "[Network]\nProxy=http://127.0.0.1:" + std::to_string(refusing.port) +
                                              "\nConnectTimeout=1\nTimeout=2\n");
    }
};

Home& theHome()
{
    static Home home;
    return home;
}

void removeHome()
{
    std::error_code ec;
    fs::remove_all(theHome().path, ec);
}

} // namespace

void propertyFailed(const char* file, int line, const std::string& what)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    // abort runs no atexit handlers, so the scratch folder stays on disk after a failure.
    std::abort();
}

const fs::path& home() { return theHome().path; }

int refusingPort() { return theHome().refusing.port; }

const fs::path& testPki()
{
    // The static runs the script only once. Its output goes to a log next to the folder and is
    // read back only on failure.
    static const fs::path pki = [] {
        const fs::path dir = home() / "pki";
        const std::string command = "ZVTOOL='" + std::string(ZV_BINARY_DIR) + "/bin/zvtool' bash '" +
                                    std::string(ZV_SOURCE_DIR) + "/scripts/make-test-pki.sh' '" + dir.string() +
                                    "' >'" + (home() / "pki.log").string() + "' 2>&1";
        if (std::system(command.c_str()) != 0) {
            propertyFailed(__FILE__, __LINE__, "make-test-pki.sh failed:\n" + readFile(home() / "pki.log"));
        }
        ::setenv("PELTOAPI_STORE", (dir / "store").c_str(), 1);
        ::setenv("PELTOAPI_TRUST", (dir / "trust").c_str(), 1);
        return dir;
    }();
    return pki;
}

void writeFile(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open also leaves the stream in a failed state, so it is reported here too.
    if (!out) propertyFailed(__FILE__, __LINE__, "cannot write " + path.string());
}

void writeFile(const fs::path& path, std::string_view data)
{
    writeFile(path, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened gives an empty string, not a failure.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole buffer starts as 0xA5, which is not NUL, so checkText fails on a buffer that was never
// written.
GuardedBuffer::GuardedBuffer(std::size_t capacity) : capacity_(capacity), bytes_(capacity + kGuard, kGuardByte) {}

void GuardedBuffer::checkGuard(const char* what) const
{
    // With a capacity of 10 this looks at the bytes 10 to 73.
    for (std::size_t i = capacity_; i < bytes_.size(); ++i) {
        if (bytes_[i] != kGuardByte) {
            propertyFailed(__FILE__, __LINE__,
                           std::string(what) + " wrote past its capacity of " + std::to_string(capacity_));
        }
    }
}

std::string GuardedBuffer::checkText(const char* what, const int* length) const
{
    // Comes first so that an overrun is reported as such and not as a missing NUL.
    checkGuard(what);
    const auto* begin = bytes_.data();
    const void* nul = std::memchr(begin, 0, capacity_);
    if (nul == nullptr) propertyFailed(__FILE__, __LINE__, std::string(what) + " left no NUL within its capacity");
    std::string text(reinterpret_cast<const char*>(begin),
                     static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - begin));
    if (length != nullptr && *length != static_cast<int>(text.size())) {
        propertyFailed(__FILE__, __LINE__,
                       std::string(what) + ": length " + std::to_string(*length) + " for a text of " +
                           std::to_string(text.size()) + " bytes");
    }
    return text;
}

// Past the end this gives 0 and does not advance, so at_ never exceeds size_ and size_ - at_
// cannot wrap.
std::uint8_t InputReader::byte() { return at_ < size_ ? data_[at_++] : 0; }

std::string_view InputReader::part()
{
    // Two statements fix the order of the reads, which a single expression would leave open. The
    // bytes 1 and 2 give 258.
    std::size_t length = static_cast<std::size_t>(byte()) << 8;
    length |= byte();
    if (length > size_ - at_) length = size_ - at_;
    const std::string_view out(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return out;
}

std::string_view InputReader::rest()
{
    // The view points into the input without a copy, and later reads find nothing left.
    const std::string_view out(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return out;
}

} // namespace zv::fuzz
