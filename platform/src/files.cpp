/*
 * Writes files so that their name shows either the old or the complete new contents, opens and
 * reads regular files within size limits, and creates folders. An AtomicWriter runs from open over
 * its writes to commit or commitNew: open makes a temporary in the target's folder, and finish
 * syncs it if asked and gives it the target's name. Until then discard can drop it without
 * touching the target. The read functions open through openRegularFile, which refuses anything but
 * a regular file. Failures leave their cause in errno, which is saved wherever building a text or
 * closing a descriptor could change it.
 */
#include "zvplatform/files.h"
#include "zvplatform/handoff.h"

#include "detail.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv::platform {

using detail::errnoText;
using detail::setError;
using detail::syncFolder;

namespace {

// A bare "a.txt" has an empty parent, which open() would refuse with ENOENT; "." names the same
// folder.
std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace

// Reports whether the sync worked, for callers that must know before they remove something;
// detail::syncFolder drops the result.
bool syncFolderEntries(const std::filesystem::path& folder)
{
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && ::fsync(dir.get()) == 0;
}

namespace detail {

void syncFolder(const std::filesystem::path& folder)
{
    syncFolderEntries(folder);
}

} // namespace detail

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::move(other.fd_)),
      size_(other.size_), error_(std::move(other.error_)), sync_(other.sync_)
{
    // A moved-from path has no specified value. If it kept the name, other's discard() would
    // unlink the temporary that now belongs to this writer.
    other.temp_.clear();
}

AtomicWriter& AtomicWriter::operator=(AtomicWriter&& other) noexcept
{
    if (this != &other) {
        // Must come before temp_ is overwritten, or an unfinished named temporary would stay on
        // disk with nobody knowing its name.
        discard();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::move(other.fd_);
        size_ = other.size_;
        error_ = std::move(other.error_);
        sync_ = other.sync_;
        other.temp_.clear();
    }
    return *this;
}

// Tries up to 100 names, going on only when a name is taken (EEXIST). temp_ is cleared on failure,
// which keeps the rule the other methods rely on: a non-empty temp_ names a file that this writer
// has to remove.
bool AtomicWriter::openNamed(const std::filesystem::path& folder, mode_t bits)
{
    // A process-wide counter and the pid make the name unique among writers
    // of this host; O_EXCL settles the rest.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
        // Cut so that the decorated name stays within NAME_MAX.
        const std::string name = "." + target_.filename().string().substr(0, 200) + ".tmp-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        temp_ = folder / name;
        fd_.reset(::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, bits));
        if (!fd_.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!fd_.valid()) {
        temp_.clear();
        return false;
    }
    return true;
}

bool AtomicWriter::open(const std::filesystem::path& target, FileMode mode)
{
    // A writer can be used again; what it had not committed is dropped first.
    discard();
    target_ = target;
    size_ = 0;
    error_.clear();
    if (!target_.has_filename()) {
        error_ = "cannot write '" + target_.string() + "': no file name";
        errno = EINVAL;
        return false;
    }
    const std::filesystem::path folder = folderOf(target_);
    // With lessUmask the kernel takes the umask off at creation: 0666 under umask 022 gives 0644.
    // Otherwise the file starts at no more than 0600 and is given its mode by the fchmod below, so
    // others cannot open it in between.
    const mode_t bits = mode.lessUmask ? mode.bits : mode_t{0600};
    // A file without a name until commit: a process killed while writing
    // leaves nothing behind. File systems (and kernels) without O_TMPFILE
    // refuse it with one of these, and get a hidden named temporary instead.
    fd_.reset(::openat(AT_FDCWD, folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, bits));
    if (!fd_.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        openNamed(folder, bits);
    }
    if (!fd_.valid()) {
        const int cause = errno;
        error_ = "cannot create a file in '" + folder.string() + "': " + errnoText(cause);
        errno = cause;
        return false;
    }

    struct stat st {};
    // A replacement takes over the mode of the regular file it replaces, so 0640 stays 0640; the
    // mask keeps the permission, setuid, setgid and sticky bits and drops the file type. If there
    // is nothing to replace, the requested bits count.
    if (mode.keepReplaced && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fchmod(fd_.get(), st.st_mode & 07777) != 0) {
            return fail("chmod", errno);
        }
    } else if (!mode.lessUmask && ::fchmod(fd_.get(), mode.bits) != 0) {
        // The exact mode, whatever the umask: keys and settings whose
        // readers the caller chooses.
        return fail("chmod", errno);
    }
    return true;
}

