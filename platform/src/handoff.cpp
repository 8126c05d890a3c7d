#include "zvplatform/handoff.h"

#include "zvplatform/beneath.h"
#include "zvplatform/files.h"

#include "detail.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zv::platform {

using detail::errnoText;
using detail::setError;
using detail::syncFolder;

namespace {

namespace fs = std::filesystem;

enum class Kind { copy, move };
enum class Existing { replace, keep };
// Whether the source's contents are already on disk (written through
// AtomicWriter, which fsyncs before it names the file).
enum class Contents { unsynced, durable };

fs::path folderOf(const fs::path& path)
{
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Sets errno and the text; always false, for `return fail(...)`.
bool fail(std::string* error, int cause, const std::string& text)
{
    setError(error, text);
    errno = cause;
    return false;
}

bool fail(std::string* error, int cause, const std::string& what, const fs::path& path)
{
    return fail(error, cause, "cannot " + what + " " + quoted(path) + ": " + errnoText(cause));
}

bool isSameFile(const struct stat& source, const fs::path& target)
{
    struct stat st {};
    return ::stat(target.c_str(), &st) == 0 && st.st_dev == source.st_dev && st.st_ino == source.st_ino;
}

// Copies what is left to read of `fd` into the writer.
bool copyInto(int fd, AtomicWriter& writer, const fs::path& from, std::string* error)
{
    std::array<unsigned char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            const int cause = errno;
            if (cause == EINTR) {
                continue;
            }
            return fail(error, cause, "read", from);
        }
        if (got == 0) {
            return true;
        }
        if (!writer.append(std::span<const unsigned char>(buffer.data(), static_cast<std::size_t>(got)))) {
            const int cause = errno;
            return fail(error, cause, writer.error());
        }
    }
}

// rename(2) that never replaces. A file system without RENAME_NOREPLACE
// (EINVAL) gets link and unlink, which never replace either.
int renameNew(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return -1;
    }
    if (::link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    ::unlink(from.c_str());
    return 0;
}

bool handOff(const fs::path& from, const fs::path& to, Kind kind, Existing existing, std::string* error,
             Contents contents = Contents::unsynced, std::set<fs::path>* unsynced = nullptr)
{
    std::string text;
    struct stat st {};
    const UniqueFd source = openRegularFile(from, &text, &st, LastLink::refuse);
    if (!source.valid()) {
        const int cause = errno;
        if (cause == ELOOP) {
            return fail(error, cause, quoted(from) + " is a symbolic link");
        }
        return fail(error, cause, text);
    }
    if (isSameFile(st, to)) {
        return fail(error, EEXIST, quoted(to) + " is " + quoted(from) + " itself");
    }

    if (kind == Kind::move) {
        // The data first, so that the new name never shows a file whose
        // contents a crash may still lose. A file already synced needs no
        // second fsync: it would only commit the journal again.
        if (contents == Contents::unsynced && ::fsync(source.get()) != 0) {
            const int cause = errno;
            return fail(error, cause, "sync", from);
        }
        const int moved =
            existing == Existing::replace ? ::rename(from.c_str(), to.c_str()) : renameNew(from, to);
        if (moved == 0) {
            // The new name is durable only with its folder; the caller
            // removes what this file stands for (a source) only after that,
            // here or, for a caller that gathers the folders, after its own
            // syncFolderEntries of them.
            std::set<fs::path> folders{folderOf(to), folderOf(from)};
            if (unsynced != nullptr) {
                unsynced->merge(folders);
                return true;
            }
            for (const fs::path& folder : folders) {
                syncFolder(folder);
            }
            return true;
        }
        if (errno != EXDEV) {
            const int cause = errno;
            return fail(error, cause,
                        "cannot move " + quoted(from) + " to " + quoted(to) + ": " + errnoText(cause));
        }
    }

    // Across file systems, or a copy. A copy is a new document: the source's
    // bits as the umask allows; a move keeps them exactly, as rename would.
    const mode_t bits = st.st_mode & 0777;
    const FileMode mode = kind == Kind::move ? FileMode::exact(bits) : FileMode{bits, true, true};
    AtomicWriter writer;
    if (!writer.open(to, mode)) {
        const int cause = errno;
        return fail(error, cause, writer.error());
    }
    if (!copyInto(source.get(), writer, from, error)) {
        return false; // the writer's destructor removes its temporary file
    }
    const bool placed = existing == Existing::replace ? writer.commit() : writer.commitNew();
    if (!placed) {
        const int cause = errno;
        if (cause == EEXIST) {
            return fail(error, cause, quoted(to) + " exists already");
        }
        return fail(error, cause, writer.error());
    }
    if (kind == Kind::copy) {
        return true;
    }

    // Only the file that was copied goes: another one put in its place
    // meanwhile stays.
    struct stat now {};
    if (::lstat(from.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        return fail(error, EBUSY,
                    "copied " + quoted(from) + " to " + quoted(to) + ", but the source was replaced meanwhile");
    }
    if (::unlink(from.c_str()) != 0) {
        const int cause = errno;
        return fail(error, cause,
                    "copied " + quoted(from) + " to " + quoted(to) + ", but cannot remove the source: " +
                        errnoText(cause));
    }
    syncFolder(folderOf(from));
    return true;
}

bool hasDotDot(const fs::path& path)
{
    for (const fs::path& part : path) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

// The real path of a folder, every link resolved.
bool realFolder(const fs::path& folder, fs::path& real, std::string* error)
{
    std::error_code ec;
    real = fs::canonical(folder, ec);
    if (ec) {
        return fail(error, ec.value(), "resolve", folder);
    }
    return true;
}

// Where the file open as `fd` lies, read from the kernel's view of the
// descriptor; without /proc, the resolved `path` when it is still the same
// file.
bool realPathOf(int fd, const fs::path& path, const struct stat& st, fs::path& real)
{
    std::error_code ec;
    real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (!ec && real.is_absolute()) {
        return true;
    }
    real = fs::canonical(path, ec);
    struct stat now {};
    return !ec && ::stat(real.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

} // namespace

bool sameFile(const fs::path& a, const fs::path& b)
{
    struct stat st {};
    return ::stat(a.c_str(), &st) == 0 && isSameFile(st, b);
}

bool copyFile(const fs::path& from, const fs::path& to, std::string* error)
{
    return handOff(from, to, Kind::copy, Existing::replace, error);
}

bool copyFileNew(const fs::path& from, const fs::path& to, std::string* error)
{
    return handOff(from, to, Kind::copy, Existing::keep, error);
}

bool moveFile(const fs::path& from, const fs::path& to, std::string* error)
{
    return handOff(from, to, Kind::move, Existing::replace, error);
}

bool moveFileNew(const fs::path& from, const fs::path& to, std::string* error)
{
    return handOff(from, to, Kind::move, Existing::keep, error);
}

bool moveDurableFile(const fs::path& from, const fs::path& to, std::string* error, std::set<fs::path>* unsynced)
{
    return handOff(from, to, Kind::move, Existing::replace, error, Contents::durable, unsynced);
}

bool syncFileContents(const fs::path& file, std::string* error)
{
    std::string text;
    const UniqueFd fd = openRegularFile(file, &text, nullptr, LastLink::refuse);
    if (!fd.valid()) {
        return fail(error, errno, text);
    }
    if (::fsync(fd.get()) != 0) {
        return fail(error, errno, "fsync", file);
    }
    return true;
}

void syncFilesContents(const std::vector<fs::path>& files, std::vector<bool>& ok)
{
    // Parallel fsyncs of files written together share the file system's
    // journal commits and cache flushes, where one after the other each
    // would wait for its own.
    ok.assign(files.size(), false);
    const std::size_t threads = std::min<std::size_t>(files.size(), 8);
    std::vector<char> done(files.size(), 0);
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&files, &done, t, threads] {
                for (std::size_t i = t; i < files.size(); i += threads) {
                    done[i] = syncFileContents(files[i]) ? 1 : 0;
                }
            });
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        ok[i] = done[i] != 0;
    }
}

