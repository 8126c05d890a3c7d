#pragma once
// The time-stamp address a caller set for its next signing call
// (setTsServerUrl, setTsServerUrlSSL): one per thread and per library, so
// that threads that sign at the same time never take each other's. Every
// signing call takes it at its very start, whatever becomes of the call, so
// that an address applies to one call only: a call that fails early, and
// a retry the caller makes after it, carry no time stamp.

#include <string>

namespace peltoapi::detail {

// Sets the address of the calling thread: NULL or "" clears it. An address
// that is not http(s) (or longer than 2048 bytes, or holding blanks or
// control characters) is PELTO_E_TSA_URL and clears it too, so that an
// earlier address never stands in for a refused one.
int setPendingTsa(const char* url) noexcept;

// The address of the calling thread, still set; "" when none.
const std::string& pendingTsa() noexcept;

// The address of the calling thread, which is cleared; "" when none.
std::string takePendingTsa() noexcept;

} // namespace peltoapi::detail
