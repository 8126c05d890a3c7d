#pragma once
// OpenSSL, wrapped once: every handle in a std::unique_ptr that frees it, and
// one function that turns the thread's error queue into our message.

#include <openssl/types.h>

// Types of OpenSSL headers this one does not pull in.
struct stack_st_X509;
typedef struct PKCS12_st PKCS12;
typedef struct CMS_ContentInfo_st CMS_ContentInfo;
typedef struct TS_resp_st TS_RESP;

#include <memory>
#include <string>

namespace peltoapi::ossl {

struct Free {
    void operator()(BIO* p) const noexcept;
    void operator()(X509* p) const noexcept;
    void operator()(X509_NAME* p) const noexcept;
    void operator()(EVP_PKEY* p) const noexcept;
    void operator()(PKCS12* p) const noexcept;
    void operator()(CMS_ContentInfo* p) const noexcept;
    void operator()(TS_RESP* p) const noexcept;
    void operator()(ASN1_BIT_STRING* p) const noexcept;
    void operator()(stack_st_X509* p) const noexcept; // frees the certificates too
    void operator()(EVP_MD_CTX* p) const noexcept;
};

template <class T>
using Ptr = std::unique_ptr<T, Free>;

// The error queue of the calling thread as one line ("reason; reason"), or
// `fallback` when it is empty. The queue is empty afterwards.
std::string takeErrors(const char* fallback = "unknown OpenSSL failure");

// Clears the error queue of the calling thread.
void clearErrors() noexcept;

// A PEM pass-phrase callback that never asks: whatever OpenSSL reads through
// it cannot prompt on a terminal.
int noPrompt(char* buf, int size, int rwflag, void* userdata) noexcept;

} // namespace peltoapi::ossl
