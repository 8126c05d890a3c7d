#include "zvplatform/handoff.h"

#include "zvplatform/beneath.h"
#include "zvplatform/files.h"

#include "detail.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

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

    if (kind == Kind::move) {
        // Across file systems: a copy that a kill at any step leaves
        // finishable (finishHandOffs), with the source's bits exactly, as
        // rename would keep them.
        int sourceError = 0;
        if (!detail::moveByCopy(source.get(), st, from, to, existing == Existing::keep, error, sourceError)) {
            return false;
        }
        if (sourceError == EBUSY) {
            return fail(error, EBUSY,
                        "copied " + quoted(from) + " to " + quoted(to) + ", but the source was replaced meanwhile");
        }
        if (sourceError != 0) {
            return fail(error, sourceError,
                        "copied " + quoted(from) + " to " + quoted(to) + ", but cannot remove the source: " +
                            errnoText(sourceError));
        }
        return true;
    }

    // A copy is a new document: the source's bits as the umask allows.
    const mode_t bits = st.st_mode & 0777;
    const FileMode mode{bits, true, true};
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

// A move across file systems leaves, in the target's folder and until it is
// over, two hidden files named after the source's device and inode: the
// committed copy ".zv-handoff-DEV-INO.copy" and the record
// ".zv-handoff-DEV-INO" (the source's path, the target's file name and
// whether the move may replace it, NUL-separated). Whoever finds them after
// a kill can tell how far the move got and finish it.
constexpr std::string_view kHandOffPrefix = ".zv-handoff-";
constexpr std::string_view kHandOffCopy = ".copy";
constexpr std::string_view kHandOffMagic = "zv-handoff";

fs::path handOffRecord(const fs::path& folder, dev_t device, ino_t inode)
{
    return folder / (std::string(kHandOffPrefix) + std::to_string(device) + "-" + std::to_string(inode));
}

fs::path handOffCopy(const fs::path& record)
{
    return record.string() + std::string(kHandOffCopy);
}

// Reads "DEV-INO" (and for a copy ".copy") after the prefix; false for any
// other name.
bool parseHandOffName(const std::string& name, dev_t& device, ino_t& inode, bool& copy)
{
    if (name.compare(0, kHandOffPrefix.size(), kHandOffPrefix) != 0) {
        return false;
    }
    std::string rest = name.substr(kHandOffPrefix.size());
    copy = rest.size() > kHandOffCopy.size() &&
           rest.compare(rest.size() - kHandOffCopy.size(), kHandOffCopy.size(), kHandOffCopy) == 0;
    if (copy) {
        rest.resize(rest.size() - kHandOffCopy.size());
    }
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size()) {
        return false;
    }
    const auto digits = [](std::string_view text) {
        return text.size() <= 20 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string_view head(rest.data(), dash);
    const std::string_view tail(rest.data() + dash + 1, rest.size() - dash - 1);
    if (!digits(head) || !digits(tail)) {
        return false;
    }
    device = static_cast<dev_t>(std::stoull(std::string(head)));
    inode = static_cast<ino_t>(std::stoull(std::string(tail)));
    return true;
}

// Whether the regular files `a` and `b` (no link followed) hold the same
// bytes.
bool sameContents(const fs::path& a, const fs::path& b)
{
    struct stat sa {};
    struct stat sb {};
    const UniqueFd fa = openRegularFile(a, nullptr, &sa, LastLink::refuse);
    const UniqueFd fb = openRegularFile(b, nullptr, &sb, LastLink::refuse);
    if (!fa.valid() || !fb.valid() || sa.st_size != sb.st_size) {
        return false;
    }
    std::array<char, 64 * 1024> ba{};
    std::array<char, 64 * 1024> bb{};
    for (off_t at = 0; at < sa.st_size;) {
        const ssize_t got = ::pread(fa.get(), ba.data(), ba.size(), at);
        if (got <= 0 || ::pread(fb.get(), bb.data(), static_cast<std::size_t>(got), at) != got ||
            std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(got)) != 0) {
            return false;
        }
        at += got;
    }
    return true;
}

