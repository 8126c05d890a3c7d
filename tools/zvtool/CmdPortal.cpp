// zvtool portal: the portal client library as an outside program uses it,
// through its exported engines and factory only.

#include "Commands.h"
#include "Support.h"

#include <peltotsa/CKelmoraTSA_V2.h>
#include <peltotsa/CTimestampFactory.h>
#include <peltotsa/ITimestampBaseEngine.h>
#include <peltotsa/soap/URL.h>
#include <zvplatform/files.h>
#include <zvplatform/protection.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zvtool {

namespace {

constexpr const char* kUsageText =
    "usage: zvtool portal check|credits|test --gen 1|2 [--url URL | --host HOST] --user U --account A\n"
    "       zvtool portal timestamp --gen 1|2 [--url URL | --host HOST] --user U --account A --out FILE "
    "DIGEST_HEX\n"
    "The password is read from the first line of standard input (test: none is read).\n";

int usage()
{
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// PROTOCOL "://" HOST [":" PORT] ["/" PATH]; nullopt for anything else.
std::optional<peltotsa::soap::URL> splitUrl(const std::string& text)
{
    const auto scheme = text.find("://");
    if (scheme == std::string::npos || scheme == 0) return std::nullopt;
    const std::string protocol = text.substr(0, scheme);
    const std::string rest = text.substr(scheme + 3);
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
    std::string host = authority;
    int port = 0;
    const auto colon = authority.rfind(':');
    // A colon that still has a "]" after it belongs to a bracketed IPv6 address, not to a port:
    // "[::1]" stays whole as the host, while "[::1]:443" is split into "[::1]" and 443.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        // An explicit port must lie in 1 to 65535, so a port of 0 in the result means only that
        // none was given.
        if (!parseInt(authority.substr(colon + 1), port) || port < 1 || port > 65535) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    return peltotsa::soap::URL(protocol, host, port, path);
}

// Two digits make one byte, the high half first, in either letter case: "4aF0" gives the bytes 74
// and 240. Empty text, an odd length or a character that is no hex digit gives nullopt, never a
// partial result.
std::optional<std::vector<unsigned char>> fromHex(const std::string& text)
{
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// The answer and the error text come from the portal: printed escaped.
void print(const std::string& result, const std::string& error)
{
    std::printf("result: %s\nerror: %s\n", outsideText(result).c_str(), outsideText(error).c_str());
}

} // namespace

// The arguments are checked in full, the digest and the URL included, before the password is read,
// so a usage error consumes nothing from standard input. After that the operations share one
// engine and differ in the call they make on it.
int cmdPortal(const Args& args)
{
    if (args.empty()) return usage();
    const std::string operation = args[0];
    if (operation != "check" && operation != "credits" && operation != "timestamp" && operation != "test") {
        return usage();
    }
    std::map<std::string, std::string> named;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option takes the next word whatever it looks like, so "--user --gen" makes "--gen"
        // the user. A repeated option, or one without a value, fails this test and ends in the
        // usage branch, because it still begins with "--".
        if ((a == "--gen" || a == "--url" || a == "--host" || a == "--user" || a == "--account" || a == "--out") &&
            i + 1 < args.size() && named.count(a.substr(2)) == 0) {
            named[a.substr(2)] = args[++i];
        } else if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
        } else {
            return usage();
        }
    }
    const bool stamp = operation == "timestamp";
    if (named.count("gen") == 0 || (named["gen"] != "1" && named["gen"] != "2")) return usage();
    if (named.count("url") != 0 && named.count("host") != 0) return usage();
    if (operation != "test" && (named.count("user") == 0 || named.count("account") == 0)) return usage();
    // Both the output file and the single digest belong to timestamp alone: that operation is
    // refused without them, and the others are refused with either of them.
    if (stamp != (named.count("out") != 0) || positional.size() != (stamp ? 1u : 0u)) return usage();
    const int generation = named["gen"] == "1" ? 1 : 2;
    // The test call below needs the second-generation class, which the common engine interface is
    // cast to, so generation 1 is turned away before an engine is made.
    if (operation == "test" && generation != 2) {
        std::fputs("zvtool portal: the first generation has no test operation\n", stderr);
        return kUsage;
    }
    std::vector<unsigned char> digest;
    if (stamp) {
        auto bytes = fromHex(positional[0]);
        if (!bytes) {
            std::fputs("zvtool portal: DIGEST_HEX must be an even number of hex digits\n", stderr);
            return kUsage;
        }
        digest = std::move(*bytes);
    }

