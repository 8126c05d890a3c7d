#pragma once
// Where things are: the application home (read-only resources), the XDG
// settings and data folders.

#include <filesystem>

namespace zv::platform {

// Only absolute values of the variables count (a relative one is ignored, as
// the XDG rules say). Empty, and so are the folders below, when no home can be
// told at all: never a path relative to the current folder.
// $HOME, else the home of the password database entry.
std::filesystem::path homeDirectory();
// $XDG_CONFIG_HOME, else $HOME/.config, else the passwd entry's home + .config.
std::filesystem::path xdgConfigHome();
// $XDG_DATA_HOME, else $HOME/.local/share, else the passwd entry's home +
// .local/share.
std::filesystem::path xdgDataHome();
// $XDG_STATE_HOME, else home + .local/state.
std::filesystem::path xdgStateHome();
// $XDG_CACHE_HOME, else home + .cache.
std::filesystem::path xdgCacheHome();
// $XDG_RUNTIME_DIR, or empty (it has no fallback).
std::filesystem::path xdgRuntimeDir();

// $XDG_CONFIG_HOME/halvorn: the maker's settings folder (secret.key,
// peltoapi.conf, registry.ini).
std::filesystem::path makerConfigDir();
// $XDG_CONFIG_HOME/halvorn/zorvalis: the settings home.
std::filesystem::path settingsHome();
// $XDG_DATA_HOME/halvorn/zorvalis: log, in, out, error and backup defaults.
std::filesystem::path dataHome();

// The application home "share/zorvalis" beside the "bin" or "lib" folder that
// holds the module containing `address` (a program or a library of ours);
// $ZV_APP_HOME overrides it. Works in the build tree, which has the install
// layout. Empty when no such folder exists.
std::filesystem::path applicationHome(const void* address);

} // namespace zv::platform
