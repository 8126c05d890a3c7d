#pragma once
// The signer of a CMS: its certificate, the certificates that travel with
// the signature, and the one operation that needs the private key. Store
// keys are OpenSSL keys in memory; a key on a card signs on the card, so
// the CMS code never asks for more than a signature value.

#include <peltoapi/ossl/Ossl.h>

#include <openssl/types.h>

#include <map>
#include <span>
#include <vector>

struct stack_st_X509;

namespace peltoapi::cms {

// What every signature of one signer repeats, worked out once for a key
// that signs many times (see prepareSigner in SignedData.h).
struct PreparedSigner {
    // The chain's certificates other than the signer's, each once, in the
    // chain's order; owned by the key.
    std::vector<X509*> further;
    // The DER value of the signing-certificate-v2 attribute.
    std::vector<unsigned char> signingCertificate;
};

class SignatureKey {
public:
    virtual ~SignatureKey() = default;

    // The signer's certificate; owned by the key, valid while it lives.
    virtual X509* certificate() const = 0;
    // The further certificates to carry (the signer's chain); nullptr for
    // none. Owned by the key.
    virtual stack_st_X509* chain() const = 0;
    // The key as OpenSSL's CMS code sees it while it sets up a signer info
    // (it checks that key and certificate match and picks the signature
    // algorithm): the private key where one is at hand, else the public key
    // of the certificate.
    virtual EVP_PKEY* cmsKey() const = 0;
    // The signature value over `data` (which it digests with `md`) as CMS
    // carries it: PKCS#1 v1.5 for RSA, a DER ECDSA-Sig-Value for EC keys.
    // Throws CmsError: PELTO_E_SIGN_FAILED, or the code of the key's own
    // failure (card gone, PIN locked).
    virtual std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data) = 0;
    // The signer prepared once, for a key whose certificate is known to
    // belong to it (the builder then neither checks the pair again nor
    // redoes the work); nullptr when the builder is to work it out itself.
    virtual const PreparedSigner* prepared() const { return nullptr; }
};

// The signature of `data` with an OpenSSL private key, as above.
std::vector<unsigned char> signWithKey(EVP_PKEY* key, const EVP_MD* md, std::span<const unsigned char> data);

// Signatures with one OpenSSL private key, its signing context set up once
// per digest and copied for each signature. Not thread-safe: the owner
// serialises its use.
class ReadySigner {
public:
    explicit ReadySigner(EVP_PKEY* key) noexcept : key_(key) {}
    // Sets up the context of `md` ahead of the first signature. Throws
    // CmsError (PELTO_E_SIGN_FAILED) when the key cannot sign with it.
    void prepare(const EVP_MD* md);
    // As signWithKey.
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data);

private:
    EVP_MD_CTX* ready(const EVP_MD* md);

    EVP_PKEY* key_;
    std::map<const EVP_MD*, ossl::Ptr<EVP_MD_CTX>> contexts_;
};

// A key held in memory. Views only: key, certificate and chain must outlive
// the object; the caller serialises its use.
class MemorySignatureKey final : public SignatureKey {
public:
    MemorySignatureKey(EVP_PKEY* key, X509* certificate, stack_st_X509* chain) noexcept
        : key_(key), certificate_(certificate), chain_(chain)
    {
    }
    X509* certificate() const override { return certificate_; }
    stack_st_X509* chain() const override { return chain_; }
    EVP_PKEY* cmsKey() const override { return key_; }
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data) override
    {
        return signWithKey(key_, md, data);
    }

private:
    EVP_PKEY* key_;
    X509* certificate_;
    stack_st_X509* chain_;
};

} // namespace peltoapi::cms
