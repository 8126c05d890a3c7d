#pragma once
// File helpers shared by every writer of settings, keys and documents.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace zv::platform {

// Replaces `path` with `content` atomically: a temporary file in the same
// folder (created with O_EXCL and `mode`), written, fsync'ed and renamed over
// the target; the folder is fsync'ed afterwards. The file gets exactly
// `mode`, whatever the umask. On failure the old file is untouched, the
// temporary file is removed, false is returned and `error` (when given) says
// why. Once the rename is done the call succeeds: a folder that cannot be
// fsync'ed is not reported, as the old file is gone by then.
bool atomicWriteFile(const std::filesystem::path& path, std::string_view content, mode_t mode,
                     std::string* error = nullptr);

// Writes all `length` bytes of `data` to `fd`, going on after short writes
// and EINTR. False on any other failure; errno then tells why.
bool writeAll(int fd, const void* data, std::size_t length);

// Reads a whole file. False (and `error`) when it cannot be opened or read;
// errno then tells why (ENOENT for a missing file); `content` is unchanged.
bool readWholeFile(const std::filesystem::path& path, std::string& content,
                   std::string* error = nullptr);

// Creates `dir` and missing parents; the last component gets exactly `mode`,
// missing parents 0755 less the umask (an existing folder keeps its mode).
// False (and `error`, errno) on failure, also when a part is no folder.
bool makeDirectories(const std::filesystem::path& dir, mode_t mode, std::string* error = nullptr);

} // namespace zv::platform
