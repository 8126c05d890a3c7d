#include "zvplatform/files.h"

#include "unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv::platform {

using detail::errnoText;
using detail::setError;
using detail::UniqueFd;

namespace {

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace

bool atomicWriteFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                     std::string* error)
{
    if (!path.has_filename()) {
        setError(error, "cannot write '" + path.string() + "': no file name");
        return false;
    }
    const std::filesystem::path folder = folderOf(path);

    // A hidden name beside the target: rename() is atomic only within one
    // file system, and a crash leaves no file that looks like a real one.
    std::string tempName = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(tempName.data(), O_CLOEXEC)); // O_CREAT | O_EXCL, mode 0600
    if (!fd.valid()) {
        setError(error, "cannot create a temporary file in '" + folder.string() + "': " + errnoText(errno));
        return false;
    }

    const auto fail = [&](const std::string& what) {
        const int cause = errno;
        fd.reset();
        ::unlink(tempName.c_str());
        setError(error, "cannot write '" + path.string() + "': " + what + ": " + errnoText(cause));
        return false;
    };

    // The exact mode, whatever the umask: these files hold keys and
    // settings whose readers are chosen by the caller.
    if (::fchmod(fd.get(), mode) != 0) {
        return fail("chmod");
    }
    if (!writeAll(fd.get(), content.data(), content.size())) {
        return fail("write");
    }
    if (::fsync(fd.get()) != 0) {
        return fail("fsync");
    }
    if (!fd.close()) {
        return fail("close");
    }
    if (::rename(tempName.c_str(), path.c_str()) != 0) {
        return fail("rename");
    }

    // The new content is in place now; a folder that cannot be synced
    // (some file systems refuse it) only weakens durability after a crash,
    // so it is not reported as a failure that the old file would survive.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t length)
{
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t written = ::write(fd, next, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        next += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string* error)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        const int cause = errno;
        setError(error, "cannot open '" + path.string() + "': " + errnoText(cause));
        errno = cause;
        return false;
    }
    std::string result;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int cause = errno;
            setError(error, "cannot read '" + path.string() + "': " + errnoText(cause));
            errno = cause;
            return false;
        }
        if (got == 0) {
            break;
        }
        result.append(buffer, static_cast<std::size_t>(got));
    }
    content = std::move(result);
    return true;
}

bool makeDirectories(const std::filesystem::path& dir, mode_t mode, std::string* error)
{
    if (dir.empty()) {
        setError(error, "cannot create a folder with an empty name");
        errno = ENOENT;
        return false;
    }
    const std::filesystem::path target = dir.lexically_normal();
    std::vector<std::filesystem::path> parts(target.begin(), target.end());
    // A trailing separator leaves an empty last part.
    while (!parts.empty() && parts.back().empty()) {
        parts.pop_back();
    }
    std::filesystem::path current;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        current /= parts[i];
        const bool isLast = i + 1 == parts.size();
        struct stat st {};
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                setError(error, "cannot create folder '" + current.string() + "': " + errnoText(ENOTDIR));
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (::mkdir(current.c_str(), isLast ? mode : 0755) != 0) {
            const int cause = errno;
            if (cause == EEXIST && ::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                continue; // created by someone else meanwhile; keeps its mode
            }
            setError(error, "cannot create folder '" + current.string() + "': " + errnoText(cause));
            errno = cause;
            return false;
        }
        // The umask may have taken bits the caller asked for.
        if (isLast && ::chmod(current.c_str(), mode) != 0) {
            const int cause = errno;
            setError(error, "cannot set the mode of folder '" + current.string() + "': " + errnoText(cause));
            errno = cause;
            return false;
        }
    }
    return true;
}

} // namespace zv::platform
