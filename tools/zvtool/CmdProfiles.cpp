#include "Commands.h"
#include "Support.h"

#include <zorvalis/config/reader/CProfilesParser.h>

#include <cstdio>
#include <string>

namespace zvtool {

int cmdProfiles(const Args& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zvtool profiles FILE\n");
        return kUsage;
    }
    const Zorvalis::Configuration::CProfilesParser parser(args[0]);
    // After a failure the sections read before it are printed as well, so
    // that what a broken file yields can be seen.
    for (const auto& section : *parser.GetProfiles()) {
        std::printf("section: %s\n", oneLine(section->GetName()).c_str());
        for (const auto& profile : *section->GetConfigs()) {
            std::printf("  profile: %s\n", oneLine(profile->GetName()).c_str());
            std::printf("    description: %s\n", oneLine(profile->GetDescription()).c_str());
            std::printf("    location: %s\n", oneLine(profile->GetLocation()).c_str());
            std::printf("    homepath: %s\n", oneLine(profile->GetHomePath()).c_str());
        }
    }
    const bool success = parser.WasSuccesful();
    std::printf("parse: %s\n", success ? "succeeded" : "failed");
    return success ? kOk : kFailed;
}

} // namespace zvtool
