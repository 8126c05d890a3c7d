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

} // namespace zv::platform::detail
