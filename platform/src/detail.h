#pragma once
// Private to zvplatform: errno texts and error reporting of its functions.

#include <cstring>
#include <string>

namespace zv::platform::detail {

inline std::string errnoText(int error)
{
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in `buffer`.
    return ::strerror_r(error, buffer, sizeof buffer);
}

inline void setError(std::string* error, std::string text)
{
    if (error != nullptr) {
        *error = std::move(text);
    }
}

} // namespace zv::platform::detail
