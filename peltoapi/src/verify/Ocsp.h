#pragma once
// The OCSP question for the signer's certificate, over libcurl.

#include "verify/Trust.h"

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/http.h>

#include <openssl/ocsp.h>

#include <string>

namespace peltoapi::verify {

enum class OcspAnswer {
    Good,
    Revoked,
    Unknown,  // the responder does not know the certificate
    Unusable, // no answer, or none that can be trusted or read
    Stale,    // a trusted answer that may have been replayed: no nonce, not current
};

struct OcspResult {
    OcspAnswer answer = OcspAnswer::Unusable;
    std::string note; // English, for the trace
};

// Asks `url` (the certificate's own responder when empty) about `cert`,
// issued by `issuer`. The answer must be signed by the issuer or by a
// responder it authorised, chain to the trust anchors, carry our nonce when
// it carries one, and be current. An answer without our nonce may be a
// replay of an old one: it counts only while its nextUpdate has not passed,
// or, without nextUpdate, while its thisUpdate is at most `maxAgeSeconds`
// old; an older one is Stale, except that a revocation (other than a hold)
// stays a revocation, as it cannot be undone.
OcspResult askOcsp(X509* cert, X509* issuer, STACK_OF(X509)* extraCerts, const TrustStore& trust,
                   const std::string& url, const NetworkOptions& network, long maxAgeSeconds);

} // namespace peltoapi::verify