bool isRegularName(const fs::path& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct HandOffRecord {
    fs::path source;
    std::string name;
    bool newOnly = false;
};

bool readHandOffRecord(const fs::path& path, HandOffRecord& record)
{
    std::string content;
    if (!readFile(path, 16 * 1024, content)) {
        return false;
    }
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < content.size();) {
        const auto end = content.find('\0', at);
        if (end == std::string::npos) {
            return false;
        }
        fields.push_back(content.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() != 4 || fields[0] != kHandOffMagic || (fields[3] != "new" && fields[3] != "replace")) {
        return false;
    }
    record.source = fields[1];
    record.name = fields[2];
    record.newOnly = fields[3] == "new";
    const bool plainName = !record.name.empty() && record.name != "." && record.name != ".." &&
                           record.name.find('/') == std::string::npos;
    return plainName && record.source.is_absolute() && !hasDotDot(record.source) &&
           record.source.has_filename();
}

// Settles the move the record `recordPath` tells of (see moveByCopy).
bool finishHandOff(const fs::path& recordPath, dev_t device, ino_t inode, const std::vector<fs::path>& sources,
                   std::string* error)
{
    HandOffRecord record;
    if (!readHandOffRecord(recordPath, record)) {
        return fail(error, EINVAL, quoted(recordPath) + " is no record of a move");
    }
    if (std::none_of(sources.begin(), sources.end(),
                     [&record](const fs::path& folder) { return isWithinFolder(folder, record.source); })) {
        return fail(error, EPERM,
                    quoted(recordPath) + " names " + quoted(record.source) + ", outside the folders of sources");
    }
    const fs::path folder = folderOf(recordPath);
    const fs::path target = folder / record.name;
    const fs::path copy = handOffCopy(recordPath);
    struct stat taken {};
    taken.st_dev = device;
    taken.st_ino = inode;
    const bool sourceThere = stillNamed(record.source, taken);

    struct stat copyStatus {};
    struct stat targetStatus {};
    if (isRegularName(copy, copyStatus)) {
        const bool placed = isRegularName(target, targetStatus) && targetStatus.st_dev == copyStatus.st_dev &&
                            targetStatus.st_ino == copyStatus.st_ino;
        if (!placed && sourceThere) {
            // Killed before the copy had its name: it gets it now, as the
            // move would have given it.
            const int moved = record.newOnly ? ::link(copy.c_str(), target.c_str())
                                             : ::rename(copy.c_str(), target.c_str());
            if (moved != 0) {
                // The name is taken (or refused): the move is undone, and
                // the source, still in place, is handled again.
                ::unlink(copy.c_str());
                ::unlink(recordPath.c_str());
                return true;
            }
            syncFolder(folder);
        }
    }
    // The copy has its name: the source goes, as long as the target holds
    // its very bytes (a record is no licence to remove anything else).
    if (sourceThere && sameContents(record.source, target) && stillNamed(record.source, taken)) {
        if (::unlink(record.source.c_str()) != 0) {
            const int cause = errno;
            return fail(error, cause, "remove", record.source);
        }
        syncFolder(folderOf(record.source));
    }
    ::unlink(copy.c_str());
    ::unlink(recordPath.c_str());
    return true;
}

} // namespace

namespace detail {

bool moveByCopy(int fd, const struct stat& status, const fs::path& from, const fs::path& to, bool newOnly,
                std::string* error, int& sourceError)
{
    sourceError = 0;
    struct stat there {};
    if (newOnly && ::lstat(to.c_str(), &there) == 0) {
        return fail(error, EEXIST, quoted(to) + " exists already");
    }
    const fs::path folder = folderOf(to);
    const fs::path record = handOffRecord(folder, status.st_dev, status.st_ino);
    const fs::path copy = handOffCopy(record);
    std::string text;
    if (!copyFromDescriptor(fd, copy, status.st_mode & 0777, false, &text)) {
        const int cause = errno;
        return fail(error, cause, text);
    }
    std::error_code ec;
    const fs::path source = fs::absolute(from, ec).lexically_normal();
    std::string content(kHandOffMagic);
    content += '\0';
    content += source.string();
    content += '\0';
    content += to.filename().string();
    content += '\0';
    content += newOnly ? "new" : "replace";
    content += '\0';
    if (ec || !atomicWriteFile(record, content, 0600, &text)) {
        const int cause = ec ? ec.value() : errno;
        ::unlink(copy.c_str());
        return fail(error, cause, ec ? "cannot resolve " + quoted(from) : text);
    }
    // From here a kill leaves a move that finishHandOffs completes. The
    // copy's name first, made durable, and only then the source goes.
    int placed = newOnly ? ::link(copy.c_str(), to.c_str()) : ::rename(copy.c_str(), to.c_str());
    if (placed != 0 && newOnly && (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)) {
        // A file system without hard links.
        placed = ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    }
    if (placed != 0) {
        const int cause = errno;
        ::unlink(copy.c_str());
        ::unlink(record.c_str());
        if (cause == EEXIST) {
            return fail(error, cause, quoted(to) + " exists already");
        }
        return fail(error, cause, "cannot move " + quoted(from) + " to " + quoted(to) + ": " + errnoText(cause));
    }
    syncFolder(folder);
    // Only the file that was copied goes: another one put in its place
    // meanwhile stays.
    if (!stillNamed(from, status)) {
        sourceError = EBUSY;
    } else if (::unlink(from.c_str()) != 0) {
        sourceError = errno;
    } else {
        syncFolder(folderOf(from));
    }
    ::unlink(copy.c_str());
    ::unlink(record.c_str());
    return true;
}

} // namespace detail

bool finishHandOffs(const fs::path& folder, const std::vector<fs::path>& sources, std::string* error)
{
    struct Found {
        fs::path path;
        dev_t device = 0;
        ino_t inode = 0;
        bool copy = false;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        Found entry{it->path()};
        std::error_code kind;
        if (parseHandOffName(entry.path.filename().string(), entry.device, entry.inode, entry.copy) &&
            it->symlink_status(kind).type() == fs::file_type::regular) {
            found.push_back(std::move(entry));
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return fail(error, ec.value(), "search", folder);
    }
    std::string failures;
    for (const Found& entry : found) {
        if (entry.copy) {
            // A copy without its record: killed before the record was
            // written, while the source was still in place.
            const std::string& path = entry.path.native();
            const fs::path record = path.substr(0, path.size() - kHandOffCopy.size());
            struct stat st {};
            if (::lstat(record.c_str(), &st) != 0 && errno == ENOENT) {
                ::unlink(path.c_str());
            }
            continue;
        }
        std::string why;
        if (!finishHandOff(entry.path, entry.device, entry.inode, sources, &why)) {
            failures += (failures.empty() ? "" : "; ") + why;
        }
    }
    if (!failures.empty()) {
        return fail(error, EIO, failures);
    }
    return true;
}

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
