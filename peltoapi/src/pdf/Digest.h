#pragma once
// A message digest fed in chunks, for the byte ranges of a signature.

#include "PdfDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace peltoapi::pdf {

class Digest {
public:
    // `algorithm` is an OpenSSL digest name ("SHA256", "SHA1", "SHA384",
    // "SHA512", "RIPEMD160"). Throws PdfError (InvalidArgument) for one that
    // is not available.
    explicit Digest(const std::string& algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::span<const unsigned char> bytes);
    // A sink that feeds this digest; valid while this object lives.
    ByteSink sink();
    // The digest of everything fed so far; the object is spent afterwards.
    std::vector<unsigned char> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace peltoapi::pdf
