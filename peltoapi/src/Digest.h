#pragma once
// The message digest of the signing library, fed in pieces: signatures'
// contents and byte ranges, files to check and the identifiers of PDF
// updates all go through it.

#include <peltoapi/ossl/Ossl.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace peltoapi {

// Failures are peltoapi::Error: PELTO_E_UNSUPPORTED_DIGEST for a digest this
// OpenSSL cannot compute, PELTO_E_INTERNAL for one that fails on the way;
// what() carries OpenSSL's reasons.
class Digest {
public:
    explicit Digest(const EVP_MD* md);
    // `name` is an OpenSSL digest name ("SHA256", "SHA1", "SHA384",
    // "SHA512", "RIPEMD160").
    explicit Digest(const std::string& name);
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::span<const unsigned char> bytes);
    void update(std::string_view bytes);
    // A sink that feeds this digest; valid while this object lives.
    std::function<void(std::span<const unsigned char>)> sink();
    // The digest of everything fed so far; the object is spent afterwards.
    std::vector<unsigned char> finish();

private:
    void start(const EVP_MD* md);

    ossl::Ptr<EVP_MD> fetched_;
    ossl::Ptr<EVP_MD_CTX> context_;
};

} // namespace peltoapi
