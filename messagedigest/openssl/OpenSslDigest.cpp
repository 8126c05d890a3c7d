/*
 * Implements the digest interface on OpenSSL's EVP calls, for an algorithm chosen by name at run
 * time. The constructor fetches the algorithm, allocates a context and starts it. AddData feeds
 * that context; FinalDigest writes the result and starts it again for the next message.
 */
#include "OpenSslDigest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    // Takes the oldest queued error, then empties the thread's queue so that leftovers cannot be
    // reported by a later failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = "OpenSslDigest: " + what;
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    throw std::runtime_error(text);
}

} // namespace

struct OpenSslDigest::Context {
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md{nullptr, &EVP_MD_free};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{nullptr, &EVP_MD_CTX_free};
};

OpenSslDigest::OpenSslDigest(const std::string& name) : m_context(std::make_unique<Context>())
{
    m_context->md.reset(EVP_MD_fetch(nullptr, name.c_str(), nullptr));
    if (!m_context->md) {
        fail("unknown digest " + name);
    }
    m_context->ctx.reset(EVP_MD_CTX_new());
    if (!m_context->ctx) {
        fail("no digest context");
    }
    Reset();
}

OpenSslDigest::~OpenSslDigest() = default;

void OpenSslDigest::AddData(const unsigned char* data, int length)
{
    if (length < 0) {
        throw std::runtime_error("OpenSslDigest::AddData: negative length");
    }
    // With a length of 0 the update is skipped and `data` is not used.
    if (length > 0 && EVP_DigestUpdate(m_context->ctx.get(), data, static_cast<std::size_t>(length)) != 1) {
        fail("update");
    }
    m_bAddData = true;
}

void OpenSslDigest::FinalDigest(unsigned char* digest)
{
    if (EVP_DigestFinal_ex(m_context->ctx.get(), digest, nullptr) != 1) {
        fail("final");
    }
    // A finalised context takes no more updates until it is initialised again.
    Reset();
}

void OpenSslDigest::Reset()
{
    if (EVP_DigestInit_ex(m_context->ctx.get(), m_context->md.get(), nullptr) != 1) {
        fail("init");
    }
    m_bAddData = false;
}

// Empty because EVP does its own block buffering and compression inside update and final.
void OpenSslDigest::Transform() {}

int OpenSslDigest::size() const
{
    return EVP_MD_get_size(m_context->md.get());
}
