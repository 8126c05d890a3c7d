#pragma once
// Private to zvplatform: errno texts and error reporting of its functions.

#include "zvplatform/errno_text.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace zv::platform::detail {

using zv::platform::errnoText;

inline void setError(std::string* error, std::string text)
{
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// fsync of a folder, so that a rename or unlink in it survives a crash. A
// folder that cannot be opened or synced is passed over: the change itself
// is done, only its durability is weaker.
void syncFolder(const std::filesystem::path& folder);

// The move of the regular file open as `fd` (`status`, named `from`) to
// `to` by a copy, across file systems: the copy and the record tying it to
// its source are committed in the target's folder, the copy gets its name
// (a link that must be new for `newOnly`, else a rename over `to`), then
// the source goes and the record with it (handoff.h: finishHandOffs).
// False (errno, `error`) when the copy did not reach `to`: the source, the
// target and the folder are then as they were. True once it did;
// `sourceError` then gets 0 when the source went, EBUSY when `from` no
// longer holds the file (it stays), else the unlink's errno.
bool moveByCopy(int fd, const struct stat& status, const std::filesystem::path& from,
                const std::filesystem::path& to, bool newOnly, std::string* error, int& sourceError);

// Why libcurl at `file` cannot serve the HTTP client (it cannot be loaded,
// or lacks a function the client calls); empty when it can. It is
// unloaded again: the client loads the libcurl the build was made against
// when it makes its first request.
std::string curlLoadError(const std::filesystem::path& file);

// Loads the process's ODBC driver manager from `file` unless it is loaded
// already (then `file` does not count: it is loaded once per process, from
// the library the build was made against unless this came first); why it
// cannot serve (it cannot be loaded, or lacks a function the wrapper
// calls), empty when it can.
std::string loadOdbc(const std::filesystem::path& file);

} // namespace zv::platform::detail
