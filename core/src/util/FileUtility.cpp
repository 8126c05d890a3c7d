#include "zorvalis/util/FileUtility.h"

#include "FileLockProbe.h"
#include "core/Loggers.h"

#include <zvplatform/unique_fd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

using zv::platform::UniqueFd;

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Deletes everything inside the open folder `fd`.
// Entries are opened relative to their folder without following links, so
// a link or a folder swapped for a link is removed, never entered.
bool deleteContents(UniqueFd fd)
{
    DirHandle dir(::fdopendir(fd.get()));
    if (!dir) {
        return false;
    }
    fd.release(); // the DIR stream closes it now
    const int dirFd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        if (FileUtility::IsDots(entry->d_name) != 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            UniqueFd child(::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid() || !deleteContents(std::move(child)) || ::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) != 0) {
                return false;
            }
        } else if (::unlinkat(dirFd, entry->d_name, 0) != 0) {
            // A read-only file needs no change of mode here: removing an
            // entry depends on the folder's permissions alone.
            return false;
        }
    }
}

} // namespace

FileUtility::FileUtility()
{
    ZV_TRACE_DEBUG(Zorvalis::Loggers::FileUtility(), "entering FileUtility::FileUtility");
}

std::string FileUtility::AppendBackSlash(std::string_view path)
{
    while (!path.empty() && isWhiteSpace(path.front())) {
        path.remove_prefix(1);
    }
    while (!path.empty() && isWhiteSpace(path.back())) {
        path.remove_suffix(1);
    }
    std::string result(path);
    if (!result.empty() && result.back() != '/') {
        result.push_back('/');
    }
    return result;
}

int FileUtility::DeleteDirectory(const char* path)
{
    if (path == nullptr) {
        return 0;
    }
    // Without trailing separators, so that O_NOFOLLOW applies to the folder
    // itself: "link/" would otherwise open the link's target. The root
    // folder (nothing left) is refused.
    std::string folder(path);
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        return 0;
    }
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || !deleteContents(std::move(fd))) {
        return 0;
    }
    return ::rmdir(folder.c_str()) == 0 ? 1 : 0;
}

bool FileUtility::ExistsFile(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    const std::string pattern(path);
    glob_t found{};
    const int result = ::glob(pattern.c_str(), GLOB_NOESCAPE | GLOB_NOSORT | GLOB_PERIOD, nullptr, &found);
    const bool exists = result == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    return exists;
}

bool FileUtility::HasWildcards(std::string_view path)
{
    return path.find_first_of("*?[") != std::string_view::npos;
}

int FileUtility::IsDots(const char* name)
{
    return name != nullptr && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) ? 1 : 0;
}

bool FileUtility::IsFileLocked(std::string_view path)
{
    const std::string name(path);
    if (name.empty()) {
        return false;
    }
    // Non-blocking: an open that would have to wait for another holder's
    // lease to break fails at once instead.
    const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid()) {
        if (errno == EWOULDBLOCK) {
            return true;
        }
        return ::stat(name.c_str(), &st) == 0 && Zorvalis::Util::openForWritingInProc(st);
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return Zorvalis::Util::openForWriting(fd.get(), st);
}

namespace Zorvalis::Util {

bool openForWriting(int fd, const struct stat& status)
{
    switch (probeWithLease(fd)) {
    case LeaseProbe::NotOpenForWriting:
        return false;
    case LeaseProbe::OpenForWriting:
        return true;
    case LeaseProbe::Unavailable:
        break;
    }
    return openForWritingInProc(status);
}

LeaseProbe probeWithLease(int fd)
{
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseProbe::NotOpenForWriting;
    }
    return errno == EAGAIN ? LeaseProbe::OpenForWriting : LeaseProbe::Unavailable;
}

namespace {

// The access mode of descriptor `fd` of process `pid`, from the "flags:"
// line (octal) of its fdinfo; -1 when it cannot be read.
int accessModeOf(const std::string& pid, const char* fd)
{
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("flags:", 0) != 0) {
            continue;
        }
        std::size_t at = 6;
        while (at < line.size() && isWhiteSpace(line[at])) {
            ++at;
        }
        unsigned flags = 0;
        const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), flags, 8);
        (void)end;
        return ec == std::errc{} ? static_cast<int>(flags & O_ACCMODE) : -1;
    }
    return -1;
}

bool isNumber(const char* text)
{
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

bool openForWritingInProc(const struct stat& target)
{
    DirHandle proc(::opendir("/proc"));
    if (!proc) {
        return false;
    }
    while (const dirent* process = ::readdir(proc.get())) {
        if (!isNumber(process->d_name)) {
            continue;
        }
        const std::string pid = process->d_name;
        const std::string fdFolder = "/proc/" + pid + "/fd";
        DirHandle fds(::opendir(fdFolder.c_str()));
        if (!fds) {
            continue; // gone, or not ours to inspect
        }
        while (const dirent* fd = ::readdir(fds.get())) {
            if (!isNumber(fd->d_name)) {
                continue;
            }
            struct stat st {};
            if (::stat((fdFolder + "/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != target.st_dev ||
                st.st_ino != target.st_ino) {
                continue;
            }
            const int mode = accessModeOf(pid, fd->d_name);
            if (mode == O_WRONLY || mode == O_RDWR) {
                return true;
            }
        }
    }
    return false;
}

} // namespace Zorvalis::Util
