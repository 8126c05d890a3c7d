/*
 * Reports the library version, and protects or unprotects a text for the user or the machine. Both
 * protection commands take the same arguments through parseProtectArgs, which may read the text
 * from standard input, and get their DataProtector from protector(). The result goes to standard
 * output and every message about it to standard error, so the output can be piped.
 */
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

// [--machine] [--element PATH] (TEXT | -)
struct ProtectArgs {
    bool machine = false;
    std::string element;
    std::string text;
};

// The first line of standard input, without its line end; the buffers it
// grows through are wiped.
bool readSecretLine(std::string& text)
{
    std::basic_string<char, std::char_traits<char>, zv::platform::WipingAllocator<char>> line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // Copied in one step at its final length, so text does not grow through buffers of its own.
    text.assign(line.data(), line.size());
    // A short line lies inside the string object and never reaches the allocator, so its bytes are
    // cleared here.
    zv::platform::wipe(line.data(), line.capacity());
    // Only a read error counts as failure; empty input gives an empty text and true.
    return !std::ferror(stdin);
}

// Options come first, in any order, and the last --element wins. The first word that is no option
// ends the loop.
bool parseProtectArgs(const Args& args, ProtectArgs& parsed)
{
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "--machine") {
            parsed.machine = true;
        } else if (args[i] == "--element" && i + 1 < args.size() && !args[i + 1].empty()) {
            parsed.element = args[++i];
        } else {
            break;
        }
    }
    // Exactly one word must remain: "--element a/b -" has three words and stops at i = 2, which
    // fits. An empty list fails here too, so args[i] below is in range.
    if (i + 1 != args.size()) {
        return false;
    }
    if (args[i] == "-") {
        // Reserved so that a secret stays off the command line, where every
        // user of the machine may read it.
        return readSecretLine(parsed.text);
    }
    parsed.text = args[i];
    return true;
}

zv::platform::DataProtector protector(bool machine)
{
    return machine ? zv::platform::DataProtector::forMachine() : zv::platform::DataProtector::forUser();
}

} // namespace

int cmdProtect(const Args& args)
{
    ProtectArgs parsed;
    if (!parseProtectArgs(args, parsed)) {
        // A read error may leave part of the secret in the text, so it is wiped here as well.
        zv::platform::wipe(parsed.text);
        std::fprintf(stderr, "usage: zvtool protect [--machine] [--element PATH] TEXT|-\n");
        return kUsage;
    }
    std::string error;
    auto result = protector(parsed.machine).protect(parsed.text, parsed.element, &error);
    // Before the result is checked, so that both ways out leave the plain text wiped.
    zv::platform::wipe(parsed.text);
    if (!result) {
        std::fprintf(stderr, "zvtool protect: %s\n", error.c_str());
        return kFailed;
    }
    std::printf("%s\n", result->c_str());
    return kOk;
}

int cmdUnprotect(const Args& args)
{
    ProtectArgs parsed;
    if (!parseProtectArgs(args, parsed)) {
        std::fprintf(stderr, "usage: zvtool unprotect [--machine] [--element PATH] TEXT|-\n");
        return kUsage;
    }
    std::string error;
    bool unbound = false;
    auto result = protector(parsed.machine).unprotect(parsed.text, parsed.element, &error, &unbound);
    if (!result) {
        std::fprintf(stderr, "zvtool unprotect: %s\n", error.c_str());
        return kFailed;
    }
    // Only a note, and only when the caller named an element: the value is still printed and the
    // command succeeds.
    if (unbound && !parsed.element.empty()) {
        std::fprintf(stderr, "zvtool unprotect: the value is of the older form, bound to no element\n");
    }
    std::printf("%s\n", result->c_str());
    zv::platform::wipe(*result);
    return kOk;
}

} // namespace zvtool
