/*
 * Reads files by absolute offset, so that descriptors can be shared without moving their position.
 * The search for the last end marker and the chunked range reader both build on readAt, which
 * hides interrupted and partial reads. Output failures are turned into this component's own error
 * type.
 */
#include "FileIo.h"

#include "PdfError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace peltoapi::pdf::detail {

std::size_t readAt(int fd, std::uint64_t offset, std::span<unsigned char> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PdfError(PdfErrorKind::InputOpen, "cannot read the input: " + errnoText(errno));
        }
        // End of file: the caller sees a count below the buffer's size, not an error.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Searches backwards window by window, so a marker near the end is found without reading the rest.
std::optional<std::uint64_t> endOfLastEof(int fd, std::uint64_t size, std::uint64_t from)
{
    static constexpr std::string_view kMarker = "%%EOF";
    constexpr std::size_t kWindow = 64 * 1024;
    std::uint64_t end = size;
    while (end > from) {
        // Windows overlap by the marker's length less one, so that a marker
        // across their border is seen.
        const std::uint64_t begin = end - from > kWindow ? end - kWindow : from;
        // For a size of 200000 the first window is 134464 to 200000 and the second 68928 to
        // 134468. The 4 extra bytes complete a marker that starts before 134464 but cannot hold
        // one that starts later.
        const std::uint64_t stop = std::min<std::uint64_t>(size, end + kMarker.size() - 1);
        std::string text(static_cast<std::size_t>(stop - begin), '\0');
        // Cut to what was really read, so that the zero filling is not searched.
        text.resize(readAt(fd, begin, std::span(reinterpret_cast<unsigned char*>(text.data()), text.size())));
        const std::size_t at = text.rfind(kMarker);
        if (at != std::string::npos) {
            const std::uint64_t after = begin + at + kMarker.size();
            std::array<unsigned char, 2> eol{};
            // May be 1 or 0 when the marker ends at or next to the end of the range.
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(eol.size(), size - after));
            const std::size_t got = readAt(fd, after, std::span(eol.data(), wanted));
            std::size_t i = 0;
            // Takes CR, LF or CR LF, but one line end at most; further blank lines are not counted
            // in.
            if (i < got && eol[i] == '\r') ++i;
            if (i < got && eol[i] == '\n') ++i;
            return after + i;
        }
        end = begin;
    }
    return std::nullopt;
}

void readRange(int fd, std::uint64_t size, std::uint64_t offset, std::uint64_t length,
               const std::function<void(std::span<const unsigned char>)>& sink)
{
    constexpr std::uint64_t kChunk = 1024 * 1024;
    // Written as a subtraction because offset + length could wrap around: offset 10 with the
    // largest 64-bit length would add up to 9.
    if (offset > size || length > size - offset) {
        throw PdfError(PdfErrorKind::InvalidArgument, "range beyond the end of the document");
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(length, kChunk)));
    while (length > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const std::size_t got = readAt(fd, offset, std::span(buffer.data(), want));
        if (got != want) throw PdfError(PdfErrorKind::InputOpen, "the input became shorter while it was read");
        // The span points into the reused buffer, so its bytes are valid only during this call.
        sink(std::span<const unsigned char>(buffer.data(), got));
        offset += got;
        length -= got;
    }
}

bool identityOf(const std::filesystem::path& path, FileIdentity& identity)
{
    struct stat st {};
    // stat follows symbolic links, so a link and its target have the same identity. On failure the
    // caller's identity is left untouched.
    if (::stat(path.c_str(), &st) != 0) return false;
    identity = FileIdentity{st.st_dev, st.st_ino};
    return true;
}

namespace {

[[noreturn]] void raiseOutputWrite(const std::string& message)
{
    throw PdfError(PdfErrorKind::OutputWrite, message);
}

} // namespace

// The shared class is given this function to raise its errors, so they arrive as PdfError.
OutputFile::OutputFile(std::filesystem::path target) : io::OutputFile(std::move(target), &raiseOutputWrite) {}

} // namespace peltoapi::pdf::detail
