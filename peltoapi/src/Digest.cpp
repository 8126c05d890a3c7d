/*
 * Computes a message digest piece by piece over one OpenSSL context. Both constructors end in
 * start(), which leaves the context ready for update(); sink() passes the same update() to code
 * that produces bytes, and finish() closes the computation.
 */
#include "Digest.h"

#include "Error.h"
#include "peltoapi.h"

#include <openssl/evp.h>

#include <new>

namespace peltoapi {

Digest::Digest(const EVP_MD* md) { start(md); }

// The fetched EVP_MD is owned by fetched_; the other constructor leaves that empty and uses the
// caller's pointer.
Digest::Digest(const std::string& name) : fetched_(EVP_MD_fetch(nullptr, name.c_str(), nullptr))
{
    if (!fetched_) {
        throw Error(PELTO_E_UNSUPPORTED_DIGEST, "digest " + name + " is not available: " + ossl::takeErrors());
    }
    start(fetched_.get());
}

void Digest::start(const EVP_MD* md)
{
    context_.reset(EVP_MD_CTX_new());
    if (!context_) throw std::bad_alloc();
    // A null md is reported like a digest OpenSSL refuses.
    if (md == nullptr || EVP_DigestInit_ex(context_.get(), md, nullptr) != 1) {
        throw Error(PELTO_E_UNSUPPORTED_DIGEST, "the digest cannot be used: " + ossl::takeErrors());
    }
}

void Digest::update(std::span<const unsigned char> bytes)
{
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
        throw Error(PELTO_E_INTERNAL, "digest update failed: " + ossl::takeErrors());
    }
}

void Digest::update(std::string_view bytes)
{
    update({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

std::function<void(std::span<const unsigned char>)> Digest::sink()
{
    return [this](std::span<const unsigned char> bytes) { update(bytes); };
}

std::vector<unsigned char> Digest::finish()
{
    // Room for the longest digest, cut afterwards: SHA-256 sets size to 32, so 32 of the 64 bytes
    // remain.
    std::vector<unsigned char> value(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_.get(), value.data(), &size) != 1) {
        throw Error(PELTO_E_INTERNAL, "digest failed: " + ossl::takeErrors());
    }
    value.resize(size);
    return value;
}

} // namespace peltoapi