    std::unique_ptr<peltotsa::ITimestampBaseEngine> engine;
    if (named.count("url") != 0) {
        auto url = splitUrl(named["url"]);
        if (!url) {
            std::fputs("zvtool portal: --url must read PROTOCOL://HOST[:PORT][/PATH]\n", stderr);
            return kUsage;
        }
        engine.reset(peltotsa::CTimestampFactory::GetEngine(generation, &*url));
    } else if (named.count("host") != 0) {
        engine.reset(peltotsa::CTimestampFactory::GetEngine(generation, named["host"]));
    } else {
        // With neither --url nor --host the factory gets a null URL; the cast names the pointer
        // overload rather than the one taking a host string.
        engine.reset(peltotsa::CTimestampFactory::GetEngine(generation, static_cast<peltotsa::soap::URL*>(nullptr)));
    }

    if (operation == "test") {
        std::string error;
        // A cast to a reference throws std::bad_cast instead of giving null if the engine is of
        // another class. This operation returns before the password is read, which is why it needs
        // neither --user nor --account.
        const std::string answer = dynamic_cast<peltotsa::CKelmoraTSA_V2&>(*engine).getTest(error);
        print(answer, error);
        return error.empty() ? kOk : kFailed;
    }

    // The destructor wipes the text on each way out of the function from here on, so the returns
    // below need no wipe of their own.
    struct Password {
        std::string text;
        ~Password() { zv::platform::wipe(text); }
    } password;
    // No line at all is a missing input, not an empty password.
    if (!std::getline(std::cin, password.text) && password.text.empty()) {
        std::fputs("zvtool portal: no password line on standard input\n", stderr);
        return kFailed;
    }
    // Input with CRLF line ends leaves a carriage return after getline, which would otherwise be
    // sent as part of the password; just one is removed.
    if (!password.text.empty() && password.text.back() == '\r') password.text.pop_back();

    // Both options are known to be present here, as only test may omit them. References into a
    // std::map stay valid when other keys are inserted, so the later look-ups in named do not
    // disturb them.
    const std::string& user = named["user"];
    const std::string& account = named["account"];
    std::string error;
    if (operation == "check") {
        const bool accepted = engine->checkAccount(user, password.text, account, error);
        print(accepted ? "true" : "false", error);
        // An accepted account with an error text still fails the command, although "true" is
        // printed as the result.
        return accepted && error.empty() ? kOk : kFailed;
    }
    if (operation == "credits") {
        const int credits = engine->getCredits(user, password.text, account, error);
        print(std::to_string(credits), error);
        // A balance of 0 is a valid answer and succeeds; a negative number counts as a failure
        // even when the error text is empty.
        return credits >= 0 && error.empty() ? kOk : kFailed;
    }
    int length = 0;
    // The engine hands over the array it returns, and the unique_ptr releases it with delete[].
    // Its size comes back through length, which is read only after the call.
    std::unique_ptr<unsigned char[]> token(engine->getTimestamp(user, password.text, account, error, digest.data(),
                                                                static_cast<int>(digest.size()), length));
    if (!token || length <= 0 || !error.empty()) {
        print("null", error);
        return kFailed;
    }
    std::string problem;
    // This is a view into the token, not a copy, so token must outlive the write. The explicit
    // length keeps zero bytes inside the binary data from ending it early.
    const std::string_view bytes(reinterpret_cast<const char*>(token.get()), static_cast<std::size_t>(length));
    if (!zv::platform::atomicWriteFile(named["out"], bytes, 0644, &problem)) {
        print("null", problem);
        return kFailed;
    }
    print(std::to_string(length) + " bytes written to " + named["out"], error);
    return kOk;
}

} // namespace zvtool