// Callers pass errno as an argument, so it is read before discard() runs. The temporary is gone
// afterwards, and a later write or commit on this writer fails with EBADF. errno is set last,
// since building the text may change it.
bool AtomicWriter::fail(const std::string& what, int cause)
{
    discard();
    error_ = "cannot write '" + target_.string() + "': " + what + ": " + errnoText(cause);
    errno = cause;
    return false;
}

// Writes at an absolute position, so that ranges may come in any order; a gap that is left reads
// as zeros.
bool AtomicWriter::writeAt(std::uint64_t offset, std::span<const unsigned char> bytes)
{
    if (!fd_.valid()) {
        return fail("write", EBADF);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("write", errno);
        }
        done += static_cast<std::size_t>(written);
    }
    // size_ is the furthest end written, not a sum: 10 bytes at offset 100 and then 5 at offset 0
    // leave 110.
    if (offset + bytes.size() > size_) {
        size_ = offset + bytes.size();
    }
    return true;
}

bool AtomicWriter::linkAnonymous(const std::filesystem::path& name)
{
    // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH; without it the descriptor's
    // entry under /proc names the same file.
    if (::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    // These two errors lead to the second way. Any other, above all EEXIST, is the answer itself,
    // and finish decides by it.
    if (errno != ENOENT && errno != EPERM) {
        return false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    // The entry under /proc is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
    // link that entry instead of the open file.
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Both commits end here and differ only in a target that exists: commit replaces it, commitNew
// fails with EEXIST. A failing step goes through fail, so the temporary is removed and the target
// stays as it was.
bool AtomicWriter::finish(bool replace)
{
    if (!fd_.valid()) {
        return fail("commit", EBADF);
    }
    // The order matters under Sync::full: contents first, then the name, then the folder. With the
    // name first, a crash could leave the target naming a file whose data never reached the disk.
    if (sync_ == Sync::full && ::fsync(fd_.get()) != 0) {
        return fail("fsync", errno);
    }
    if (temp_.empty()) {
        // The contents are durable before the file gets a name. A new name
        // is linked at once; a replacement needs a name of its own for the
        // rename, which exists only between these two calls.
        if (linkAnonymous(target_)) {
            fd_.reset();
            if (sync_ == Sync::full) {
                syncFolder(folderOf(target_));
            }
            return true;
        }
        if (errno != EEXIST || !replace) {
            return fail("link", errno);
        }
        const std::filesystem::path folder = folderOf(target_);
        // This counter and the one in openNamed both start at 0; the "-l" keeps their names apart.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
            const std::filesystem::path name =
                folder / ("." + target_.filename().string().substr(0, 200) + ".tmp-" +
                          std::to_string(::getpid()) + "-l" + std::to_string(counter.fetch_add(1)));
            if (linkAnonymous(name)) {
                // From here on a failing step makes discard() unlink this name.
                temp_ = name;
            } else if (errno != EEXIST) {
                return fail("link", errno);
            }
        }
        if (temp_.empty()) {
            return fail("link", EEXIST);
        }
    }
    // Some file systems report a failed write only at close, so this is checked while the target
    // is still untouched.
    if (!fd_.close()) {
        return fail("close", errno);
    }
    if (replace) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            return fail("rename", errno);
        }
    } else {
        // link() fails when the name exists, where rename() would replace.
        if (::link(temp_.c_str(), target_.c_str()) != 0) {
            return fail("link", errno);
        }
        ::unlink(temp_.c_str());
    }
    // The temporary name is gone by now; if it were kept, a later discard() would unlink whatever
    // has that name then.
    temp_.clear();
    if (sync_ == Sync::full) {
        syncFolder(folderOf(target_));
    }
    return true;
}

bool AtomicWriter::commit()
{
    return finish(true);
}

bool AtomicWriter::commitNew()
{
    return finish(false);
}

