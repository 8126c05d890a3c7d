/*
 * Finds the user's home and XDG folders from the environment, with the password database as the
 * second source for the home. An empty path means "not found" throughout, and callers must check
 * for it.
 */
#include "UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zorvalis::util {

namespace {

std::filesystem::path absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    // Unset, empty and relative values all give an empty path, so each of them leads to the
    // fallback.
    return value != nullptr && value[0] == '/' ? std::filesystem::path(value) : std::filesystem::path{};
}

std::filesystem::path underHome(const char* relative)
{
    // An empty home must not be joined: the result would be the relative path ".cache", for
    // example.
    const std::filesystem::path home = userHome();
    return home.empty() ? std::filesystem::path{} : home / relative;
}

} // namespace

std::filesystem::path userHome()
{
    if (std::filesystem::path home = absoluteEnv("HOME"); !home.empty()) {
        return home;
    }
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        // pw_dir points into the local buffer; the returned path holds its own copy.
        return found->pw_dir;
    }
    return {};
}

std::filesystem::path xdgStateHome()
{
    std::filesystem::path state = absoluteEnv("XDG_STATE_HOME");
    return state.empty() ? underHome(".local/state") : state;
}

std::filesystem::path xdgCacheHome()
{
    std::filesystem::path cache = absoluteEnv("XDG_CACHE_HOME");
    return cache.empty() ? underHome(".cache") : cache;
}

std::filesystem::path xdgRuntimeDir()
{
    return absoluteEnv("XDG_RUNTIME_DIR");
}

} // namespace zorvalis::util
