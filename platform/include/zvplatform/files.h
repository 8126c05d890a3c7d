#pragma once
// The files of the system: the one writer (every file it writes replaces its
// target atomically) and the one bounded reader (every file it reads is a
// regular file of a size the caller allows).

#include "zvplatform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace zv::platform {

// The permission bits of a written file, chosen by its writer.
struct FileMode {
    mode_t bits = 0600;
    // `bits` less the process's umask, as open(2) creates a file: for
    // documents whose readers the user's umask chooses.
    bool lessUmask = false;
    // A replaced regular file keeps its own bits.
    bool keepReplaced = false;

    // Exactly `bits`, whatever the umask (keys, settings).
    static constexpr FileMode exact(mode_t bits) { return {bits, false, false}; }
    // What any program's output gets: 0666 less the umask, or the mode of
    // the file it replaces.
    static constexpr FileMode usual() { return {0666, true, true}; }
};

// Writes a file without a name in the folder of `target` (O_TMPFILE;
// rename() is atomic only within one file system) and puts it in place with
// commit(): fsync of the file, link to the target when it is new, else link
// to a hidden temporary name and rename over the target, fsync of the
// folder. A process killed while writing leaves nothing behind; one killed
// between that link and the rename leaves the hidden ".NAME.tmp-PID-lN".
// Where the file system refuses O_TMPFILE the file is written under a
// hidden temporary name ".NAME.tmp-PID-N" from the start, which a kill
// leaves behind. Until commit the target is untouched; a writer destroyed
// or failed before commit() removes its temporary file, whatever step
// failed.
// Every failing call returns false and keeps the reason in error(); after a
// failure only the destructor is of use.
class AtomicWriter {
public:
    AtomicWriter() = default;
    ~AtomicWriter() { discard(); }
    AtomicWriter(AtomicWriter&& other) noexcept;
    AtomicWriter& operator=(AtomicWriter&& other) noexcept;
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Creates the temporary file with `mode`.
    bool open(const std::filesystem::path& target, FileMode mode);
    bool append(std::span<const unsigned char> bytes) { return writeAt(size_, bytes); }
    bool append(std::string_view text) { return append(asBytes(text)); }
    // Writes at `offset`, over bytes already written or past them.
    bool writeAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    bool writeAt(std::uint64_t offset, std::string_view text) { return writeAt(offset, asBytes(text)); }
    std::uint64_t size() const noexcept { return size_; }

    // Replaces the target. Once the rename is done the call succeeds: a
    // folder that cannot be fsync'ed only weakens durability after a crash.
    bool commit();
    // Puts the file in place only when the target does not exist yet: of
    // several racing writers one wins, and the others fail with EEXIST in
    // errno (and their temporary file removed).
    bool commitNew();
    // Removes the temporary file; the target stays as it was.
    void discard() noexcept;
    // How commit makes the file durable. `full` (the default): fsync of the
    // contents before the file has any name, fsync of the folder after.
    // `none`: neither, for a caller that moves the file on and itself makes
    // the contents and then the final name durable (syncFileContents, then
    // an fsync of the folder it lands in), several files at a time where it
    // can. A kill still finds the old or the whole new file; only a power
    // cut can tell the two apart.
    enum class Sync { full, none };
    void setSync(Sync sync) noexcept { sync_ = sync; }

    const std::filesystem::path& target() const noexcept { return target_; }
    const std::string& error() const noexcept { return error_; }

private:
    static std::span<const unsigned char> asBytes(std::string_view text) noexcept
    {
        return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    }
    bool fail(const std::string& what, int cause);
    bool finish(bool replace);
    bool openNamed(const std::filesystem::path& folder, mode_t bits);
    bool linkAnonymous(const std::filesystem::path& name);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
    std::string error_;
    Sync sync_ = Sync::full;
};

// Replaces `path` with `content` through an AtomicWriter with exactly
// `mode`. False (and `error`) on failure; the old file is untouched then.
bool atomicWriteFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                     std::string* error = nullptr);

// Writes all `length` bytes of `data` to `fd`, going on after short writes
// and EINTR. False on any other failure; errno then tells why.
bool writeAll(int fd, const void* data, std::size_t length);

// An unnamed file in `folder`, open for reading and writing, that
// disappears with its last descriptor: room for an intermediate result
// (never an output: outputs go through AtomicWriter). On file systems
// without O_TMPFILE it is a hidden file unlinked at once. An invalid
// descriptor (and `error`) on failure.
UniqueFd scratchFile(const std::filesystem::path& folder, std::string* error = nullptr);

// Whether an open follows a symbolic link in the last component of a path.
// Links in the folders above are always followed.
enum class LastLink { follow, refuse };

// Opens `path` for reading without ever blocking (O_NONBLOCK: a FIFO
// without a writer would otherwise hold the call) and takes only a regular
// file, checked on the open descriptor (fstat), so that a FIFO or device
// put in place of the file fails at once. An invalid descriptor (and
// `error`, errno: ENOENT for a missing file, EINVAL for what is no regular
// file, ELOOP for a symbolic link that `link` refuses) on failure. `status`
// gets the file's status.
UniqueFd openRegularFile(const std::filesystem::path& path, std::string* error = nullptr,
                         struct stat* status = nullptr, LastLink link = LastLink::follow);
// The same check for a descriptor opened elsewhere; `name` is for the error.
bool checkRegularFile(int fd, const std::filesystem::path& name, std::string* error = nullptr,
                      struct stat* status = nullptr);

// Reads the regular file at `path` (opened as openRegularFile does) when it
// holds at most `limit` bytes. False (and `error`, errno: EFBIG when it is
// larger) otherwise; `content` is unchanged then.
bool readFile(const std::filesystem::path& path, std::size_t limit, std::string& content,
              std::string* error = nullptr);
// The same into the caller's buffer, for secrets that must stay off the
// heap: the file may hold at most buffer.size() bytes; `length` gets how
// many it holds. A failure leaves no more than the bytes read in `buffer`.
bool readFile(const std::filesystem::path& path, std::span<char> buffer, std::size_t& length,
              std::string* error = nullptr, struct stat* status = nullptr);

// The first `count` bytes of the regular file at `path` (opened as
// openRegularFile does), fewer when the file is shorter: for telling a
// file's kind by its leading bytes. False (and `error`) when it cannot be
// opened or read; `head` is unchanged then.
bool readLeading(const std::filesystem::path& path, std::size_t count, std::string& head,
                 std::string* error = nullptr);

// Opens the file at `path` for appending (a log or trace file), creating it
// with exactly `bits` (less nothing) when it is missing. Taken only as a
// regular file of this process's user, never through a symbolic link in
// its last component: a link planted at the name is refused (ELOOP), as are
// a FIFO or device (EINVAL, without blocking) and another user's file
// (EPERM). An invalid descriptor (and `error`) on failure.
UniqueFd openAppendFile(const std::filesystem::path& path, mode_t bits, std::string* error = nullptr);

// Creates `dir` and missing parents; the last component gets exactly `mode`,
// missing parents 0755 less the umask (an existing folder keeps its mode).
// False (and `error`, errno) on failure, also when a part is no folder.
bool makeDirectories(const std::filesystem::path& dir, mode_t mode, std::string* error = nullptr);

} // namespace zv::platform
