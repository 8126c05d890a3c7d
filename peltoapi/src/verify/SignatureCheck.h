#pragma once
// The check of one CMS SignedData: what every signature check of the library
// comes down to (.p7s, .p7m, time stamps, and the signatures inside PDF and
// TIFF documents).
//
// A signature is valid when, for each of its signers: the signer's
// certificate is in the signature; the signature value holds (over the
// signed attributes, whose message digest must then be the content's, or
// over the content's digest); an ESS signing-certificate attribute, where
// there is one, names that certificate; the certificate is for signing
// (keyUsage digitalSignature or nonRepudiation, or none), chains to a trust
// anchor under the validity model, and is not revoked when a revocation
// check is asked for.

#include "verify/CheckStatus.h"
#include "verify/Trust.h"

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/http.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace peltoapi::verify {

// What was signed: the bytes, a file holding them, or their digest.
class SignedContent {
public:
    // `data` must outlive the object.
    static SignedContent bytes(std::string_view data);
    static SignedContent file(std::filesystem::path path);
    // A digest made by the caller with the digest `mdNid` (NID_sha256, ...);
    // a signature over another digest cannot be checked against it.
    static SignedContent digest(int mdNid, std::string value);
    // Bytes that `feed` hands to its argument in order, in chunks (the byte
    // ranges of a PDF signature). `feed` may be called once per digest and
    // throws Invalid when the bytes cannot be read.
    using Chunk = std::function<void(std::span<const unsigned char>)>;
    static SignedContent stream(std::function<void(const Chunk&)> feed);

    // The content's digest with `md`. Throws Invalid: PELTO_E_INPUT_OPEN
    // for a file that cannot be read, PELTO_E_UNSUPPORTED_DIGEST for a
    // given digest of another algorithm.
    std::string digestWith(const EVP_MD* md) const;

private:
    explicit SignedContent(std::function<std::string(const EVP_MD*)> digest) : digest_(std::move(digest)) {}
    std::function<std::string(const EVP_MD*)> digest_;
};

// The options of a check as the entry points take them.
struct CheckOptions {
    int object = 0x0F; // bit 0x10: check the signer's revocation (by CRL)
    int method = 1;    // 1 plain, 2 CRL, 8 OCSP
    Model model = Model::Chain;
    std::string ocspUrl; // empty: the responder the certificate names
    std::filesystem::path trustFolder;
    NetworkOptions network;
    // How old an OCSP answer without our nonce and without nextUpdate may be.
    long ocspMaxAgeSeconds = 86400;

    bool crlCheck() const noexcept;
    bool ocspCheck() const noexcept;
};

struct SignatureCheck {
    CheckStatus status;
    // The first signer's certificate, when the signature carries it.
    ossl::Ptr<X509> signer;
    // Dotted OID of the first signer's digest algorithm.
    std::string digestOid;
    // The time the signer's certificate was checked at under the chain
    // model: a time stamp's time, else the signing-time attribute, else the
    // time of the check.
    std::optional<std::time_t> signingTime;
};

// Checks every signer of `cms` (a SignedData; anything else is
// PELTO_E_SIG_NONE) over `content`. A signature time stamp (unsigned
// attribute) must itself be valid and then gives the signing time.
SignatureCheck checkSignedData(CMS_ContentInfo* cms, const SignedContent& content, const CheckOptions& options);

// Checks an RFC 3161 time-stamp token: the TSA's signature as above (a
// time-stamping certificate, which the ESS signing-certificate attribute
// must name) at the token's time, and the token's message imprint against
// the digest of `stamped` (PELTO_E_SIG_MODIFIED when it differs).
SignatureCheck checkTimeStampToken(CMS_ContentInfo* token, const SignedContent& stamped, const CheckOptions& options);

} // namespace peltoapi::verify
