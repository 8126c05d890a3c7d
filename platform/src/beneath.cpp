#include "zvplatform/beneath.h"

#include "zvplatform/files.h"
#include "zvplatform/handoff.h"

#include "detail.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <span>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zv::platform {

namespace fs = std::filesystem;
using detail::errnoText;
using detail::setError;

namespace {

UniqueFd failed(std::string* error, int cause, const std::string& text)
{
    setError(error, text);
    errno = cause;
    return UniqueFd();
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// The components of `relative`, "." dropped; false for an absolute path,
// a ".." component or nothing at all.
bool componentsOf(const fs::path& relative, std::vector<std::string>& parts)
{
    if (relative.empty() || relative.is_absolute() || relative.has_root_name()) {
        return false;
    }
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        if (text == "..") {
            return false;
        }
        if (!text.empty() && text != ".") {
            parts.push_back(text);
        }
    }
    return !parts.empty();
}

// openat2 with every link below the folder refused; -1 with ENOSYS where
// the kernel (or a seccomp filter) does not offer it.
int openat2Beneath(int folder, const fs::path& relative, int flags)
{
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for
        // another try.
        if (fd >= 0 || errno != EAGAIN) {
            return static_cast<int>(fd);
        }
    }
    return -1;
#else
    (void)folder;
    (void)relative;
    (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

// The same one component at a time.
int openByComponents(int folder, const std::vector<std::string>& parts, int flags)
{
    UniqueFd current;
    int at = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next(::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            const int cause = errno;
            struct stat st {};
            if (cause == ENOTDIR && ::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode)) {
                errno = ELOOP;
            } else {
                errno = cause;
            }
            return -1;
        }
        current = std::move(next);
        at = current.get();
    }
    return ::openat(at, parts.back().c_str(), flags);
}

// Whether `a` and `b` name one entry of one folder (the same folder, by
// device and inode, and the same name), however they are spelled.
bool sameEntry(const fs::path& a, const fs::path& b)
{
    if (a.filename() != b.filename()) {
        return false;
    }
    struct stat fa {};
    struct stat fb {};
    const fs::path pa = a.parent_path().empty() ? fs::path(".") : a.parent_path();
    const fs::path pb = b.parent_path().empty() ? fs::path(".") : b.parent_path();
    return ::stat(pa.c_str(), &fa) == 0 && ::stat(pb.c_str(), &fb) == 0 && fa.st_dev == fb.st_dev &&
           fa.st_ino == fb.st_ino;
}

} // namespace

UniqueFd openBeneath(int folder, const fs::path& relative, int flags, std::string* error)
{
    std::vector<std::string> parts;
    if (!componentsOf(relative, parts)) {
        return failed(error, EPERM, quoted(relative) + " is no path below its folder");
    }
    flags |= O_NOFOLLOW | O_CLOEXEC;
    int fd = openat2Beneath(folder, relative, flags);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        // No openat2 here (or a filter forbids it; a real EPERM repeats).
        fd = openByComponents(folder, parts, flags);
    }
    if (fd < 0) {
        int cause = errno;
        if (cause == EXDEV) {
            cause = EPERM;
        }
        if (cause == ELOOP) {
            return failed(error, cause, quoted(relative) + " is or passes a symbolic link");
        }
        return failed(error, cause, "cannot open " + quoted(relative) + ": " + errnoText(cause));
    }
    return UniqueFd(fd);
}

fs::path relativeBelow(const fs::path& folder, const fs::path& path, fs::path* base)
{
    const auto below = [&path, base](const fs::path& root) -> fs::path {
        if (root.empty() || !isWithinFolder(root, path)) {
            return {};
        }
        const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || relative == ".") {
            return {};
        }
        if (base != nullptr) {
            *base = root;
        }
        return relative;
    };
    if (fs::path relative = below(folder); !relative.empty()) {
        return relative;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) {
        return {};
    }
    if (fs::path relative = below(real); !relative.empty()) {
        return relative;
    }
    // A path spelled through some other route to the folder: its own
    // folder resolved, the file name kept (its last component is opened
    // without following anything).
    const fs::path parent = fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), ec);
    if (ec || !path.has_filename()) {
        return {};
    }
    const fs::path respelled = parent / path.filename();
    if (!isWithinFolder(real, respelled)) {
        return {};
    }
    if (base != nullptr) {
        *base = real;
    }
    return respelled.lexically_relative(real);
}

bool stillNamed(const fs::path& path, const struct stat& status)
{
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == status.st_dev &&
           now.st_ino == status.st_ino;
}

mode_t currentUmask()
{
    // Linux shows it in /proc; umask(2) itself can only be read by setting
    // it, which would race with every other thread creating files.
    std::string status;
    if (readFile("/proc/self/status", 64 * 1024, status)) {
        const auto at = status.find("\nUmask:");
        if (at != std::string::npos) {
            return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
        }
    }
    return 022;
}

mode_t outputModeOf(const struct stat& status)
{
    return status.st_mode & 0666 & ~currentUmask();
}

