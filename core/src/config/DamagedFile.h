#pragma once
// The copy of a settings file that cannot be parsed, made before anything
// is written in its place: a hand-edited file is never lost to defaults or
// to a rebuilt list.

#include <cstddef>
#include <string>

namespace Zorvalis::Configuration {

// Copies the regular file `file` (at most `maxSize` bytes) to `file` plus
// ".damaged-" and the local time as YYYYMMDDhhmmss, mode 0600, byte for
// byte; a copy of the same second is never replaced (a "-N" is appended
// instead). True with the copy's path in `copy`; false with the reason in
// `error` when the file cannot be read or the copy cannot be written. The
// bytes read are wiped afterwards: the file may hold secrets.
bool KeepDamagedFile(const std::string& file, std::size_t maxSize, std::string& copy, std::string& error);

} // namespace Zorvalis::Configuration
