#pragma once
// XDG folders of the user that the platform layer does not name. Only
// absolute values of the variables count; empty when no home can be told,
// never a path relative to the current folder.

#include <filesystem>

namespace zorvalis::util {

// $HOME, else the home of the password database entry.
std::filesystem::path userHome();
// $XDG_STATE_HOME, else home + ".local/state".
std::filesystem::path xdgStateHome();
// $XDG_CACHE_HOME, else home + ".cache".
std::filesystem::path xdgCacheHome();
// $XDG_RUNTIME_DIR, or empty.
std::filesystem::path xdgRuntimeDir();

} // namespace zorvalis::util
