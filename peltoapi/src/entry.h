#pragma once
// Helpers of the C entry points: nothing crosses the C boundary but codes,
// and no output is ever written past the capacity its callers hand in.

#include "Error.h"
#include "peltoapi.h"

#include <cstddef>
#include <exception>
#include <new>
#include <string_view>

namespace peltoapi::detail {

// Runs `body` and turns what it throws into a code: a failure of the
// library's family (peltoapi::Error) into its own code, whichever component
// it passed through; memory running out into PELTO_E_NO_MEMORY; anything
// else into PELTO_E_INTERNAL. The failure is recorded in the library's trace.
template <class Body>
int guarded(const char* entry, Body&& body) noexcept;

// Writes `text` cut to capacity - 1 bytes (never inside a UTF-8 sequence)
// and a NUL into buf; *len (when given) gets the written length. A NULL buf
// only sets *len to 0.
void writeText(char* buf, std::size_t capacity, std::string_view text, int* len) noexcept;

// Writes the empty text: buf[0] = 0 and *len = 0.
inline void writeEmpty(char* buf, int* len) noexcept
{
    if (buf != nullptr) buf[0] = '\0';
    if (len != nullptr) *len = 0;
}

void recordFailure(const char* entry, const char* what) noexcept;

template <class Body>
int guarded(const char* entry, Body&& body) noexcept
{
    try {
        return body();
    } catch (const Error& e) {
        recordFailure(entry, e.what());
        return e.code();
    } catch (const std::bad_alloc&) {
        recordFailure(entry, "out of memory");
        return PELTO_E_NO_MEMORY;
    } catch (const std::exception& e) {
        recordFailure(entry, e.what());
        return PELTO_E_INTERNAL;
    } catch (...) {
        recordFailure(entry, "unknown exception");
        return PELTO_E_INTERNAL;
    }
}

} // namespace peltoapi::detail
