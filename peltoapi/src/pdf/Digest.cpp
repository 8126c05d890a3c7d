/*
 * Wraps an OpenSSL digest context that the constructor starts, update() feeds and finish() closes.
 * sink() hands the same update() to code that produces bytes in chunks, so both routes add to one
 * running digest, and the order of the calls is the order of the hashed bytes.
 */
#include "Digest.h"

#include "PdfError.h"

#include <peltoapi/ossl/Ossl.h>

#include <openssl/evp.h>

namespace peltoapi::pdf {

struct Digest::Impl {
    ossl::Ptr<EVP_MD> md;
    ossl::Ptr<EVP_MD_CTX> context;
};

Digest::Digest(const std::string& algorithm) : impl_(std::make_unique<Impl>())
{
    impl_->md.reset(EVP_MD_fetch(nullptr, algorithm.c_str(), nullptr));
    impl_->context.reset(EVP_MD_CTX_new());
    if (!impl_->md || !impl_->context || EVP_DigestInit_ex(impl_->context.get(), impl_->md.get(), nullptr) != 1) {
        throw PdfError(PdfErrorKind::InvalidArgument, "digest " + algorithm + " is not available");
    }
}

Digest::~Digest() = default;

void Digest::update(std::span<const unsigned char> bytes)
{
    if (EVP_DigestUpdate(impl_->context.get(), bytes.data(), bytes.size()) != 1) {
        throw PdfError(PdfErrorKind::InvalidArgument, "the digest failed");
    }
}

ByteSink Digest::sink()
{
    return [this](std::span<const unsigned char> bytes) { update(bytes); };
}

std::vector<unsigned char> Digest::finish()
{
    // The buffer takes the longest digest OpenSSL can give and is then cut to the real length, for
    // example from 64 to 32 bytes for SHA256.
    std::vector<unsigned char> value(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(impl_->context.get(), value.data(), &size) != 1) {
        throw PdfError(PdfErrorKind::InvalidArgument, "the digest failed");
    }
    value.resize(size);
    return value;
}

} // namespace peltoapi::pdf
