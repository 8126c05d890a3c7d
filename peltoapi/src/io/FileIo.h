#pragma once
// Descriptors and the output file that replaces its target only once it is
// complete, shared by the components that write files. Each component reports
// failures as its own error type through the Raise function it hands over.

#include <zvplatform/errno_text.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace peltoapi::io {

using zv::platform::errnoText;

// The folder a path lies in; "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// Owns a descriptor and closes it once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, keeping errno, and takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// A file written under a hidden name beside `target` and renamed over it by
// commit(). Until then the target is untouched; destroyed without commit(),
// it removes what it wrote. Every failure is handed to `raise` as a message;
// `raise` must throw. A new file gets the usual mode (0666 less the umask); a
// replaced one keeps the mode of the file it replaces.
class OutputFile {
public:
    using Raise = void (*)(const std::string& message);

    OutputFile(std::filesystem::path target, Raise raise);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void append(std::span<const unsigned char> bytes) { writeAt(size_, bytes); }
    // Writes at `offset`, over bytes already written or past them.
    void writeAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    std::uint64_t size() const noexcept { return size_; }
    // fsync, rename over the target, fsync of the folder.
    void commit();

private:
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::filesystem::path target_;
    Raise raise_;
    std::filesystem::path temp_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace peltoapi::io
