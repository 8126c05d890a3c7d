#pragma once
// A card session's key as the CMS code sees it (cms::SignatureKey): the
// certificate of the card, its public key for OpenSSL's set-up of the
// signer, and a signature value that the token makes. The digest is made
// here, in software; the token signs it with C_Sign: RSA keys with
// CKM_RSA_PKCS over the DigestInfo of the digest (so that every digest the
// library knows works, RIPEMD-160 included, whatever hash mechanisms the
// token offers), EC keys with CKM_ECDSA over the digest, whose r and s come
// back as a DER ECDSA-Sig-Value. The private key never leaves the token,
// and none of its attributes is read: the key's kind is the certificate's.
// The signature carries the signer's chain: the issuers of the signer among
// the token's certificates, in order, and where the token holds no issuer
// of a certificate, one among the further certificates the caller knows
// (the trust folder's), so that a card that holds only its own certificate
// still makes signatures that chain to the anchors.

#include "card/Cards.h"
#include "cms/SignatureKey.h"

#include <peltoapi/ossl/Ossl.h>

#include <openssl/x509.h>

#include <memory>
#include <span>
#include <vector>

namespace peltoapi::card {

class CardSignatureKey final : public cms::SignatureKey {
public:
    // Throws Error (PELTO_E_DAMAGED) when the session's certificate cannot
    // be read, PELTO_E_SIGN_FAILED for a key that is neither RSA nor EC.
    // `known`: further CA certificates to complete the chain with (not
    // owned; read during construction only).
    explicit CardSignatureKey(std::shared_ptr<CardSession> session, std::span<X509* const> known = {});

    X509* certificate() const override { return certificate_.get(); }
    stack_st_X509* chain() const override { return chain_.get(); }
    EVP_PKEY* cmsKey() const override;
    // Throws Error: PELTO_E_READER_LOST when the token or the session is
    // gone (the session stays lost), PELTO_E_SIGN_FAILED or PELTO_E_PKCS11
    // for another failure of the token.
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data) override;
    const cms::PreparedSigner* prepared() const override { return &prepared_; }

private:
    std::shared_ptr<CardSession> session_;
    ossl::Ptr<X509> certificate_;
    ossl::Ptr<STACK_OF(X509)> chain_;
    cms::PreparedSigner prepared_;
    bool ec_ = false;
};

// The DER DigestInfo (RFC 8017, 9.2) of `digest` made with `md`: what
// PKCS#1 v1.5 signs.
std::vector<unsigned char> digestInfo(const EVP_MD* md, std::span<const unsigned char> digest);

// The DER ECDSA-Sig-Value (RFC 5480) of a PKCS#11 ECDSA signature, r and s
// of equal length one after the other. Throws Error (PELTO_E_SIGN_FAILED)
// for an empty or odd-sized value.
std::vector<unsigned char> ecdsaSigValue(std::span<const unsigned char> rAndS);

} // namespace peltoapi::card
