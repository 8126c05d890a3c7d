#include "Commands.h"

#include <zvplatform/dynlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zvtool {

int runInModule(const char* name, const Args& args)
{
    static const char* const kWhat = "zvtool's command module";
    // Loaded once and never unloaded: what its commands leave behind (the
    // libraries' static objects, threads of the station) lives until the
    // process ends.
    static zv::platform::DynamicLibrary& module = *new zv::platform::DynamicLibrary();
    static ModuleCommand run = nullptr;
    static std::string error;
    if (run == nullptr && error.empty()) {
        const std::filesystem::path folder = zv::platform::executableDirectory();
        if (folder.empty()) {
            error = "the folder of zvtool cannot be told";
        } else {
            error = zv::platform::openLibrary(module, kWhat, folder.parent_path() / "lib" / kModuleFile);
        }
        if (error.empty()) zv::platform::bindFunction(module, kWhat, kModuleEntry, run, error);
    }
    if (run == nullptr) {
        std::fprintf(stderr, "zvtool %s: %s\n", name, error.c_str());
        return kFailed;
    }
    return run(name, args);
}

} // namespace zvtool
