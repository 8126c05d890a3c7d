#pragma once
// Private to the PDF component: exact reads, file identities, and the output
// file that replaces its target only once it is complete.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "io/FileIo.h"

namespace peltoapi::pdf::detail {

using io::errnoText;
using io::UniqueFd;

// Reads up to buffer.size() bytes at `offset`, retrying short reads; returns
// how many were read (fewer only at the end of the file). Throws PdfError
// (InputOpen) when the file cannot be read.
std::size_t readAt(int fd, std::uint64_t offset, std::span<unsigned char> buffer);

// Offset just after the last "%%EOF" marker of the first `size` bytes of
// `fd` that starts at `from` or later, and the line end behind it: where
// the last revision ends. nullopt when there is none. Throws as readAt.
std::optional<std::uint64_t> endOfLastEof(int fd, std::uint64_t size, std::uint64_t from = 0);

// Hands `length` bytes from `offset` of the first `size` bytes of `fd` to
// `sink`, in chunks of at most 1 MiB. Throws PdfError: InvalidArgument for a
// range beyond `size`, InputOpen when the file has become shorter or cannot
// be read.
void readRange(int fd, std::uint64_t size, std::uint64_t offset, std::uint64_t length,
               const std::function<void(std::span<const unsigned char>)>& sink);

// The device and inode of a file, to tell whether two paths name one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool identityOf(const std::filesystem::path& path, FileIdentity& identity);

// The shared output file, failing with PdfError (OutputWrite), and taking
// text as well as bytes.
class OutputFile : public io::OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);

    using io::OutputFile::append;
    void append(std::string_view bytes) { append(asBytes(bytes)); }
    using io::OutputFile::writeAt;
    void writeAt(std::uint64_t offset, std::string_view bytes) { writeAt(offset, asBytes(bytes)); }

private:
    static std::span<const unsigned char> asBytes(std::string_view text) noexcept
    {
        return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    }
};

} // namespace peltoapi::pdf::detail
