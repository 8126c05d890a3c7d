#pragma once
// CMS SignedData of one signer over content of type id-data, as every
// signature of this library carries it: .p7s and .p7m files, the signature
// values of PDF signatures and of TIFF pages.
//
// Signed attributes: content-type, message-digest, signing-certificate-v2
// (ESS, SHA-256 of the signer's certificate, without issuer and serial) and,
// when asked for, signing-time: CAdES-BES, or PAdES baseline B-B without
// signing-time. Certificates: the signer's and its chain. The signer is
// named by issuer and serial number. The signature value comes from the
// SignatureKey, so that store and card keys share all of this.

#include "cms/SignatureKey.h"

#include <peltoapi/ossl/Ossl.h>

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

typedef struct CMS_ContentInfo_st CMS_ContentInfo;

namespace peltoapi::cms {

using Bytes = std::span<const unsigned char>;

// The digest of a PELTO_HASH_* number (SHA-1, SHA-256, SHA-384, SHA-512,
// RIPEMD-160); nullptr for any other number, MD5 included.
const EVP_MD* digestOfNumber(int number) noexcept;

struct SignedDataOptions {
    // CMS files carry the signing time; a PAdES signature must not (its time
    // is the signature dictionary's /M).
    bool signingTime = true;
    // When set, called with the signature value once it is made; a non-empty
    // result is a DER TimeStampToken over that value, carried as the unsigned
    // signature-time-stamp attribute. It may throw CmsError, which ends the
    // signature.
    std::function<std::vector<unsigned char>(Bytes signatureValue)> signatureTimestamp;
};

// Builds one SignedData: the constructor sets up signer and certificates;
// finish() adds the digest of the content, has the key sign and encodes.
// Every failure throws CmsError: PELTO_E_KEY_MISMATCH when the key is not
// the certificate's, PELTO_E_UNSUPPORTED_DIGEST for a digest the key's
// algorithm cannot sign with, PELTO_E_SIGN_FAILED, or the key's own code.
class SignedDataBuilder {
public:
    SignedDataBuilder(SignatureKey& key, const EVP_MD* md, SignedDataOptions options = {});
    ~SignedDataBuilder();
    SignedDataBuilder(const SignedDataBuilder&) = delete;
    SignedDataBuilder& operator=(const SignedDataBuilder&) = delete;

    const EVP_MD* digest() const noexcept { return md_; }

    // The DER of the SignedData fields in front of the encapsulated content
    // (version and digestAlgorithms), which signing does not change: what a
    // writer that streams the content puts before it.
    std::vector<unsigned char> leadingFields() const;

    // Signs: `contentDigest` is the digest (with digest()) of the content.
    // Returns the DER ContentInfo without content (a detached signature).
    // Once only.
    std::vector<unsigned char> finish(Bytes contentDigest);

private:
    std::vector<unsigned char> encode() const;

    SignatureKey& key_;
    const EVP_MD* md_;
    SignedDataOptions options_;
    ossl::Ptr<CMS_ContentInfo> cms_;
    bool finished_ = false;
};

// The signer's share of every signature, for keys that keep it
// (SignatureKey::prepared()). Throws CmsError (PELTO_E_INTERNAL) when the
// certificate cannot be described.
PreparedSigner prepareSigner(X509* certificate, stack_st_X509* chain);

// A detached signature over `contentDigest` in one step.
std::vector<unsigned char> detachedSignedData(SignatureKey& key, const EVP_MD* md, Bytes contentDigest,
                                              const SignedDataOptions& options = {});

// The fields of a DER ContentInfo of SignedData, as views into it; absent
// optional fields are empty. Throws CmsError (PELTO_E_FORMAT) for anything
// else.
struct SignedDataFields {
    Bytes version;
    Bytes digestAlgorithms;
    Bytes encapContentInfo;
    Bytes certificates; // [0] IMPLICIT
    Bytes crls;         // [1] IMPLICIT
    Bytes signerInfos;
};
SignedDataFields splitSignedData(Bytes contentInfo);

} // namespace peltoapi::cms
