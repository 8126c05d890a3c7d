// The commands that need the station's core or the De-Mail reader, in the
// module libZvToolCommands.so beside the libraries: zvtool loads it when
// one of them runs (ModuleLauncher.cpp), so that the others start without
// those libraries.

#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Entry {
    const char* name;
    int (*run)(const zvtool::Args& args);
};

constexpr Entry kEntries[] = {
    {"sign", zvtool::cmdSign},
    {"timestamp-pdf", zvtool::cmdTimestampPdf},
    {"image2pdf", zvtool::cmdImage2Pdf},
    {"config", zvtool::cmdConfig},
    {"context", zvtool::cmdContext},
    {"profiles", zvtool::cmdProfiles},
    {"readers-file", zvtool::cmdReadersFile},
    {"appearance", zvtool::cmdAppearance},
    {"msg", zvtool::cmdMsg},
    {"cmdline", zvtool::cmdCmdline},
    {"demail", zvtool::cmdDemail},
#ifdef ZV_WITH_STATION
    {"station", zvtool::cmdStation},
#endif
};

} // namespace

extern "C" __attribute__((visibility("default"))) int zvtoolModuleCommand(const char* name, const zvtool::Args& args)
{
    for (const Entry& entry : kEntries) {
        if (std::strcmp(entry.name, name) == 0) return entry.run(args);
    }
    std::fprintf(stderr, "zvtool: the command module has no command '%s'\n", name);
    return zvtool::kFailed;
}
