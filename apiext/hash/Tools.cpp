/*
 * Fills a CFileStatus for one path: the normalised absolute name first, then attributes, size and
 * times from a single statx call. Returns 1 on success, else 0; when statx fails, the new name
 * stays set and the other fields keep their old values.
 */
#include "peltoapiext/Tools.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace peltoapi::core {

int CTools::GetStatus(const char* path, CFileStatus& status)
{
    if (path == nullptr) return 0;
    // PATH_MAX counts the terminating NUL: a longer path cannot be opened.
    if (std::strlen(path) >= PATH_MAX) return 0;

    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec || *path == '\0') {
        status.m_szFullName.clear();
        return 0;
    }
    const std::filesystem::path normal = full.lexically_normal();
    status.m_szFullName = normal.string();

    struct statx sx {};
    // Flags 0 follow a symbolic link: mode, size and times are the target's.
    if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return 0;

    std::uint8_t attribute = 0;
    // Mode bits alone decide: 0444 gives readOnly, 0644 does not, whoever asks.
    if ((sx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attribute |= CFileStatus::readOnly;
    if (normal.filename().string().starts_with('.')) attribute |= CFileStatus::hidden;
    if (S_ISDIR(sx.stx_mode)) attribute |= CFileStatus::directory;
    status.m_attribute = attribute;
    status.m_size = sx.stx_size;

    status.m_mtime = static_cast<std::time_t>(sx.stx_mtime.tv_sec);
    status.m_atime = static_cast<std::time_t>(sx.stx_atime.tv_sec);
    // Not every filesystem records a birth time; 0 makes the next line use the modification time.
    status.m_ctime = (sx.stx_mask & STATX_BTIME) != 0 ? static_cast<std::time_t>(sx.stx_btime.tv_sec) : 0;
    if (status.m_ctime == 0) status.m_ctime = status.m_mtime;
    if (status.m_atime == 0) status.m_atime = status.m_mtime;
    return 1;
}

} // namespace peltoapi::core
