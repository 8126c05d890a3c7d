#pragma once
// Private to the PDF component: descriptors, exact reads and writes, and the
// output file that replaces its target only once it is complete.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace peltoapi::pdf::detail {

std::string errnoText(int error);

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
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// Reads up to buffer.size() bytes at `offset`, retrying short reads; returns
// how many were read (fewer only at the end of the file). Throws PdfError
// (InputOpen) when the file cannot be read.
std::size_t readAt(int fd, std::uint64_t offset, std::span<unsigned char> buffer);

// The device and inode of a file, to tell whether two paths name one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool identityOf(const std::filesystem::path& path, FileIdentity& identity);

// A file written beside `target` under a hidden name and renamed over it by
// commit(). Until then the target is untouched; an OutputFile destroyed
// without commit() removes what it wrote. Every failure throws PdfError
// (OutputWrite). A new file gets the usual mode (0666 less the umask); a
// replaced one keeps the mode of the file it replaces.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void append(std::span<const unsigned char> bytes);
    void append(std::string_view bytes);
    // Overwrites bytes already written.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    std::uint64_t size() const noexcept { return size_; }
    // fsync, rename over the target, fsync of the folder.
    void commit();

private:
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace peltoapi::pdf::detail
