#pragma once
// Documents that come from a folder other people write: opened once, below
// the folder and through no symbolic link, and from then on reached only
// through that descriptor. Whoever can write the folder can put a link in
// place of a document at any moment; a check by name followed by an open by
// name (or a copy, a signature, a backup by name) would then read another
// file. Everything here works on the open descriptor instead: the copy is
// made of its bytes, a library that takes paths gets a name of the open
// file itself, and a name that no longer holds that file is noticed.

#include "zvplatform/unique_fd.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace zv::platform {

// Opens `relative` below the folder open as `folder` with `flags` (open(2)
// flags; O_NOFOLLOW and O_CLOEXEC are added): openat2 with RESOLVE_BENEATH
// and RESOLVE_NO_SYMLINKS where the kernel has it, else one component at a
// time with O_NOFOLLOW. A symbolic link anywhere below the folder is
// refused (ELOOP), as are an absolute path, a ".." component and an empty
// one (EPERM). An invalid descriptor (errno, `error`) on failure. The
// folder itself may have been reached through links: it is the caller's.
UniqueFd openBeneath(int folder, const std::filesystem::path& relative, int flags, std::string* error = nullptr);

// `path` relative to `folder` when it is spelled below it (lexically, or
// below the folder's resolved form), else empty. `base` gets the spelling
// of the folder it was taken from.
std::filesystem::path relativeBelow(const std::filesystem::path& folder, const std::filesystem::path& path,
                                    std::filesystem::path* base = nullptr);

// Whether the name `path` (its last component not followed) still holds
// the file described by `status`: a document replaced, moved away or
// turned into a link since it was opened answers false.
bool stillNamed(const std::filesystem::path& path, const struct stat& status);

// The permission bits an output made of a document with `status` gets: the
// document's read and write bits, never more than 0666 less the process's
// umask, so that a private document stays private and a copy is never
// wider than its source.
mode_t outputModeOf(const struct stat& status);

// The process's umask, read without changing it.
mode_t currentUmask();

// Copies the whole file open as `fd` (from its start, not moving its
// offset) to `to` through AtomicWriter with exactly `bits`. `newOnly`: only
// where nothing holds the name yet (EEXIST otherwise). False (errno,
// `error`) on failure; the target is then as it was.
bool copyFromDescriptor(int fd, const std::filesystem::path& to, mode_t bits, bool newOnly = false,
                        std::string* error = nullptr);

// Moves the document open as `fd` (whose status is `status`) from its name
// `from` to `to`: what arrives at `to` is the very file that was opened,
// never what lies at `from` by then. Within one file system the open file
// gets the new name (a hard link through the descriptor, renamed over
// `to`; the file and the folder fsynced), elsewhere, or where the system
// refuses that link, a copy of its bytes with its permission bits, made as
// moveFile (handoff.h) makes one across file systems, so that a kill at any
// step leaves a move that finishHandOffs completes. The name `from` is
// removed only while it still holds that file (stillNamed): a file or link
// put there meanwhile stays, and is another document.
// `newOnly`: only where nothing holds `to` yet (EEXIST otherwise). Where
// `to` holds the opened file already under another name (a move killed
// between the new name and the removal of the old one), only `from` is
// removed, so that the document never ends under two names; `to` spelling
// `from` itself is refused (EEXIST). False (errno, `error`) when the file
// did not reach `to`; `from` is then as it was.
bool moveFromDescriptor(int fd, const struct stat& status, const std::filesystem::path& from,
                        const std::filesystem::path& to, bool newOnly = false, std::string* error = nullptr);

// Lets this process hold as many descriptors as its hard limit allows: an
// engine keeps each checked document of a batch open until the batch ends.
void raiseDescriptorLimit();

// A name by which a library that takes paths opens the very file open as a
// descriptor, never what lies at the document's name meanwhile: the
// kernel's name of the descriptor (/proc/self/fd/N) where it leads to the
// same file, else a private copy of its bytes in a folder only this
// process's user can enter, removed with this object. The descriptor must
// stay open while the name is used.
class DescriptorName {
public:
    DescriptorName() = default;
    ~DescriptorName();
    DescriptorName(DescriptorName&& other) noexcept;
    DescriptorName& operator=(DescriptorName&& other) noexcept;
    DescriptorName(const DescriptorName&) = delete;
    DescriptorName& operator=(const DescriptorName&) = delete;

    // False (errno, `error`) when neither name can be made.
    bool assign(int fd, std::string* error = nullptr);
    const std::string& path() const noexcept { return path_; }
    bool valid() const noexcept { return !path_.empty(); }
    // Whether the name is a private copy (no /proc).
    bool copied() const noexcept { return !folder_.empty(); }

private:
    void clear() noexcept;

    std::string path_;
    std::string folder_;
};

} // namespace zv::platform
