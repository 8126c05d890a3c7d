// Store certificates through the signing layer, as the station sees them.

#include "Commands.h"

#include "Source.h"
#include "Support.h"

#include <peltoapiext/SignatureProvider.h>

#include <zvplatform/protection.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace zvtool {

namespace {

// Gives local time as text. A null time gives an empty string, so a certificate without an end
// date leaves its column blank and the tab-separated row keeps its eight columns.
std::string localTime(const std::time_t* t)
{
    if (t == nullptr) return "";
    std::tm tm{};
    localtime_r(t, &tm);
    // The format yields 19 characters for a four-digit year, such as 2030.01.31 23:59:59, and the
    // terminator makes 20, so 32 bytes leave room.
    char buffer[32] = {};
    std::strftime(buffer, sizeof buffer, "%Y.%m.%d %H:%M:%S", &tm);
    return buffer;
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

} // namespace

int cmdReaders(const Args& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: zvtool readers\n");
        return kUsage;
    }
    using peltoapi::core::CSignatureProvider;
    const int count = CSignatureProvider::getNumReaders();
    const int slots = CSignatureProvider::getMaxReader();
    std::printf("# slots: %d\n", slots);
    std::printf("# index\tname\tPIN pad\n");
    for (int i = 0; i < count; ++i) {
        std::printf("%d\t%s\t%s\n", i, oneLine(CSignatureProvider::getReaderName(i)).c_str(),
                    yesNo(peltoapi::core::CSmartcardModule::GetReaderPINPADSupport(i)));
    }
    // Having no reader is not an error here: a count of 0 prints the two header lines, gives the
    // cause if there is one, and still returns kOk. Only a negative count makes the command fail.
    if (count <= 0 || slots < 0) {
        // Why there is none, on stderr: the listing stays as it is.
        const std::string cause = cardSourceCause(0);
        if (!cause.empty()) std::fprintf(stderr, "zvtool readers: %s\n", cause.c_str());
    }
    return count < 0 ? kFailed : kOk;
}

int cmdCerts(const Args& arguments)
{
    // Works on a copy because takeReader removes what it recognises; whatever is left over is an
    // unknown argument and leads to the usage text.
    Args args = arguments;
    int reader = -1;
    if (!takeReader(args, &reader) || !args.empty()) {
        std::fprintf(stderr, "usage: zvtool certs [--reader N]\n");
        return kUsage;
    }
    peltoapi::core::CSignatureProvider provider;
    if (!useSource(provider, reader, "certs")) return kFailed;
    std::printf("# index\tserial\tfingerprint\tcommon name\tvalid until\texpired\tsigning permitted\tqualified\n");
    const auto certificates = provider.GetCertificates();
    // A cause is looked up only for a chosen reader. An empty list without --reader is a normal
    // result with just the header line.
    if (certificates.empty() && reader >= 0) {
        const std::string cause = cardSourceCause(reader);
        if (!cause.empty()) std::fprintf(stderr, "zvtool certs: %s\n", cause.c_str());
    }
    for (const auto& cert : certificates) {
        // The number printed depends on the certificate: its slot id when SSL is active, its own
        // id otherwise. Both kinds share the first column.
        const int index = cert->getSSLActive() ? cert->getSSLSlotID() : cert->getID();
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", index, cert->getSerialNumber().c_str(),
                    cert->getFingerprint().c_str(), cert->getUser()->getCommonName().c_str(),
                    localTime(cert->getValidTo()).c_str(), yesNo(cert->isExpired()),
                    yesNo(cert->isSigningPermitted()), yesNo(cert->isQualified()));
    }
    return kOk;
}

int cmdCertXml(const Args& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zvtool cert-xml SERIAL\n");
        return kUsage;
    }
    peltoapi::core::CSignatureProvider provider;
    // No source is selected before this, unlike in certs and session, so the lookup uses the
    // provider as it is constructed.
    auto cert = provider.GetCertificate(args[0]);
    if (!cert) {
        std::fprintf(stderr, "zvtool cert-xml: no certificate with serial %s\n", args[0].c_str());
        return kFailed;
    }
    std::fputs(cert->toXML().c_str(), stdout);
    return kOk;
}

int cmdSession(const Args& arguments)
{
    Args args = arguments;
    int reader = -1;
    bool pinFromStdin = false;
    const bool readerOk = takeReader(args, &reader);
    // The option is recognised only as the first argument left after takeReader; further back it
    // makes the size check below fail.
    if (readerOk && !args.empty() && args[0] == "--pin-stdin") {
        pinFromStdin = true;
        args.erase(args.begin());
    }
    // Both options belong together. With --reader 0 alone the comparison is true != false, which
    // ends in usage; with both or neither the sides are equal and exactly one argument, the
    // serial, must remain.
    if (!readerOk || args.size() != 1 || (reader >= 0) != pinFromStdin) {
        std::fprintf(stderr, "usage: zvtool session SERIAL | zvtool session --reader N --pin-stdin SERIAL\n");
        return kUsage;
    }
    // The PIN: the first line of standard input (an empty one: the reader's
    // PIN pad); never an argument, where every process could read it.
    std::string pin;
    if (pinFromStdin) pin = readPinLine();
    peltoapi::core::CSignatureProvider provider;
    provider.setSignHashAlgo(1);
    if (!useSource(provider, reader, "session")) {
        // Each way out after the PIN has been read wipes it first; a new early return has to do
        // the same.
        zv::platform::wipe(pin);
        return kFailed;
    }
    auto cert = provider.GetCertificate(args[0]);
    if (!cert) {
        zv::platform::wipe(pin);
        std::fprintf(stderr, "%s\n", notFoundText("session", args[0], reader).c_str());
        return kFailed;
    }
    auto session = provider.OpenSignSession(cert.get(), pin);
    // The PIN is needed only for opening, so it is cleared before anything is printed or closed.
    zv::platform::wipe(pin);
    // The state is read now because the session is moved into CloseSignSession below. The exit
    // code rests on this value; the close code is only printed.
    const bool open = session->isSessionOpen();
    std::printf("session: %s\n", open ? "open" : "not open");
    const int closed = provider.CloseSignSession(std::move(session));
    std::printf("close: %d\n", closed);
    return open ? kOk : kFailed;
}

} // namespace zvtool
