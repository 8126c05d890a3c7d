/*
 * Makes a card session usable as a signer for the CMS code. Construction parses the session's
 * certificate, tells RSA from EC by its public key, collects the issuers and prepares the signer
 * once. After that, sign() hashes its input in software and hands the session either the digest
 * (EC) or a DigestInfo around it (RSA). The DER helpers build values from the inside out, because
 * a header needs the length of the finished content.
 */
#include "card/CardKey.h"

#include "Error.h"
#include "cms/SignedData.h"
#include "peltoapi.h"

#include <zvplatform/der.h>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <new>

namespace peltoapi::card {

namespace {

namespace der = zv::platform::der;

void append(std::vector<unsigned char>& out, std::span<const unsigned char> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<unsigned char> element(unsigned char tag, std::span<const unsigned char> content)
{
    std::vector<unsigned char> out = der::header(tag, content.size());
    append(out, content);
    return out;
}

// A DER INTEGER of an unsigned big-endian number.
std::vector<unsigned char> unsignedInteger(std::span<const unsigned char> number)
{
    std::size_t first = 0;
    while (first < number.size() && number[first] == 0) ++first;
    std::vector<unsigned char> content;
    // DER wants the shortest form, so leading zeros are dropped, but a set top bit would make the
    // number negative and needs one zero in front: 00 8F becomes 02 02 00 8F, and 00 7F becomes 02
    // 01 7F. A number that is empty or all zeros becomes 02 01 00.
    if (first == number.size() || (number[first] & 0x80) != 0) content.push_back(0);
    content.insert(content.end(), number.begin() + static_cast<std::ptrdiff_t>(first), number.end());
    return element(0x02, content);
}

} // namespace

std::vector<unsigned char> digestInfo(const EVP_MD* md, std::span<const unsigned char> digest)
{
    const ASN1_OBJECT* oid = OBJ_nid2obj(EVP_MD_get_type(md));
    const int oidSize = oid != nullptr ? i2d_ASN1_OBJECT(oid, nullptr) : -1;
    if (oidSize <= 0) throw Error(PELTO_E_UNSUPPORTED_DIGEST, "the digest has no object identifier");
    std::vector<unsigned char> algorithm(static_cast<std::size_t>(oidSize));
    // i2d_ASN1_OBJECT moves the pointer past what it wrote, so it gets a copy. The call above,
    // without a buffer, only measured.
    unsigned char* p = algorithm.data();
    i2d_ASN1_OBJECT(oid, &p);
    // The algorithm's parameters are an explicit NULL. The signature covers these bytes, so
    // leaving them out would change the signed value. With SHA-256 the whole DigestInfo is 51
    // bytes: 19 in front of the 32 of the digest.
    static constexpr unsigned char kNull[] = {0x05, 0x00};
    append(algorithm, kNull);
    std::vector<unsigned char> content = element(0x30, algorithm);
    append(content, element(0x04, digest));
    return element(0x30, content);
}

std::vector<unsigned char> ecdsaSigValue(std::span<const unsigned char> rAndS)
{
    if (rAndS.empty() || rAndS.size() % 2 != 0) {
        throw Error(PELTO_E_SIGN_FAILED, "an ECDSA signature of " + std::to_string(rAndS.size()) + " bytes");
    }
    // A 64-byte value splits into 32 bytes of r and 32 of s. Each is encoded on its own, so the
    // result's length varies with their leading bits.
    const std::size_t half = rAndS.size() / 2;
    std::vector<unsigned char> content = unsignedInteger(rAndS.first(half));
    append(content, unsignedInteger(rAndS.subspan(half)));
    return element(0x30, content);
}

CardSignatureKey::CardSignatureKey(std::shared_ptr<CardSession> session, std::span<X509* const> known)
    : session_(std::move(session))
{
    const auto& der = session_->certificate().der;
    const unsigned char* p = der.data();
    certificate_.reset(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ossl::clearErrors();
    if (!certificate_) throw Error(PELTO_E_DAMAGED, "the card certificate cannot be read");
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate_.get());
    ossl::clearErrors();
    if (publicKey == nullptr) throw Error(PELTO_E_DAMAGED, "the card certificate's public key cannot be read");
    if (EVP_PKEY_is_a(publicKey, "EC")) {
        ec_ = true;
    } else if (!EVP_PKEY_is_a(publicKey, "RSA")) {
        throw Error(PELTO_E_SIGN_FAILED, "the card key is neither RSA nor EC");
    }
    chain_.reset(sk_X509_new_null());
    if (!chain_) throw std::bad_alloc();
    std::vector<ossl::Ptr<X509>> onToken;
    for (const auto& bytes : session_->tokenCertificates()) {
        const unsigned char* q = bytes.data();
        ossl::Ptr<X509> c(d2i_X509(nullptr, &q, static_cast<long>(bytes.size())));
        if (c) onToken.push_back(std::move(c));
    }
    ossl::clearErrors();
    // Returns the first candidate that fits as issuer, or null. X509_check_issued compares names,
    // key identifiers and key usage but does not verify the signature. The subject itself is
    // passed over.
    const auto issuerAmong = [](auto&& candidates, X509* subject, auto&& get) -> X509* {
        for (const auto& c : candidates) {
            X509* candidate = get(c);
            if (candidate != nullptr && X509_check_issued(candidate, subject) == X509_V_OK &&
                X509_cmp(candidate, subject) != 0) {
                return candidate;
            }
        }
        return nullptr;
    };
    // Issuer after issuer, up to a self-signed one, the token's first; a
    // loop of certificates ends where a certificate would come twice.
    X509* current = certificate_.get();
    while ((X509_get_extension_flags(current) & EXFLAG_SS) == 0) {
        X509* issuer = issuerAmong(onToken, current, [](const ossl::Ptr<X509>& c) { return c.get(); });
        if (issuer == nullptr) issuer = issuerAmong(known, current, [](X509* c) { return c; });
        // A missing issuer counts as seen, so one test ends the walk in both cases. The signer is
        // compared separately because it is never put into the chain: signer, intermediate and
        // root give a chain of intermediate, root.
        bool seen = issuer == nullptr || X509_cmp(issuer, certificate_.get()) == 0;
        for (int i = 0; !seen && i < sk_X509_num(chain_.get()); ++i) {
            seen = X509_cmp(sk_X509_value(chain_.get(), i), issuer) == 0;
        }
        if (seen) break;
        // The reference is taken only after the push succeeded, so a failed push leaks none. The
        // chain needs its own references because onToken frees its certificates when the
        // constructor ends.
        if (sk_X509_push(chain_.get(), issuer) <= 0) throw std::bad_alloc();
        X509_up_ref(issuer);
        current = issuer;
    }
    ossl::clearErrors();
    prepared_ = cms::prepareSigner(certificate_.get(), chain_.get());
}

// The key is borrowed from certificate_: callers must not free it or use it after this object is
// gone.
EVP_PKEY* CardSignatureKey::cmsKey() const { return X509_get0_pubkey(certificate_.get()); }

std::vector<unsigned char> CardSignatureKey::sign(const EVP_MD* md, std::span<const unsigned char> data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, md, nullptr) != 1) {
        ossl::clearErrors();
        throw Error(PELTO_E_SIGN_FAILED, "the signed attributes cannot be digested");
    }
    std::span<const unsigned char> digestBytes(digest, size);
    if (ec_) {
        // ECDSA takes the digest's leftmost bits up to the order's length;
        // cards need not cut a longer digest themselves (SHA-512 on P-256).
        const int orderBits = EVP_PKEY_get_bits(cmsKey());
        // SHA-512 on P-256 has 512 bits against an order of 256, so the first 32 of 64 bytes are
        // kept. SHA-256 on P-384 is shorter than the order and goes out whole.
        if (orderBits > 0 && orderBits % 8 == 0 && digestBytes.size() * 8 > static_cast<std::size_t>(orderBits)) {
            digestBytes = digestBytes.first(static_cast<std::size_t>(orderBits) / 8);
        }
        return ecdsaSigValue(session_->sign(CKM_ECDSA, digestBytes));
    }
    // CKM_RSA_PKCS adds the padding but no DigestInfo, so that has to be built here.
    return session_->sign(CKM_RSA_PKCS, digestInfo(md, digestBytes));
}

} // namespace peltoapi::card
