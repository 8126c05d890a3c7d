/*
 * Creates a document's sub-folders one level at a time, outermost first, and reports each outcome
 * as an event. Folders made before a failure stay on disk; `made` tells the caller which they are.
 */
#include "engines/DirectoryPath.h"

#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <sys/stat.h>

namespace zv::engines {

bool BuildDirectoryPath(ZorvalisCore* core, const std::string& base, const std::string& subPath,
                        std::vector<std::string>* made)
{
    const auto raise = [core](int severity, const std::string& folder, unsigned id) {
        if (core != nullptr)
            core->LogEvent(severity, kModuleApplication, folder, CMsg(id));
    };
    // With base "/out" and "/a/b/" this visits "/out", "/out/a" and "/out/a/b"; text after the
    // last slash is not created.
    for (std::size_t at = subPath.find('/'); at != std::string::npos; at = subPath.find('/', at + 1)) {
        const std::string folder = base + subPath.substr(0, at);
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        if (::mkdir(folder.c_str(), 0777) != 0) {
            raise(kSeverityError, folder, 10113);
            return false;
        }
        if (made != nullptr)
            made->push_back(folder);
        raise(kSeveritySuccess, folder, 10114);
    }
    return true;
}

} // namespace zv::engines
