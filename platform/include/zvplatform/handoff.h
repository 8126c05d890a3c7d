#pragma once
// Handing documents from one place to another: copies and moves that never
// lose a file, never write through a link, never hand a file onto itself
// and, once they returned true, survive a crash; and the one confinement of
// paths that come from outside (requests, databases, index and release
// files) to the folders the configuration names. Every engine stores,
// rejects, backs up and spools through these, so that a signed file, its
// source and what lies in the target folder are never lost between two
// steps.
//
// Sources are regular files only, opened without following a symbolic link
// in their last component: a hand-off moves documents, not what a planted
// link points to. The copies are written through AtomicWriter (files.h):
// a hidden temporary file beside the target, fsync, rename or link into
// place, fsync of the folder; a failed copy leaves the target as it was and
// no temporary file.
//
// Every function returns false on failure, with errno telling why and
// `error` (when given) a text for the log. The codes a caller acts on:
//   ENOENT  the source, or the target's folder, does not exist
//   ELOOP   the source (or a confined file) is a symbolic link
//   EINVAL  the source is no regular file (a folder, a FIFO, a device)
//   EEXIST  the target is the source itself (the same device and inode,
//           through any link); for the ...New functions also: the target
//           name is taken
//   EISDIR  a folder holds the target name (replacing functions)
//   EPERM   a path lies outside its folder, or has a ".." component
//   EBUSY   a moved source was replaced by another file during the move
// Anything else is the system's code for the step that failed.

#include "zvplatform/unique_fd.h"

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zv::platform {

// Whether `a` and `b` both exist and are one file: the same device and
// inode, symbolic links followed. False when either is missing.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Copies `from` to `to`, replacing a file at `to` in one rename, so that a
// reader (or a crash) sees the old or the new file, never a part. A new
// file gets the source's permission bits less the umask, a replaced one
// keeps its own. Refused with EEXIST when `to` is `from` itself (a naive
// copy would truncate it), the file untouched.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr);
// The same, only when nothing holds the name `to` yet (EEXIST otherwise):
// of racing writers one wins, and an existing file is never replaced.
bool copyFileNew(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error = nullptr);

// Moves `from` to `to`, replacing a file at `to`: within one file system
// fsync of the file, one rename (a kill leaves the old or the new file at
// `to`) and fsync of both folders. Across file systems a copy with the
// source's permission bits, committed (fsync of the file and the folder)
// under a hidden name tied to the source together with a record of the
// move (finishHandOffs), then put in place by rename and its folder
// fsynced; the source is unlinked only afterwards, so that a failure at any
// step leaves it where it was, and a kill between the steps leaves a move
// that finishHandOffs completes instead of a source and its copy both in
// place. This is how a finished temporary file gets its final name.
// Refused with EEXIST when `to` is `from` itself.
//
// Only after a completed copy can the source fail to go: then the call
// returns false with the unlink's errno and both files exist, the target
// complete.
bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error = nullptr);
// The same, only when nothing holds the name `to` yet (EEXIST otherwise,
// both files untouched): renameat2 with RENAME_NOREPLACE, and across file
// systems the committed copy linked into place under a name that must be
// new. For rejects into an error folder, which must never cover an earlier
// reject nor the source.
bool moveFileNew(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error = nullptr);

