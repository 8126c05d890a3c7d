/*
 * Works out the directories for settings, data, state, cache and the application's shared files
 * from the environment, the user's passwd entry and the place of a loaded module. An empty path
 * means "not known" and passes through under(), so a directory built on an unknown one is empty
 * too. No directory is created here.
 */
#include "zvplatform/layout.h"

#include "zvplatform/dynlib.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zv::platform {

namespace {

// Only absolute values count: a relative one would depend on the current
// folder (the XDG rules say to ignore it).
std::filesystem::path absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

// Appends to `base` only when there is one: a relative result would put
// settings into whatever the current folder is.
std::filesystem::path under(const std::filesystem::path& base, const std::filesystem::path& relative)
{
    return base.empty() ? std::filesystem::path{} : base / relative;
}

} // namespace

std::filesystem::path homeDirectory()
{
    std::filesystem::path home = absoluteEnv("HOME");
    if (!home.empty()) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf() gives -1 when it has no limit to report; the buffer is then 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() also returns 0 for a user without an entry and leaves `found` null, hence both
    // tests. pw_dir points into `buffer`; the returned path is a copy.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

std::filesystem::path xdgConfigHome()
{
    std::filesystem::path config = absoluteEnv("XDG_CONFIG_HOME");
    return config.empty() ? under(homeDirectory(), ".config") : config;
}

std::filesystem::path xdgDataHome()
{
    std::filesystem::path data = absoluteEnv("XDG_DATA_HOME");
    return data.empty() ? under(homeDirectory(), ".local/share") : data;
}

std::filesystem::path xdgStateHome()
{
    std::filesystem::path state = absoluteEnv("XDG_STATE_HOME");
    return state.empty() ? under(homeDirectory(), ".local/state") : state;
}

std::filesystem::path xdgCacheHome()
{
    std::filesystem::path cache = absoluteEnv("XDG_CACHE_HOME");
    return cache.empty() ? under(homeDirectory(), ".cache") : cache;
}

// Unlike the others, has no fallback below the home directory.
std::filesystem::path xdgRuntimeDir()
{
    return absoluteEnv("XDG_RUNTIME_DIR");
}

std::filesystem::path makerConfigDir()
{
    return under(xdgConfigHome(), "halvorn");
}

std::filesystem::path settingsHome()
{
    return under(makerConfigDir(), "zorvalis");
}

std::filesystem::path dataHome()
{
    return under(xdgDataHome(), "halvorn/zorvalis");
}

std::filesystem::path applicationHome(const void* address)
{
    // The override is returned as it stands, without the directory test below; an empty one counts
    // as unset.
    if (const char* overridden = std::getenv("ZV_APP_HOME"); overridden != nullptr && overridden[0] != '\0') {
        return overridden;
    }
    const std::filesystem::path module = moduleDirectory(address);
    if (module.empty()) {
        return {};
    }
    // A module directory of /opt/app/lib leads to a folder in /opt/app/share.
    std::filesystem::path home = module.parent_path() / "share" / "zorvalis";
    std::error_code ec;
    // With the error code, a failed lookup gives false instead of throwing, and so an empty path.
    return std::filesystem::is_directory(home, ec) ? home : std::filesystem::path{};
}

} // namespace zv::platform
