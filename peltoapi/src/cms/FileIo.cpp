/*
 * Reads the input with plain system calls and gathers output in a buffer in front of
 * io::OutputFile. Bytes reach the file in append() order, and only commit() pushes out the
 * buffered rest before the rename.
 */
#include "cms/FileIo.h"

#include "cms/CmsError.h"

#include "peltoapi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace peltoapi::cms {

namespace {

// Large enough that a chunk of content and its header go out in one write.
constexpr std::size_t kOutputBuffer = 256 * 1024;

using io::errnoText;

// Handed to io::OutputFile so that its failures surface as CmsError.
[[noreturn]] void raiseOutputWrite(const std::string& message)
{
    throw CmsError(PELTO_E_OUTPUT_WRITE, message);
}

} // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path)
{
    struct stat st {};
    std::string why;
    fd_ = zv::platform::openRegularFile(path, &why, &st);
    if (!fd_.valid()) throw CmsError(PELTO_E_INPUT_OPEN, why);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t InputFile::read(std::span<unsigned char> buffer)
{
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw CmsError(PELTO_E_INPUT_OPEN, "cannot read '" + path_.string() + "': " + errnoText(error));
    }
}

bool InputFile::isSameFile(const std::filesystem::path& other) const
{
    // stat() follows links, so device and inode identify the file itself; a path that does not
    // exist is never the same.
    struct stat st {};
    return ::stat(other.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

OutputFile::OutputFile(std::filesystem::path target) : file_(std::move(target), &raiseOutputWrite)
{
    buffer_.reserve(kOutputBuffer);
}

void OutputFile::append(std::span<const unsigned char> bytes)
{
    // Flushing first keeps the order when a large piece bypasses the buffer. With 200 KiB
    // buffered, a 64 KiB piece would make 264, so the 200 go out and the 64 are buffered.
    if (buffer_.size() + bytes.size() > kOutputBuffer) flush();
    if (bytes.size() >= kOutputBuffer) {
        file_.append(bytes);
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void OutputFile::flush()
{
    file_.append(buffer_);
    buffer_.clear();
}

void OutputFile::commit()
{
    flush();
    file_.commit();
}

} // namespace peltoapi::cms