// Completes the moves across file systems (moveFile, moveFileNew,
// moveDurableFile, moveFromDescriptor in beneath.h) that a kill interrupted
// with their target in `folder` or a folder below it (no link followed).
// Such a move leaves, in its target's folder, its committed copy
// ".zv-handoff-DEV-INO.copy" and its record ".zv-handoff-DEV-INO" (DEV and
// INO those of the source; the record holds the source's path, the
// target's name and whether the move may replace it):
//   - a copy without a record: the source was never touched; the copy
//     goes, and the caller handles the source again as if nothing happened;
//   - a record whose copy has no name yet, the source still in place: the
//     copy gets its name now (or, when that name is taken meanwhile for a
//     move that must not replace, the move is undone: the copy goes, the
//     source stays);
//   - a copy under its name: the source goes, but only while its name
//     holds that very file (device and inode) and its bytes are the
//     target's;
// then the copy's hidden name and the record go. Records that name a
// source outside every folder of `sources` (lexically, as isWithinFolder),
// or that are not records of this kind, are left alone and reported. An
// engine calls this before it takes any document, for each folder it moves
// documents into, with the folders they come from; another station moving
// into the same folder at that very moment may see its move fail (never
// lose its source). False (errno, `error` naming each) when a record could
// not be settled; a missing `folder` holds nothing to finish.
bool finishHandOffs(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& sources,
                    std::string* error = nullptr);
// moveFile for a file whose contents are on disk already: one committed
// through AtomicWriter (files.h) with its full sync, or passed to
// syncFileContents since it was last written (every output of the signing
// library, which leaves that to its caller). The same rename and fsync of
// the folders, without a second fsync of the file. Only for files that
// nobody wrote to since; anything else goes through moveFile.
//
// With `unsynced` the folders are not fsynced here but added to it: the new
// name may then vanish in a crash until the caller passed each of them to
// syncFolderEntries, which it must do before it removes anything the moved
// file stands for (its source). One fsync of a folder then covers every
// rename into it since the last one.
bool moveDurableFile(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* error = nullptr, std::set<std::filesystem::path>* unsynced = nullptr);

// fsync of `folder`: the renames into it and the unlinks from it done so far
// survive a crash once this returned true.
bool syncFolderEntries(const std::filesystem::path& folder);

// Puts the contents of the regular file `file` on the disk (fsync; the file
// opened without following a link in its last component). False (errno,
// `error`) when it cannot be opened or the fsync fails.
bool syncFileContents(const std::filesystem::path& file, std::string* error = nullptr);
// syncFileContents for several files at once, from a few threads, so that
// the file system can put them on the disk in one go: ok[i] tells of
// files[i].
void syncFilesContents(const std::vector<std::filesystem::path>& files, std::vector<bool>& ok);
// Starts writing the contents of `file` to the disk without waiting, so that
// a later syncFileContents finds little left to do. Best effort.
void startWriteback(const std::filesystem::path& file);

// Whether `path` is `folder` or lies below it, comparing whole components
// of the lexically normal forms: "/in" holds "/in/a" but not "/inbox/a".
// Nothing is resolved (see openConfinedFile for that); relative paths are
// never within.
bool isWithinFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// A file that lies in its folder, open for reading.
struct ConfinedFile {
    UniqueFd fd;
    // Where the file really lies: every link resolved.
    std::filesystem::path real;
    struct stat status {};
};

// Opens the regular file `path`, which comes from outside, when it lies at
// or below `folder`: the folder as configured (links to it followed), below
// it one component at a time without following any link (openBeneath,
// beneath.h). Refused: a ".." component in `path` or a path not below the
// folder (EPERM), a symbolic link as any component below the folder
// (ELOOP), anything but a regular file (EINVAL, at once also for a FIFO:
// the open does not block). What the caller then reads is the file that
// was checked; a caller that hands the document on hands on the descriptor,
// never the name.
bool openConfinedFile(const std::filesystem::path& folder, const std::filesystem::path& path,
                      ConfinedFile& file, std::string* error = nullptr);

// For a name that is to be written (and may not exist yet): `path` has no
// ".." component and a file name (EPERM otherwise), its folder exists
// (ENOENT) and really lies at or below `folder` (EPERM), and the name is no
// symbolic link (ELOOP). `real` (when given) gets the path with its folder
// resolved.
bool checkConfinedTarget(const std::filesystem::path& folder, const std::filesystem::path& path,
                         std::filesystem::path* real = nullptr, std::string* error = nullptr);

} // namespace zv::platform
