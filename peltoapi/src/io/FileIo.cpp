#include "io/FileIo.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peltoapi::io {

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

void UniqueFd::reset(int fd) noexcept
{
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

OutputFile::OutputFile(std::filesystem::path target, Raise raise) : target_(std::move(target)), raise_(raise)
{
    if (!target_.has_filename()) raise_("the output path '" + target_.string() + "' names no file");
    // A hidden name in the target's folder: rename() is atomic only within
    // one file system, and a crash leaves nothing that looks like a result.
    // O_EXCL with the umask applied, so that the result gets the usual mode.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = folderOf(target_);
    for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
        // Cut so that the decorated name stays within NAME_MAX.
        const std::string name = "." + target_.filename().string().substr(0, 200) + "." +
                                 std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
        temp_ = folder / name;
        fd_.reset(::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd_.valid() && errno != EEXIST) break;
    }
    if (!fd_.valid()) {
        const int error = errno;
        raise_("cannot create a file in '" + folder.string() + "': " + errnoText(error));
    }
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) fail("chmod", errno);
    }
}

OutputFile::~OutputFile()
{
    if (!committed_) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

void OutputFile::fail(const std::string& what, int error) const
{
    raise_("cannot write '" + target_.string() + "': " + what + ": " + errnoText(error));
    // A Raise that returns breaks its contract; going on would report a
    // failed write as done.
    std::terminate();
}

void OutputFile::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write", errno);
        }
        done += static_cast<std::size_t>(written);
    }
    if (offset + bytes.size() > size_) size_ = offset + bytes.size();
}

void OutputFile::commit()
{
    if (::fsync(fd_.get()) != 0) fail("fsync", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("rename", errno);
    committed_ = true;
    fd_.reset();
    // The result is in place; a folder that refuses fsync only weakens
    // durability after a crash and is not a failure of this call.
    UniqueFd folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
}

} // namespace peltoapi::io
