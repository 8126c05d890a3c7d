#pragma once
// Chains from a signer's certificate to the trust anchors of the trust
// folder ([Trust] Folder), under the two validity models, with the CRL check
// of the signer's certificate.

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/http.h>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace peltoapi::verify {

// The checks fetch CRLs and OCSP answers through the system's HTTP client.
using zv::platform::HttpReply;
using zv::platform::NetworkOptions;
using zv::platform::httpGet;
using zv::platform::httpPost;

enum class Model {
    // Every certificate of the chain at the time of the check.
    Shell = 0,
    // The signer's certificate at the signing time, each CA certificate at
    // the start of validity of the certificate it issued.
    Chain = 1,
};

enum class Purpose { Signature, TimeStamping };

// The trust anchors of the folder and the CRLs beside them: every
// certificate of a *.pem, *.crt or *.cer file (PEM, also several, or DER),
// every CRL of a *.crl file, and the hash links `openssl rehash` makes
// (HASH.N certificates, HASH.rN CRLs). Only regular files are read (a link
// is followed), each at most a few MiB, opened so that a FIFO or a device
// cannot block; other files are left alone. A folder that does not exist
// holds no anchor.
class TrustStore {
public:
    // `carried`, when given, are certificates decoded already (those a
    // signature carries): an anchor whose file holds one of them byte for
    // byte is that object, which the store then shares.
    explicit TrustStore(const std::filesystem::path& folder, STACK_OF(X509)* carried = nullptr);
    X509_STORE* get() const noexcept { return store_.get(); }
    // The folder the anchors were read from, as it was given.
    const std::filesystem::path& folder() const noexcept { return folder_; }
    // The CRLs of the folder, none of them checked yet.
    STACK_OF(X509_CRL)* crls() const noexcept { return crls_.get(); }

private:
    std::filesystem::path folder_;
    ossl::Ptr<X509_STORE> store_;
    ossl::Ptr<STACK_OF(X509_CRL)> crls_;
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
    ossl::Ptr<STACK_OF(X509)> chain; // signer first, trust anchor last
    // A CRL check was asked for but no usable CRL was found: the signature
    // stays valid with a warning.
    bool revocationUnknown = false;
    std::string revocationNote; // German, for the warning
};

// The chain is built and checked under the model first, without any
// network: a certificate that does not chain to an anchor of the folder
// never makes us fetch what it names. Only then, with a CRL check, come the
// CRLs: from the trust folder, from the signature and from the signer
// certificate's distribution points (http, https). A CRL counts only when
// its issuer is the signer's issuer and its signature verifies with that
// issuer's key from the verified chain; any other is dropped (with a trace)
// before OpenSSL chooses among them, so that a forged, newer CRL cannot
// hide a genuine one. Throws Invalid when the chain does not hold:
// PELTO_E_CHAIN, PELTO_E_CERT_EXPIRED, PELTO_E_CERT_REVOKED,
// PELTO_E_NO_SIGNING_KEY_USAGE.
ChainResult verifyChain(const TrustStore& trust, const ChainRequest& request, const NetworkOptions& network);

// The moment an ASN.1 time names; nullopt when it cannot be read.
std::optional<std::time_t> toTime(const ASN1_TIME* time);

// Whether a digest (NID) is broken for signatures: MD2, MD4, MD5 and the
// MD5+SHA-1 pair of old TLS.
bool isBrokenDigest(int mdNid) noexcept;

// Whether a signature algorithm (an AlgorithmIdentifier) hashes with a
// broken digest, also inside RSASSA-PSS parameters.
bool usesBrokenDigest(const X509_ALGOR* signatureAlgorithm);

// "YYYY.MM.DD hh:mm:ss" in local time, as the certificate fields show times.
std::string formatTime(std::time_t time);

} // namespace peltoapi::verify
