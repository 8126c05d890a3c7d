/*
 * Makes signature values with an OpenSSL private key. signWithKey sets up a context for one
 * signature and drops it, while ReadySigner keeps an initialised context per digest and signs on a
 * copy, so the kept one stays fresh. prepare() only fills that store early; sign() does so itself
 * when needed.
 */
#include "cms/SignatureKey.h"

#include "cms/CmsError.h"

#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>

#include <openssl/evp.h>

namespace peltoapi::cms {

std::vector<unsigned char> signWithKey(EVP_PKEY* key, const EVP_MD* md, std::span<const unsigned char> data)
{
    ossl::clearErrors();
    ossl::Ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) throw std::bad_alloc();
    std::size_t size = 0;
    // Without an output buffer, EVP_DigestSign only reports in size the most bytes the signature
    // can take.
    if (EVP_DigestSignInit(context.get(), nullptr, md, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, data.data(), data.size()) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the key refuses to sign");
    }
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(context.get(), signature.data(), &size, data.data(), data.size()) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the key refuses to sign");
    }
    // A DER ECDSA value varies in length: for P-256 the buffer holds 72 bytes, and a signature of
    // 70 is cut to 70.
    signature.resize(size);
    return signature;
}

EVP_MD_CTX* ReadySigner::ready(const EVP_MD* md)
{
    // The lookup goes by the address of the EVP_MD, not by its algorithm.
    if (auto it = contexts_.find(md); it != contexts_.end()) return it->second.get();
    ossl::clearErrors();
    ossl::Ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) throw std::bad_alloc();
    if (EVP_DigestSignInit(context.get(), nullptr, md, nullptr, key_) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the key refuses to sign");
    }
    // Stored only after the setup succeeded, so a failed digest leaves no entry behind.
    return contexts_.emplace(md, std::move(context)).first->second.get();
}

void ReadySigner::prepare(const EVP_MD* md) { ready(md); }

std::vector<unsigned char> ReadySigner::sign(const EVP_MD* md, std::span<const unsigned char> data)
{
    EVP_MD_CTX* prototype = ready(md);
    ossl::clearErrors();
    ossl::Ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) throw std::bad_alloc();
    if (EVP_MD_CTX_copy_ex(context.get(), prototype) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the signing context cannot be copied");
    }
    // The copy signs once: OpenSSL need not keep it usable by signing on a
    // further copy of its own.
    EVP_MD_CTX_set_flags(context.get(), EVP_MD_CTX_FLAG_FINALISE);
    // The key's upper bound serves as buffer size, which saves the sizing call that signWithKey
    // makes.
    const int most = EVP_PKEY_get_size(key_);
    if (most <= 0) throwOpenSsl(PELTO_E_SIGN_FAILED, "the key tells no signature size");
    std::vector<unsigned char> signature(static_cast<std::size_t>(most));
    std::size_t size = signature.size();
    if (EVP_DigestSign(context.get(), signature.data(), &size, data.data(), data.size()) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the key refuses to sign");
    }
    signature.resize(size);
    return signature;
}

} // namespace peltoapi::cms