bool copyFromDescriptor(int fd, const fs::path& to, mode_t bits, bool newOnly, std::string* error)
{
    AtomicWriter writer;
    if (!writer.open(to, FileMode::exact(bits & 0777))) {
        const int cause = errno;
        setError(error, writer.error());
        errno = cause;
        return false;
    }
    std::array<unsigned char, 64 * 1024> buffer{};
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            const int cause = errno;
            if (cause == EINTR) {
                continue;
            }
            setError(error, "cannot read the document for " + quoted(to) + ": " + errnoText(cause));
            errno = cause;
            return false;
        }
        if (got == 0) {
            break;
        }
        offset += got;
        if (!writer.append(std::span<const unsigned char>(buffer.data(), static_cast<std::size_t>(got)))) {
            const int cause = errno;
            setError(error, writer.error());
            errno = cause;
            return false;
        }
    }
    if (!(newOnly ? writer.commitNew() : writer.commit())) {
        const int cause = errno;
        setError(error, cause == EEXIST ? quoted(to) + " exists already" : writer.error());
        errno = cause;
        return false;
    }
    return true;
}

bool moveFromDescriptor(int fd, const struct stat& status, const fs::path& from, const fs::path& to, bool newOnly,
                        std::string* error)
{
    if (stillNamed(to, status)) {
        if (sameEntry(from, to)) {
            setError(error, quoted(to) + " is " + quoted(from) + " itself");
            errno = EEXIST;
            return false;
        }
        // The file has its new name already: a move killed between the
        // link below and the removal of the old name. Only that removal is
        // left to do; a second link would put the document in two places.
        if (stillNamed(from, status) && ::unlink(from.c_str()) == 0) {
            detail::syncFolder(from.parent_path().empty() ? fs::path(".") : from.parent_path());
        }
        return true;
    }
    if (::fsync(fd) != 0) {
        const int cause = errno;
        setError(error, "cannot sync " + quoted(from) + ": " + errnoText(cause));
        errno = cause;
        return false;
    }
    const fs::path parent = to.parent_path().empty() ? fs::path(".") : to.parent_path();
    static std::atomic<unsigned> counter{0};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    fs::path temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const fs::path name = parent / ("." + to.filename().string().substr(0, 200) + ".tmp-" +
                                        std::to_string(::getpid()) + "-m" + std::to_string(counter.fetch_add(1)));
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    bool placed = false;
    if (!temporary.empty()) {
        const int renamed = newOnly ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                                    : ::rename(temporary.c_str(), to.c_str());
        if (renamed != 0) {
            const int cause = errno;
            ::unlink(temporary.c_str());
            if (cause != EINVAL) {
                setError(error, "cannot move " + quoted(from) + " to " + quoted(to) + ": " + errnoText(cause));
                errno = cause;
                return false;
            }
            // No RENAME_NOREPLACE on this file system: the copy below.
        } else {
            detail::syncFolder(parent);
            placed = true;
        }
    }
    if (placed) {
        if (stillNamed(from, status) && ::unlink(from.c_str()) == 0) {
            detail::syncFolder(from.parent_path().empty() ? fs::path(".") : from.parent_path());
        }
        return true;
    }
    // Another file system, no /proc, or a link the system refuses (a file
    // of another owner under protected_hardlinks): a copy of the bytes,
    // which a kill leaves for finishHandOffs to complete. The source goes
    // only while its name still holds the file (else it stays: true all
    // the same), and so does a source that cannot be removed.
    int sourceError = 0;
    return detail::moveByCopy(fd, status, from, to, newOnly, error, sourceError);
}

void raiseDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

DescriptorName::~DescriptorName() { clear(); }

DescriptorName::DescriptorName(DescriptorName&& other) noexcept
    : path_(std::move(other.path_)), folder_(std::move(other.folder_))
{
    other.path_.clear();
    other.folder_.clear();
}

DescriptorName& DescriptorName::operator=(DescriptorName&& other) noexcept
{
    if (this != &other) {
        clear();
        path_ = std::move(other.path_);
        folder_ = std::move(other.folder_);
        other.path_.clear();
        other.folder_.clear();
    }
    return *this;
}

void DescriptorName::clear() noexcept
{
    if (!folder_.empty()) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    path_.clear();
    folder_.clear();
}

bool DescriptorName::assign(int fd, std::string* error)
{
    clear();
    struct stat open {};
    if (::fstat(fd, &open) != 0) {
        const int cause = errno;
        setError(error, "cannot tell what the descriptor holds: " + errnoText(cause));
        errno = cause;
        return false;
    }
    const std::string kernelName = "/proc/self/fd/" + std::to_string(fd);
    struct stat named {};
    if (::stat(kernelName.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
        path_ = kernelName;
        return true;
    }
    // No /proc: a copy in a fresh folder of mode 0700, which nobody else
    // can enter to put anything in place of the copy.
    fs::path parent = "/tmp";
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
            parent = value;
        }
    }
    std::string folder = (parent / "zv-document-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        const int cause = errno;
        setError(error, "cannot make a private folder in " + quoted(parent) + ": " + errnoText(cause));
        errno = cause;
        return false;
    }
    const std::string copy = folder + "/document";
    std::string why;
    if (!copyFromDescriptor(fd, copy, 0600, true, &why)) {
        const int cause = errno;
        ::rmdir(folder.c_str());
        setError(error, why);
        errno = cause;
        return false;
    }
    folder_ = folder;
    path_ = copy;
    return true;
}

} // namespace zv::platform
