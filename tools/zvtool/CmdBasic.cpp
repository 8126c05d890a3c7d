#include "Commands.h"

#include <peltoapiext/SignatureProvider.h>
#include <zvplatform/protection.h>

#include <cstdio>
#include <string>

namespace zvtool {

int cmdVersion(const Args& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: zvtool version\n");
        return kUsage;
    }
    // Reaching this point means the main signing library is bound.
    std::printf("signing library: %s\n", peltoapi::core::CSignatureProvider::getVersion().c_str());
    std::printf("card readers: %s\n", peltoapi::core::CSignatureProvider::SSLSupport()
                                          ? "supported"
                                          : "not supported (reader-side library not loaded)");
    return kOk;
}

namespace {

// [--machine] TEXT
bool parseProtectArgs(const Args& args, bool& machine, std::string& text)
{
    machine = false;
    if (args.size() == 2 && args[0] == "--machine") {
        machine = true;
        text = args[1];
        return true;
    }
    if (args.size() == 1) {
        text = args[0];
        return true;
    }
    return false;
}

zv::platform::DataProtector protector(bool machine)
{
    return machine ? zv::platform::DataProtector::forMachine() : zv::platform::DataProtector::forUser();
}

} // namespace

int cmdProtect(const Args& args)
{
    bool machine = false;
    std::string text;
    if (!parseProtectArgs(args, machine, text)) {
        std::fprintf(stderr, "usage: zvtool protect [--machine] TEXT\n");
        return kUsage;
    }
    std::string error;
    auto result = protector(machine).protect(text, &error);
    zv::platform::wipe(text);
    if (!result) {
        std::fprintf(stderr, "zvtool protect: %s\n", error.c_str());
        return kFailed;
    }
    std::printf("%s\n", result->c_str());
    return kOk;
}

int cmdUnprotect(const Args& args)
{
    bool machine = false;
    std::string text;
    if (!parseProtectArgs(args, machine, text)) {
        std::fprintf(stderr, "usage: zvtool unprotect [--machine] TEXT\n");
        return kUsage;
    }
    std::string error;
    auto result = protector(machine).unprotect(text, &error);
    if (!result) {
        std::fprintf(stderr, "zvtool unprotect: %s\n", error.c_str());
        return kFailed;
    }
    std::printf("%s\n", result->c_str());
    zv::platform::wipe(*result);
    return kOk;
}

} // namespace zvtool
