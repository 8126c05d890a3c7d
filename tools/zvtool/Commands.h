#pragma once
// zvtool's subcommands. Each gets the arguments after its name and returns
// the exit code; errors go to stderr.

#include <string>
#include <vector>

namespace zvtool {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;
    // Null: the command runs in the command module (runInModule).
    int (*run)(const Args& args);
};

// The commands that need the station's core or the De-Mail reader live in
// the module kModuleFile in the "lib" folder beside zvtool's "bin"
// (CommandsModule.cpp), loaded when one of them runs: the other commands
// start without those libraries.
using ModuleCommand = int (*)(const char* name, const Args& args);
inline constexpr const char* kModuleFile = "libZvToolCommands.so";
inline constexpr const char* kModuleEntry = "zvtoolModuleCommand";
// Runs the command `name` of the module; kFailed with the reason on stderr
// when the module cannot be loaded.
int runInModule(const char* name, const Args& args);

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int cmdVersion(const Args& args);
int cmdProtect(const Args& args);
int cmdUnprotect(const Args& args);
// CmdHash.cpp
int cmdHash(const Args& args);
int cmdErrcode(const Args& args);
int cmdCerts(const Args& args);
int cmdReaders(const Args& args);
int cmdCertXml(const Args& args);
int cmdSession(const Args& args);
int cmdSign(const Args& args);
int cmdTimestampPdf(const Args& args);
int cmdImage2Pdf(const Args& args);
int cmdAttach(const Args& args);
// CmdConfig.cpp
int cmdConfig(const Args& args);
int cmdContext(const Args& args);
// CmdVerify.cpp
int cmdVerify(const Args& args);
// CmdProfiles.cpp
int cmdProfiles(const Args& args);
// CmdReaders.cpp
int cmdReadersFile(const Args& args);
// CmdAppearance.cpp
int cmdAppearance(const Args& args);
// CmdMsg.cpp
int cmdMsg(const Args& args);
int cmdCmdline(const Args& args);
// CmdDemail.cpp
int cmdDemail(const Args& args);
// CmdPortal.cpp
int cmdPortal(const Args& args);
// CmdTiff.cpp
int cmdTiffExtract(const Args& args);
// CmdStation.cpp (with the tests only)
int cmdStation(const Args& args);

} // namespace zvtool