void startWriteback(const fs::path& file)
{
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.valid()) {
        ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

bool isWithinFolder(const fs::path& folder, const fs::path& path)
{
    if (!folder.is_absolute() || !path.is_absolute()) {
        return false;
    }
    const fs::path f = folder.lexically_normal();
    const fs::path p = path.lexically_normal();
    // A trailing separator leaves an empty last component.
    auto fEnd = f.end();
    if (fEnd != f.begin() && std::prev(fEnd)->empty()) {
        --fEnd;
    }
    auto pIt = p.begin();
    for (auto fIt = f.begin(); fIt != fEnd; ++fIt, ++pIt) {
        if (pIt == p.end() || *fIt != *pIt) {
            return false;
        }
    }
    return true;
}

bool openConfinedFile(const fs::path& folder, const fs::path& path, ConfinedFile& file, std::string* error)
{
    if (hasDotDot(path)) {
        return fail(error, EPERM, quoted(path) + " has a '..' component");
    }
    fs::path root;
    if (!realFolder(folder, root, error)) {
        return false;
    }
    fs::path base;
    const fs::path relative = relativeBelow(folder, path, &base);
    if (relative.empty()) {
        return fail(error, EPERM, quoted(path) + " lies outside " + quoted(folder));
    }
    // The folder as configured (links to it are the configuration's); below
    // it no link at all, so that nobody who can write the folder can point
    // the open elsewhere.
    const UniqueFd top(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) {
        return fail(error, errno, "open", base);
    }
    std::string text;
    UniqueFd fd = openBeneath(top.get(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, &text);
    if (!fd.valid()) {
        const int cause = errno;
        if (cause == ELOOP) {
            return fail(error, cause, quoted(path) + " is or passes a symbolic link");
        }
        if (cause == EPERM) {
            return fail(error, cause, quoted(path) + " lies outside " + quoted(folder));
        }
        return fail(error, cause, text);
    }
    struct stat st {};
    if (!checkRegularFile(fd.get(), path, &text, &st)) {
        return fail(error, errno, text);
    }
    // Reads block as on any file from here.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    fs::path real;
    if (!realPathOf(fd.get(), path, st, real)) {
        return fail(error, EPERM, "cannot tell where " + quoted(path) + " lies");
    }
    if (!isWithinFolder(root, real)) {
        return fail(error, EPERM, quoted(path) + " lies outside " + quoted(folder));
    }
    file.fd = std::move(fd);
    file.real = std::move(real);
    file.status = st;
    return true;
}

bool checkConfinedTarget(const fs::path& folder, const fs::path& path, fs::path* real, std::string* error)
{
    if (hasDotDot(path)) {
        return fail(error, EPERM, quoted(path) + " has a '..' component");
    }
    const fs::path name = path.filename();
    if (name.empty() || name == ".") {
        return fail(error, EPERM, quoted(path) + " names no file");
    }
    fs::path root;
    if (!realFolder(folder, root, error)) {
        return false;
    }
    fs::path parent;
    if (!realFolder(folderOf(path), parent, error)) {
        return false;
    }
    if (!isWithinFolder(root, parent)) {
        return fail(error, EPERM, quoted(path) + " lies outside " + quoted(folder));
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return fail(error, ELOOP, quoted(path) + " is a symbolic link");
    }
    if (real != nullptr) {
        *real = parent / name;
    }
    return true;
}

} // namespace zv::platform
