#pragma once
// Core dumps of the station programs. A core file holds the memory of the
// process as it was: PINs, passwords and keys that were in use. The
// station programs turn dumps off as their first act, and keep them only
// when $ZV_KEEP_CORE_DUMPS is set (to anything but "" or "0") for
// debugging.

#include <string>

namespace zv::platform {

// Sets the core file size limit (soft and hard) to 0 and makes the process
// not dumpable (no core file, no ptrace attach by other processes of the
// same user, /proc/PID owned by root), unless $ZV_KEEP_CORE_DUMPS asks to
// keep them. False (and `error`) when either step fails; the other step is
// still taken.
bool disableCoreDumps(std::string* error = nullptr);

// True when $ZV_KEEP_CORE_DUMPS asks to keep core dumps.
bool coreDumpsKept();

} // namespace zv::platform
