#pragma once
// What every harness shares: a scratch home for the process, a signing
// library that cannot reach the network, guarded output buffers and the
// failure of a property.
//
// A harness is `extern "C" int LLVMFuzzerTestOneInput(const uint8_t*,
// size_t)`. It is linked either with libFuzzer (ZV_FUZZ) or with driver.cpp,
// which runs the files of its seed folders through it as an ordinary test.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv::fuzz {

// A property of the code under test does not hold: the message goes to
// stderr and the process aborts, which both libFuzzer and the driver report
// with the input.
[[noreturn]] void propertyFailed(const char* file, int line, const std::string& what);

#define ZV_FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                        \
        if (!(condition)) ::zv::fuzz::propertyFailed(__FILE__, __LINE__, std::string(#condition ": ") + (what)); \
    } while (false)

// The scratch folder of this process, made on first use and removed at
// exit. Before it is returned, every variable that leads our libraries to
// settings, keys, registry files, stores and trust anchors points into it
// (XDG_*, ZV_*_REGISTRY, ZV_MACHINE_KEY, PELTOAPI_CONF/STORE/TRUST), and
// peltoapi.conf sends every HTTP request of the signing library to a proxy
// on a loopback port that refuses connections: no harness reaches the
// network, whatever addresses its input names.
const std::filesystem::path& home();

// The refusing loopback port that peltoapi.conf names as proxy.
int refusingPort();

// The test PKI of scripts/make-test-pki.sh, made in home() on first use;
// the signing library's store and trust anchors are then its own.
const std::filesystem::path& testPki();

// Writes `size` bytes to `path`, replacing it.
void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);
void writeFile(const std::filesystem::path& path, std::string_view data);
std::string readFile(const std::filesystem::path& path);

// A caller buffer of `capacity` bytes followed by guard bytes: whether the
// code under test wrote past the capacity, and the text it left.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t capacity);
    char* data() { return reinterpret_cast<char*>(bytes_.data()); }
    unsigned char* bytes() { return bytes_.data(); }
    std::size_t capacity() const { return capacity_; }
    // Aborts when a guard byte changed.
    void checkGuard(const char* what) const;
    // Aborts when no NUL lies within the capacity or `length` (when given)
    // differs from the text's length; returns the text.
    std::string checkText(const char* what, const int* length = nullptr) const;

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kGuardByte = 0xA5;
    std::size_t capacity_;
    std::vector<unsigned char> bytes_;
};

// Reads the input as a sequence of fields: small numbers that choose what a
// harness does, then length-prefixed parts, then the rest.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte();
    // A part whose length is the next two bytes (big-endian), cut to what
    // is left.
    std::string_view part();
    std::string_view rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace zv::fuzz
