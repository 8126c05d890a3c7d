/*
 * Makes the hook that fetches a time stamp while a signature is being built. Making it contacts
 * nobody; when run, it hashes the signature value it is handed, wraps the digest in a request,
 * sends that and returns the token taken out of the reply. A failed exchange leaves it as an
 * exception, never as an empty token.
 */
#include "SignatureTimestamp.h"

#include "CallSettings.h"
#include "Digest.h"
#include "Error.h"
#include "trace/Trace.h"
#include "tsp/TimeStampClient.h"

#include "peltoapi.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace peltoapi::detail {

namespace {

// Larger than any token that fits the room a PDF keeps for it: the PDF
// writer, not the exchange, refuses one that does not fit.
constexpr std::size_t kReplyCapacity = 64 * 1024;

} // namespace

decltype(cms::SignedDataOptions::signatureTimestamp) signatureTimestamp(const char* entry, const std::string& url,
                                                                        const settings::Settings& settings,
                                                                        const EVP_MD* md)
{
    const zv::platform::NetworkOptions network = networkOptions(settings);
    // The address and network options are held by value, but entry and md as bare pointers, which
    // must stay valid as long as the hook may run.
    return [entry, url, network, md](cms::Bytes signatureValue) {
        Digest digest(md);
        digest.update(signatureValue);
        const auto request = tsp::makeRequest(EVP_MD_get_type(md), digest.finish());
        std::vector<unsigned char> reply;
        std::string why;
        const int code = tsp::exchange(url, request, network, kReplyCapacity, reply, &why);
        if (code != PELTO_OK) throw Error(code, "the signature time stamp from " + url + ": " + why);
        std::vector<unsigned char> token = tsp::tokenOf(reply);
        trace(kTraceInfo, entry, "a signature time stamp of " + std::to_string(token.size()) + " bytes from " + url);
        return token;
    };
}

} // namespace peltoapi::detail
