#include "FileIo.h"

#include "PdfError.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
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
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void readRange(int fd, std::uint64_t size, std::uint64_t offset, std::uint64_t length,
               const std::function<void(std::span<const unsigned char>)>& sink)
{
    constexpr std::uint64_t kChunk = 1024 * 1024;
    if (offset > size || length > size - offset) {
        throw PdfError(PdfErrorKind::InvalidArgument, "range beyond the end of the document");
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(length, kChunk)));
    while (length > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const std::size_t got = readAt(fd, offset, std::span(buffer.data(), want));
        if (got != want) throw PdfError(PdfErrorKind::InputOpen, "the input became shorter while it was read");
        sink(std::span<const unsigned char>(buffer.data(), got));
        offset += got;
        length -= got;
    }
}

bool identityOf(const std::filesystem::path& path, FileIdentity& identity)
{
    struct stat st {};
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

OutputFile::OutputFile(std::filesystem::path target) : io::OutputFile(std::move(target), &raiseOutputWrite) {}

} // namespace peltoapi::pdf::detail
