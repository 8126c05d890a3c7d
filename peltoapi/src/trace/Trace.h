#pragma once
// The library's own trace: one file with a level, both from peltoapi.conf
// ([Trace] File, Level). Level 0 (the default) writes nothing. Standard
// error stays quiet unless asked ([Trace] Stderr, $PELTOAPI_STDERR). Secrets
// (PINs, passwords, keys) never reach it, at any level.

#include <filesystem>
#include <string_view>

namespace peltoapi::detail {

enum TraceLevel : int {
    kTraceError = 1,   // a call failed for a reason worth a look
    kTraceWarning = 2, // something was tolerated
    kTraceInfo = 4,    // each entry point's result
    kTraceDebug = 7,   // what a call found on its way
    kTraceAll = 9,
};

// Points the trace at `file` with `level`; an empty file or level 0 turns
// it off. Cheap when nothing changes, so every call may do it.
void configureTrace(const std::filesystem::path& file, int level) noexcept;

// The reader side's InitLogging: points the trace at `file` with `level`
// until it is called again, whatever peltoapi.conf says meanwhile; an empty
// file hands the trace back to peltoapi.conf. False when the file cannot be
// opened for appending (the trace is off then).
bool overrideTrace(const std::filesystem::path& file, int level) noexcept;

bool traceEnabled(int level) noexcept;

// Whether a failed call's diagnostic goes to standard error as well:
// $PELTOAPI_STDERR when set (true/false), else the last [Trace] Stderr
// that configureStderr was given; off until then.
void configureStderr(bool on) noexcept;
bool stderrWanted() noexcept;

// One line: time, process and thread, level, the entry point and `message`.
void trace(int level, std::string_view entry, std::string_view message) noexcept;

// "<subject>: <code>" at kTraceInfo; for the end of an entry point, where
// nothing may throw any more.
void traceResult(std::string_view entry, std::string_view subject, int code) noexcept;

} // namespace peltoapi::detail
