// What the station reads from a signature-appearance file.

#include "Commands.h"
#include "Support.h"

#include <zorvalis/config/entities/LogoConfiguration.h>

#include <cstdio>
#include <string>

namespace zvtool {

// Prints what the appearance object holds even after a failed load, so the lines below "load:
// failed" show the state loadConfig left behind.
int cmdAppearance(const Args& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zvtool appearance FILE\n");
        return kUsage;
    }
    Zorvalis::Configuration::CLogoConfiguration appearance;
    const bool loaded = appearance.loadConfig(args[0]);
    std::printf("load: %s\n", loaded ? "succeeded" : "failed");
    std::printf("valid: %s\n", appearance.getValidCfg() ? "yes" : "no");
    std::printf("width: %d\nheight: %d\n", appearance.getWidth(), appearance.getHeight());
    std::printf("background: %s\n", oneLine(appearance.getImage()).c_str());
    for (const auto& field : appearance.getFieldList()) {
        std::printf("field: id=%s content=%s x=%d y=%d width=%d height=%d fontsize=%d\n",
                    oneLine(field->getFieldID()).c_str(), oneLine(field->getContent()).c_str(),
                    field->getXPosition(), field->getYPosition(), field->getWidth(), field->getHeight(),
                    field->getTextSize());
    }
    // The exit code follows loadConfig alone: a file that loads but reports "valid: no" still ends
    // with kOk, so a script that cares about validity has to read that line.
    return loaded ? kOk : kFailed;
}

} // namespace zvtool
