/*
 * Settles moves left unfinished by an earlier run, passing each target folder together with the
 * full list of source folders to the platform layer and gathering the results into one answer.
 */
#include "engines/HandOffs.h"

#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include "zvplatform/handoff.h"

#include <filesystem>

namespace zv::engines {

bool FinishHandOffs(ZorvalisCore* core, const std::vector<std::string>& targets,
                    const std::vector<std::string>& sources)
{
    std::vector<std::filesystem::path> from;
    for (const std::string& source : sources) {
        std::error_code ec;
        // Made absolute and freed of "." and ".." by text alone; symbolic links are not resolved.
        if (!source.empty())
            from.push_back(std::filesystem::absolute(source, ec).lexically_normal());
    }
    bool good = true;
    for (const std::string& target : targets) {
        if (target.empty())
            continue;
        std::string why;
        if (!zv::platform::finishHandOffs(target, from, &why)) {
            // The loop goes on, so one bad folder does not keep the others from being settled.
            good = false;
            if (core != nullptr)
                core->LogEvent(kSeverityError, kModulePostprocessing, target, CMsg(10134));
        }
    }
    return good;
}

} // namespace zv::engines
