#include "cms/FileIo.h"

#include "cms/CmsError.h"

#include "peltoapi.h"

#include <atomic>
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

std::string errnoText(int error)
{
    char buffer[256];
    // The GNU variant returns the text, which need not be in buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace

void Descriptor::reset(int fd) noexcept
{
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

InputFile::InputFile(const std::filesystem::path& path) : path_(path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. Regular files ignore the flag.
    fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_.valid()) {
        const int error = errno;
        throw CmsError(PELTO_E_INPUT_OPEN, "cannot open '" + path.string() + "': " + errnoText(error));
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        const int error = errno;
        throw CmsError(PELTO_E_INPUT_OPEN, "cannot examine '" + path.string() + "': " + errnoText(error));
    }
    if (!S_ISREG(st.st_mode)) throw CmsError(PELTO_E_INPUT_OPEN, "'" + path.string() + "' is no regular file");
    device_ = st.st_dev;
    inode_ = st.st_ino;
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t InputFile::read(std::span<unsigned char> buffer)
{
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        const int error = errno;
        throw CmsError(PELTO_E_INPUT_OPEN, "cannot read '" + path_.string() + "': " + errnoText(error));
    }
}

bool InputFile::isSameFile(const std::filesystem::path& other) const
{
    struct stat st {};
    return ::stat(other.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target))
{
    if (!target_.has_filename()) {
        throw CmsError(PELTO_E_OUTPUT_WRITE, "the output path '" + target_.string() + "' names no file");
    }
    // A hidden name in the target's folder: rename() is atomic only within
    // one file system, and a crash leaves nothing that looks like a result.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = folderOf(target_);
    for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
        // Cut so that the decorated name stays within NAME_MAX.
        const std::string name = "." + target_.filename().string().substr(0, 200) + "." +
                                 std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
        temp_ = folder / name;
        fd_.reset(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd_.valid() && errno != EEXIST) break;
    }
    if (!fd_.valid()) {
        const int error = errno;
        throw CmsError(PELTO_E_OUTPUT_WRITE, "cannot create a file in '" + folder.string() + "': " + errnoText(error));
    }
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) fail("chmod", errno);
    }
    buffer_.reserve(kOutputBuffer);
}

OutputFile::~OutputFile()
{
    if (!committed_) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

void OutputFile::fail(const char* what, int error) const
{
    throw CmsError(PELTO_E_OUTPUT_WRITE, "cannot write '" + target_.string() + "': " + what + ": " + errnoText(error));
}

void OutputFile::append(std::span<const unsigned char> bytes)
{
    if (buffer_.size() + bytes.size() > kOutputBuffer) flush();
    if (bytes.size() >= kOutputBuffer) {
        writeAll(bytes);
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void OutputFile::flush()
{
    writeAll(buffer_);
    buffer_.clear();
}

void OutputFile::writeAll(std::span<const unsigned char> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

void OutputFile::commit()
{
    flush();
    if (::fsync(fd_.get()) != 0) fail("fsync", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("rename", errno);
    committed_ = true;
    fd_.reset();
    // The result is in place; a folder that refuses fsync only weakens
    // durability after a crash and is not a failure of this call.
    Descriptor folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
}

} // namespace peltoapi::cms
