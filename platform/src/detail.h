#pragma once
// Private to zvplatform: errno texts and error reporting of its functions.

#include "zvplatform/errno_text.h"

#include <filesystem>
#include <string>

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

// Why libcurl at `file` cannot serve the HTTP client (it cannot be loaded,
// or lacks a function the client calls); empty when it can. It is
// unloaded again: the client loads the libcurl the build was made against
// when it makes its first request.
std::string curlLoadError(const std::filesystem::path& file);

} // namespace zv::platform::detail
