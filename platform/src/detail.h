#pragma once
// Private to zvplatform: errno texts and error reporting of its functions.

#include "zvplatform/errno_text.h"

#include <string>

namespace zv::platform::detail {

using zv::platform::errnoText;

inline void setError(std::string* error, std::string text)
{
    if (error != nullptr) {
        *error = std::move(text);
    }
}

} // namespace zv::platform::detail
