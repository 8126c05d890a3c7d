#include "config/DamagedFile.h"

#include <zvplatform/files.h>
#include <zvplatform/protection.h>

#include <cerrno>
#include <ctime>

namespace Zorvalis::Configuration {

namespace {

// Copies of one second beyond this many say that something loops; no
// further one is made.
constexpr int kMaxCopiesPerSecond = 100;

} // namespace

bool KeepDamagedFile(const std::string& file, std::size_t maxSize, std::string& copy, std::string& error)
{
    copy.clear();
    error.clear();
    std::string content;
    if (!zv::platform::readFile(file, maxSize, content, &error)) {
        return false;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = {};
    if (localtime_r(&now, &local) == nullptr || std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local) == 0) {
        stamp[0] = '\0';
    }
    const std::string base = file + ".damaged-" + stamp;
    bool written = false;
    error = "too many copies in one second";
    for (int n = 0; n < kMaxCopiesPerSecond && !written; ++n) {
        const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
        zv::platform::AtomicWriter writer;
        // Put in place only under a new name: an earlier copy, or one that
        // another start makes at the same moment, is never replaced.
        if (!writer.open(name, zv::platform::FileMode::exact(0600)) || !writer.append(content)) {
            error = writer.error();
            break;
        }
        if (writer.commitNew()) {
            written = true;
            copy = name;
        } else if (errno != EEXIST) {
            error = writer.error();
            break;
        }
    }
    zv::platform::wipe(content);
    if (written) {
        error.clear();
    }
    return written;
}

} // namespace Zorvalis::Configuration
