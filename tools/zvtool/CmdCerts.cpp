// Store certificates through the signing layer, as the station sees them.

#include "Commands.h"

#include <peltoapiext/SignatureProvider.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace zvtool {

namespace {

std::string localTime(const std::time_t* t)
{
    if (t == nullptr) return "";
    std::tm tm{};
    localtime_r(t, &tm);
    char buffer[32] = {};
    std::strftime(buffer, sizeof buffer, "%Y.%m.%d %H:%M:%S", &tm);
    return buffer;
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

} // namespace

int cmdCerts(const Args& args)
{
    if (!args.empty()) {
        std::fprintf(stderr, "usage: zvtool certs\n");
        return kUsage;
    }
    peltoapi::core::CSignatureProvider provider;
    std::printf("# index\tserial\tfingerprint\tcommon name\tvalid until\texpired\tsigning permitted\tqualified\n");
    for (const auto& cert : provider.GetCertificates()) {
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", cert->getID(), cert->getSerialNumber().c_str(),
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
    auto cert = provider.GetCertificate(args[0]);
    if (!cert) {
        std::fprintf(stderr, "zvtool cert-xml: no certificate with serial %s\n", args[0].c_str());
        return kFailed;
    }
    std::fputs(cert->toXML().c_str(), stdout);
    return kOk;
}

int cmdSession(const Args& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zvtool session SERIAL\n");
        return kUsage;
    }
    peltoapi::core::CSignatureProvider provider;
    provider.setSignHashAlgo(1);
    auto cert = provider.GetCertificate(args[0]);
    if (!cert) {
        std::fprintf(stderr, "zvtool session: no certificate with serial %s\n", args[0].c_str());
        return kFailed;
    }
    auto session = provider.OpenSignSession(cert.get(), "");
    const bool open = session->isSessionOpen();
    std::printf("session: %s\n", open ? "open" : "not open");
    const int closed = provider.CloseSignSession(std::move(session));
    std::printf("close: %d\n", closed);
    return open ? kOk : kFailed;
}

} // namespace zvtool
