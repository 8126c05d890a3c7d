/*
 * Lets a certificate command work on the store or on a card reader, and explains a lookup that
 * found nothing. takeReader takes the reader's index from the arguments and useSource puts the
 * provider in the matching mode, with -1 standing for the store throughout. notFoundText builds
 * the final message and asks cardSourceCause, which tests settings, module name, reader count and
 * index in that order and reports the first that fails.
 */
#include "Source.h"

#include "Support.h"

#include <peltoapi/settings/Settings.h>
#include <peltoapiext/SignatureProvider.h>
#include <peltoapiext/XMLErrorCodeResolver.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace zvtool {

// Only the front of args is looked at. On false args is unchanged, but *reader may hold a rejected
// value: "--reader -2" leaves -2 there.
bool takeReader(std::vector<std::string>& args, int* reader)
{
    *reader = -1;
    if (args.empty() || args[0] != "--reader") return true;
    if (args.size() < 2 || !parseInt(args[1], *reader) || *reader < 0) return false;
    args.erase(args.begin(), args.begin() + 2);
    return true;
}

bool useSource(peltoapi::core::CSignatureProvider& provider, int reader, const char* command)
{
    if (reader < 0) return true;
    provider.setSSLReaderID(reader);
    provider.setSSLActive(true);
    // The mode is read back because a refused switch shows only here.
    if (!provider.getSSLActive()) {
        std::fprintf(stderr, "zvtool %s: card readers are not available\n", command);
        return false;
    }
    return true;
}

std::string codeMeaning(int code)
{
    std::string text = std::to_string(code);
    const std::filesystem::path file = catalogueFile();
    peltoapi::core::XMLErrorCodeResolver catalogue;
    if (!file.empty() && catalogue.Initialize(file.string())) {
        text += ": " + catalogue.getMessage(code);
    }
    return text;
}

std::string cardSourceCause(int reader)
{
    std::string error;
    const auto settings = peltoapi::settings::loadSettings(&error);
    if (!settings) {
        return "the signing library's settings cannot be read: " + error;
    }
    if (settings->pkcs11Module.empty()) {
        return "no PKCS#11 module is named: set [PKCS11] Module in " + peltoapi::settings::settingsFile().string() +
               " or PELTOAPI_PKCS11_MODULE to the module's absolute path";
    }
    const std::string module = settings->pkcs11Module.string();
    // A negative count is an error code, which codeMeaning turns into text.
    const int count = peltoapi::core::CSignatureProvider::getNumReaders();
    if (count < 0) {
        return "the PKCS#11 module " + module + " fails (" + codeMeaning(count) +
               "); PELTOAPI_STDERR=1 shows the signing library's reason";
    }
    if (count == 0) {
        return "the PKCS#11 module " + module + " has no reader with a card in it";
    }
    // Indexes start at 0: with two readers, 0 and 1 pass and 2 is reported.
    if (reader >= count) {
        return "there is no reader " + std::to_string(reader) + ": the PKCS#11 module " + module + " has " +
               std::to_string(count) + " (zvtool readers lists them)";
    }
    return {};
}

std::string notFoundText(const char* command, const std::string& serial, int reader)
{
    std::string text = std::string("zvtool ") + command + ": no certificate with serial " + serial;
    if (reader >= 0) {
        const std::string cause = cardSourceCause(reader);
        text += cause.empty() ? " on the card in reader " + std::to_string(reader) : " (" + cause + ")";
    }
    return text;
}

std::string readPinLine()
{
    std::string pin;
    std::getline(std::cin, pin);
    // getline drops the line feed but keeps the carriage return of a CRLF line: "1234\r\n" must
    // give "1234".
    if (!pin.empty() && pin.back() == '\r') pin.pop_back();
    return pin;
}

} // namespace zvtool
