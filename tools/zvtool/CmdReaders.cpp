// The card-reader list as the core builds it: on the signature provider and
// the list file.

#include "Commands.h"
#include "Support.h"

#include <peltoapiext/SignatureProvider.h>
#include <zorvalis/config/ReaderConfig.h>

#include <cstdio>
#include <string>

namespace zvtool {

int cmdReadersFile(const Args& args)
{
    bool refresh = false;
    std::string file;
    // Names are counted rather than just kept, so that a second one is refused instead of silently
    // replacing the first.
    int files = 0;
    for (const auto& arg : args) {
        if (arg == "--refresh") {
            refresh = true;
        } else {
            file = arg;
            ++files;
        }
    }
    if (files != 1) {
        std::fprintf(stderr, "usage: zvtool readers-file FILE [--refresh]\n");
        return kUsage;
    }
    // The provider is declared before the configuration that receives its address, so it is
    // destroyed after it.
    peltoapi::core::CSignatureProvider provider;
    Zorvalis::Configuration::ReaderConfig config(&provider, file);
    bool stored = true;
    // Storing follows the refresh so that the refreshed list is what gets written; without
    // --refresh neither call is made.
    if (refresh) {
        config.refresh();
        stored = config.storeCfgFile();
    }
    std::printf("# id\talias\tname\n");
    for (const auto& entry : *config.getReaderList()) {
        std::printf("%d\t%s\t%s\n", entry->getId(), oneLine(entry->getAlias()).c_str(),
                    oneLine(entry->getName()).c_str());
    }
    // A failed store is reported only after the list was printed, so the output is complete even
    // when the exit code is kFailed.
    if (!stored) {
        std::fprintf(stderr, "zvtool readers-file: the list could not be written to %s\n", file.c_str());
        return kFailed;
    }
    return kOk;
}

} // namespace zvtool
