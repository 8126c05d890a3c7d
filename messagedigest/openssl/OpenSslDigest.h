#pragma once
// An IMessageDigest over OpenSSL's EVP digests, for programs that hand a
// digest to a reader (the De-Mail reader's callers: zvtool and the tests).
// The signing layer keeps its own digest classes.

#include <messagedigest/IMessageDigest.h>

#include <memory>
#include <string>

class OpenSslDigest : public IMessageDigest {
public:
    // `name` is an OpenSSL digest name ("SHA256", "SHA512", ...); an
    // unknown name raises std::runtime_error.
    explicit OpenSslDigest(const std::string& name);
    ~OpenSslDigest() override;
    OpenSslDigest(const OpenSslDigest&) = delete;
    OpenSslDigest& operator=(const OpenSslDigest&) = delete;

    // A negative length raises std::runtime_error.
    void AddData(const unsigned char* data, int length) override;
    // Writes size() bytes and starts over.
    void FinalDigest(unsigned char* digest) override;
    void Reset() override;
    // OpenSSL compresses as it goes: nothing is left to do.
    void Transform() override;

    int size() const;

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
