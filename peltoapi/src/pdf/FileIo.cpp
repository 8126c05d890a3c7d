#include "FileIo.h"

#include "PdfError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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