// Closing the descriptor is enough for a file without a name; a named one is unlinked as well.
// Calling it again does nothing, and the unlink does not disturb the errno a caller is about to
// report.
void AtomicWriter::discard() noexcept
{
    fd_.reset();
    if (!temp_.empty()) {
        const int saved = errno;
        ::unlink(temp_.c_str());
        errno = saved;
        temp_.clear();
    }
}

bool atomicWriteFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                     std::string* error)
{
    AtomicWriter writer;
    // The chain stops at the first step that fails, and path then keeps its old contents.
    if (writer.open(path, FileMode::exact(mode)) && writer.append(content) && writer.commit()) {
        return true;
    }
    setError(error, writer.error());
    return false;
}

// Gives a file that has no name and vanishes with its last descriptor. Any failure of O_TMPFILE
// leads to the named way, so the error reported is that of mkostemp.
UniqueFd scratchFile(const std::filesystem::path& folder, std::string* error)
{
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid()) return fd;
    std::string name = (folder / ".scratch-XXXXXX").string();
    // mkostemp writes the chosen name over the X's, and the unlink below needs that name.
    fd.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) {
        setError(error, "cannot create a file in '" + folder.string() + "': " + errnoText(errno));
        return fd;
    }
    ::unlink(name.c_str());
    return fd;
}

// Writes at the descriptor's own position and goes on after a partial write. On false some of the
// data may have been written already.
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

// Asks the descriptor, not the name, so the answer holds for the file that was opened even if the
// name has since moved to another. status is filled only on success.
bool checkRegularFile(int fd, const std::filesystem::path& name, std::string* error, struct stat* status)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int cause = errno;
        setError(error, "cannot examine '" + name.string() + "': " + errnoText(cause));
        errno = cause;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, "'" + name.string() + "' is no regular file");
        errno = EINVAL;
        return false;
    }
    if (status != nullptr) {
        *status = st;
    }
    return true;
}

