#pragma once
// File facts for the digests and the verification report.

#include <cstdint>
#include <ctime>
#include <string>

namespace peltoapi::core {

// What GetStatus tells about a file or folder.
struct CFileStatus {
    // Attribute bits.
    static constexpr std::uint8_t readOnly = 0x01;  // nobody may write it
    static constexpr std::uint8_t hidden = 0x02;    // its name begins with "."
    static constexpr std::uint8_t directory = 0x10;

    // Creation time (the modification time where the file system keeps none),
    // modification and last access time.
    std::time_t m_ctime = 0;
    std::time_t m_mtime = 0;
    std::time_t m_atime = 0;
    std::uint64_t m_size = 0;
    std::uint8_t m_attribute = 0;
    // The absolute path, normalised.
    std::string m_szFullName;
};

class CTools {
public:
    // Fills `status` for `path` (a file or folder; links are followed).
    // 1 on success; 0 for a null path, a path of the system's path limit or
    // longer, or a path that does not exist.
    static int GetStatus(const char* path, CFileStatus& status);
};

} // namespace peltoapi::core
