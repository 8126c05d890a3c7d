/*
 * Asks an OCSP responder about one certificate and sorts the reply into an answer the caller can
 * act on. The request is built and posted, then the reply is decoded and tested in a fixed order:
 * response status, nonce, signature and responder, the entry for the certificate, its times.
 * Status and times are read only after the signature has held. A step that fails ends the query as
 * Unusable with a note, while failed allocations throw std::bad_alloc.
 */
#include "verify/Ocsp.h"

#include "trace/Trace.h"

#include <openssl/x509v3.h>

namespace peltoapi::verify {

namespace {

constexpr std::size_t kMaxOcspBytes = 1u << 20;
// Clock difference between us and the responder that is tolerated.
constexpr long kClockSkewSeconds = 300;

// Callers build the note first, with takeErrors() where OpenSSL has details, so clearing the queue
// here loses nothing and leaves no stale errors for a later call.
OcspResult unusable(std::string note)
{
    ossl::clearErrors();
    return OcspResult{OcspAnswer::Unusable, std::move(note)};
}

// Takes the first OCSP address if the certificate names several, and returns an empty string if it
// names none. The address is copied before the list, which the caller of X509_get1_ocsp owns, is
// freed.
std::string certificateResponder(X509* cert)
{
    std::string url;
    STACK_OF(OPENSSL_STRING)* list = X509_get1_ocsp(cert);
    if (list != nullptr && sk_OPENSSL_STRING_num(list) > 0) url = sk_OPENSSL_STRING_value(list, 0);
    X509_email_free(list);
    return url;
}

} // namespace

OcspResult askOcsp(X509* cert, X509* issuer, STACK_OF(X509)* extraCerts, const TrustStore& trust,
                   const std::string& url, const NetworkOptions& network, long maxAgeSeconds)
{
    const std::string target = url.empty() ? certificateResponder(cert) : url;
    if (target.empty()) return unusable("no OCSP responder: none given and none in the certificate");

    ossl::Ptr<OCSP_REQUEST> request(OCSP_REQUEST_new());
    if (!request) throw std::bad_alloc();
    // A null digest makes OpenSSL identify the certificate by SHA-1 hashes of the issuer's name
    // and key.
    ossl::Ptr<OCSP_CERTID> id(OCSP_cert_to_id(nullptr, cert, issuer));
    if (!id) return unusable("certificate id: " + ossl::takeErrors());
    // The request is about to own `id`, so a separate copy serves to find the entry in the
    // response.
    ossl::Ptr<OCSP_CERTID> wanted(OCSP_CERTID_dup(id.get()));
    // The request takes the id over once it is added.
    if (!wanted || OCSP_request_add0_id(request.get(), id.get()) == nullptr) throw std::bad_alloc();
    id.release();
    // Null and -1 let OpenSSL generate a random nonce of its default length.
    if (OCSP_request_add1_nonce(request.get(), nullptr, -1) != 1) throw std::bad_alloc();

    const std::vector<unsigned char> der = ossl::encode(i2d_OCSP_REQUEST, request.get());
    if (der.empty()) return unusable("request encoding: " + ossl::takeErrors());
    const std::string body(der.begin(), der.end());

    const HttpReply reply = httpPost(target, body, "application/ocsp-request", network, kMaxOcspBytes);
    if (!reply.ok) return unusable(target + ": " + reply.error);

    // d2i advances the pointer it is given, hence a local one.
    const auto* p = reinterpret_cast<const unsigned char*>(reply.body.data());
    ossl::Ptr<OCSP_RESPONSE> response(d2i_OCSP_RESPONSE(nullptr, &p, static_cast<long>(reply.body.size())));
    if (!response) return unusable(target + ": the answer is no OCSP response");
    const int responseStatus = OCSP_response_status(response.get());
    if (responseStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        return unusable(target + ": response status " + OCSP_response_status_str(responseStatus));
    }
    ossl::Ptr<OCSP_BASICRESP> basic(OCSP_response_get1_basic(response.get()));
    if (!basic) return unusable(target + ": no basic response");
    // 1: our nonce came back; -1: the responder sends none (allowed, but
    // then only the answer's times tell a replay). 0 (a different one) is
    // an answer to another request; 2 and 3 cannot be, as we send one.
    const int nonce = OCSP_check_nonce(request.get(), basic.get());
    if (nonce != 1 && nonce != -1) return unusable(target + ": nonce does not match");
    // Zero is a failed verification and a negative value an error; both are refused.
    if (OCSP_basic_verify(basic.get(), extraCerts, trust.get(), 0) <= 0) {
        return unusable(target + ": response signature or responder not trusted: " + ossl::takeErrors());
    }
    int status = -1;
    int reason = -1;
    // The times found point into `basic`, which must outlive their use.
    ASN1_GENERALIZEDTIME* revokedAt = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    if (OCSP_resp_find_status(basic.get(), wanted.get(), &status, &reason, &revokedAt, &thisUpdate, &nextUpdate) != 1) {
        return unusable(target + ": the response says nothing of the certificate");
    }
    // With our nonce the answer is fresh by itself; without it, only its
    // times say it is no replay.
    const bool fresh = nonce == 1;
    // An age of -1 turns the age limit off. With no nonce, no nextUpdate and a limit of 3600, a
    // thisUpdate 3601 seconds old fails; a nextUpdate of 12:00:00 passes until about 12:05:00.
    if (OCSP_check_validity(thisUpdate, nextUpdate, kClockSkewSeconds,
                            fresh || nextUpdate != nullptr ? -1 : maxAgeSeconds) != 1) {
        ossl::clearErrors();
        if (fresh) return unusable(target + ": the response is not current");
        // A revocation that gives no reason leaves `reason` at -1, which is not a hold, so it
        // still counts as revoked.
        if (status == V_OCSP_CERTSTATUS_REVOKED && reason != OCSP_REVOKED_STATUS_CERTIFICATEHOLD) {
            return OcspResult{OcspAnswer::Revoked,
                              target + ": revoked (an old answer), reason " + OCSP_crl_reason_str(reason)};
        }
        return OcspResult{OcspAnswer::Stale, target + ": an answer without our nonce that is not current"};
    }
    ossl::clearErrors();
    switch (status) {
    case V_OCSP_CERTSTATUS_GOOD:
        return OcspResult{OcspAnswer::Good, target + ": good"};
    case V_OCSP_CERTSTATUS_REVOKED:
        return OcspResult{OcspAnswer::Revoked, target + ": revoked, reason " + OCSP_crl_reason_str(reason)};
    default:
        return OcspResult{OcspAnswer::Unknown, target + ": unknown"};
    }
}

} // namespace peltoapi::verify