UniqueFd openAppendFile(const std::filesystem::path& path, mode_t bits, std::string* error)
{
    // O_APPEND puts each write at the current end, also when others append. O_NOFOLLOW refuses a
    // link as the last component, and O_NONBLOCK keeps the open from waiting on a FIFO without a
    // reader.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                       bits));
    if (!fd.valid()) {
        const int cause = errno;
        setError(error, cause == ELOOP ? "'" + path.string() + "' is a symbolic link"
                                       : "cannot open '" + path.string() + "': " + errnoText(cause));
        errno = cause;
        return fd;
    }
    struct stat st {};
    if (!checkRegularFile(fd.get(), path, error, &st)) {
        // Closing may change errno, so the cause is put back for the caller.
        const int cause = errno;
        fd.reset();
        errno = cause;
        return fd;
    }
    // O_CREAT also opens a file that is already there; one that another user made under this name
    // is refused.
    if (st.st_uid != ::geteuid()) {
        setError(error, "'" + path.string() + "' belongs to another user");
        fd.reset();
        errno = EPERM;
        return fd;
    }
    // The flag was needed for the open alone. If it cannot be read it stays on, which a regular
    // file ignores.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

UniqueFd openRegularFile(const std::filesystem::path& path, std::string* error, struct stat* status, LastLink link)
{
    // O_NONBLOCK only matters for what is no regular file, which is refused
    // right after: regular files ignore it.
    const int noFollow = link == LastLink::refuse ? O_NOFOLLOW : 0;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (!fd.valid()) {
        const int cause = errno;
        setError(error, "cannot open '" + path.string() + "': " + errnoText(cause));
        errno = cause;
        return fd;
    }
    if (!checkRegularFile(fd.get(), path, error, status)) {
        const int cause = errno;
        fd.reset();
        errno = cause;
    }
    return fd;
}

namespace {

// Reads from `fd` into `buffer` until the end of the file or the buffer is
// full; the number read, or -1 (errno) on a read error.
ssize_t readInto(int fd, char* buffer, std::size_t size)
{
    // read may return less than asked for before the end. Because of this loop a count below size
    // means the end of the file, which readFile relies on.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool tooLarge(const std::filesystem::path& path, std::size_t limit, std::string* error)
{
    setError(error, "'" + path.string() + "' is larger than " + std::to_string(limit) + " bytes");
    errno = EFBIG;
    return false;
}

// Takes the cause from errno, so it has to be called straight after the failed read.
bool readFailed(const std::filesystem::path& path, std::string* error)
{
    const int cause = errno;
    setError(error, "cannot read '" + path.string() + "': " + errnoText(cause));
    errno = cause;
    return false;
}

} // namespace

bool readFile(const std::filesystem::path& path, std::size_t limit, std::string& content, std::string* error)
{
    struct stat st {};
    const UniqueFd fd = openRegularFile(path, error, &st);
    if (!fd.valid()) {
        return false;
    }
    // Refused before any memory is taken for the contents.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) {
        return tooLarge(path, limit, error);
    }
    // One byte more than the file holds shows a file that grew meanwhile;
    // it is read on up to the limit.
    std::string result(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        const ssize_t got = readInto(fd.get(), result.data() + used, result.size() - used);
        if (got < 0) {
            return readFailed(path, error);
        }
        used += static_cast<std::size_t>(got);
        // Room left over means the end was reached: 100 bytes in a buffer of 101. A file that
        // reports size 0 but has contents, as under /proc, fills its one byte and is read on.
        if (used < result.size()) {
            break;
        }
        if (used > limit) {
            return tooLarge(path, limit, error);
        }
        // Capped one byte above the limit so that an excess shows: with limit 150 a buffer of 101
        // grows to 151, and 151 bytes read are too many.
        result.resize(std::min(limit + 1, result.size() * 2));
    }
    result.resize(used);
    // content changes only here, so a failed read leaves the caller's string alone.
    content = std::move(result);
    return true;
}

bool readFile(const std::filesystem::path& path, std::span<char> buffer, std::size_t& length, std::string* error,
              struct stat* status)
{
    struct stat st {};
    const UniqueFd fd = openRegularFile(path, error, &st);
    if (!fd.valid()) {
        return false;
    }
    if (status != nullptr) {
        *status = st;
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > buffer.size()) {
        return tooLarge(path, buffer.size(), error);
    }
    const ssize_t got = readInto(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
        return readFailed(path, error);
    }
    // The file may have grown since its size was taken; one byte more tells whether the buffer
    // holds the whole of it. On failure the buffer may be overwritten, but length is not set.
    char beyond = 0;
    const ssize_t more = readInto(fd.get(), &beyond, 1);
    if (more < 0) {
        return readFailed(path, error);
    }
    if (more > 0) {
        return tooLarge(path, buffer.size(), error);
    }
    length = static_cast<std::size_t>(got);
    return true;
}

// Takes at most count bytes and does not mind a larger file; a shorter one gives a shorter head.
// The memory for count bytes is taken up front.
bool readLeading(const std::filesystem::path& path, std::size_t count, std::string& head, std::string* error)
{
    const UniqueFd fd = openRegularFile(path, error);
    if (!fd.valid()) {
        return false;
    }
    std::string result(count, '\0');
    const ssize_t got = readInto(fd.get(), result.data(), result.size());
    if (got < 0) {
        return readFailed(path, error);
    }
    result.resize(static_cast<std::size_t>(got));
    head = std::move(result);
    return true;
}

bool makeDirectories(const std::filesystem::path& dir, mode_t mode, std::string* error)
{
    if (dir.empty()) {
        setError(error, "cannot create a folder with an empty name");
        errno = ENOENT;
        return false;
    }
    // "." and ".." are folded by text alone: "a/x/../b" creates a/b and never x.
    const std::filesystem::path target = dir.lexically_normal();
    std::vector<std::filesystem::path> parts(target.begin(), target.end());
    // A trailing separator leaves an empty last part.
    while (!parts.empty() && parts.back().empty()) {
        parts.pop_back();
    }
    std::filesystem::path current;
    // Goes from the top down. For "/a/b/c" with only /a there, b gets 0755 less the umask and c
    // gets mode. Folders made before a failure stay.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        current /= parts[i];
        const bool isLast = i + 1 == parts.size();
        struct stat st {};
        // stat follows links, so a link to a folder counts as one. A folder that exists keeps its
        // mode, even the last.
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
