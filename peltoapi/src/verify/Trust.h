#pragma once
// Chains from a signer's certificate to the trust anchors of the trust
// folder ([Trust] Folder), under the two validity models, with the CRL check
// of the signer's certificate.

#include "verify/Handles.h"
#include "verify/Http.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace peltoapi::verify {

enum class Model {
    // Every certificate of the chain at the time of the check.
    Shell = 0,
    // The signer's certificate at the signing time, each CA certificate at
    // the start of validity of the certificate it issued.
    Chain = 1,
};

enum class Purpose { Signature, TimeStamping };

// The trust anchors, and the CRLs beside them, as `openssl rehash` links
// them in the folder. A folder that does not exist holds no anchor.
class TrustStore {
public:
    explicit TrustStore(const std::filesystem::path& folder);
    X509_STORE* get() const noexcept { return store_.get(); }

private:
    StorePtr store_;
};

struct ChainRequest {
    X509* signer = nullptr;
    // The certificates and CRLs the signature carries.
    STACK_OF(X509)* untrusted = nullptr;
    STACK_OF(X509_CRL)* crls = nullptr;
    Model model = Model::Chain;
    // Chain model: when the signer's certificate must have been valid.
    std::time_t signingTime = 0;
    Purpose purpose = Purpose::Signature;
    // The signer's certificate against CRLs.
    bool crlCheck = false;
};

struct ChainResult {
    CertStackPtr chain; // signer first, trust anchor last
    // A CRL check was asked for but no usable CRL was found: the signature
    // stays valid with a warning.
    bool revocationUnknown = false;
    std::string revocationNote; // German, for the warning
};

// The CRLs come from the trust folder, from the signature and from the
// signer certificate's distribution points (http, https). Throws Invalid
// when the chain does not hold: PELTO_E_CHAIN, PELTO_E_CERT_EXPIRED,
// PELTO_E_CERT_REVOKED, PELTO_E_NO_SIGNING_KEY_USAGE.
ChainResult verifyChain(const TrustStore& trust, const ChainRequest& request, const NetworkOptions& network);

// The moment an ASN.1 time names; nullopt when it cannot be read.
std::optional<std::time_t> toTime(const ASN1_TIME* time);

// "YYYY.MM.DD hh:mm:ss" in local time, as the certificate fields show times.
std::string formatTime(std::time_t time);

} // namespace peltoapi::verify
