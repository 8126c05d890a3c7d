#pragma once
// OpenSSL, wrapped once: every handle in a std::unique_ptr that frees it, and
// one function that turns the thread's error queue into our message.

#include <openssl/types.h>

// Types of OpenSSL headers this one does not pull in.
struct stack_st_X509;
struct stack_st_X509_CRL;
struct stack_st_DIST_POINT;
typedef struct PKCS12_st PKCS12;
typedef struct pkcs7_st PKCS7;
typedef struct CMS_ContentInfo_st CMS_ContentInfo;
typedef struct TS_resp_st TS_RESP;
typedef struct TS_req_st TS_REQ;
typedef struct TS_msg_imprint_st TS_MSG_IMPRINT;
typedef struct TS_tst_info_st TS_TST_INFO;
typedef struct ESS_signing_cert ESS_SIGNING_CERT;
typedef struct ESS_signing_cert_v2_st ESS_SIGNING_CERT_V2;
typedef struct ocsp_request_st OCSP_REQUEST;
typedef struct ocsp_basic_response_st OCSP_BASICRESP;
typedef struct ocsp_cert_id_st OCSP_CERTID;

#include <memory>
#include <string>
#include <vector>

namespace peltoapi::ossl {

// The release of every kind of OpenSSL object the system holds. A kind
// that is missing here is added here, never given a deleter of its own
// elsewhere.
struct Free {
    void operator()(BIO* p) const noexcept;
    void operator()(X509* p) const noexcept;
    void operator()(X509_NAME* p) const noexcept;
    void operator()(X509_CRL* p) const noexcept;
    void operator()(X509_STORE* p) const noexcept;
    void operator()(X509_STORE_CTX* p) const noexcept;
    void operator()(X509_ALGOR* p) const noexcept;
    void operator()(EVP_PKEY* p) const noexcept;
    void operator()(EVP_PKEY_CTX* p) const noexcept;
    void operator()(EVP_MD* p) const noexcept;
    void operator()(EVP_MD_CTX* p) const noexcept;
    void operator()(EVP_CIPHER* p) const noexcept;
    void operator()(EVP_CIPHER_CTX* p) const noexcept;
    void operator()(RSA_PSS_PARAMS* p) const noexcept;
    void operator()(PKCS7* p) const noexcept;
    void operator()(PKCS12* p) const noexcept;
    void operator()(CMS_ContentInfo* p) const noexcept;
    void operator()(TS_RESP* p) const noexcept;
    void operator()(TS_REQ* p) const noexcept;
    void operator()(TS_MSG_IMPRINT* p) const noexcept;
    void operator()(BIGNUM* p) const noexcept;
    void operator()(TS_TST_INFO* p) const noexcept;
    void operator()(ESS_SIGNING_CERT* p) const noexcept;
    void operator()(ESS_SIGNING_CERT_V2* p) const noexcept;
    void operator()(OCSP_REQUEST* p) const noexcept;
    void operator()(OCSP_RESPONSE* p) const noexcept;
    void operator()(OCSP_BASICRESP* p) const noexcept;
    void operator()(OCSP_CERTID* p) const noexcept;
    void operator()(ASN1_OBJECT* p) const noexcept;
    // Every string type: ASN1_TIME, ASN1_BIT_STRING, ASN1_OCTET_STRING ...
    void operator()(ASN1_STRING* p) const noexcept;
    // The stacks free their elements too.
    void operator()(stack_st_X509* p) const noexcept;
    void operator()(stack_st_X509_CRL* p) const noexcept;
    void operator()(stack_st_DIST_POINT* p) const noexcept;
    // Bytes OpenSSL allocated for the caller (i2d_* encodings,
    // ASN1_STRING_to_UTF8's text).
    void operator()(unsigned char* p) const noexcept;
};

template <class T>
using Ptr = std::unique_ptr<T, Free>;

// The DER encoding of `object` by `i2d` (i2d_X509, i2d_CMS_ContentInfo
// ...); empty when encoding fails, with the reason in the error queue.
template <class I2d, class T>
std::vector<unsigned char> encode(I2d i2d, T* object)
{
    unsigned char* raw = nullptr;
    const int length = i2d(object, &raw);
    const Ptr<unsigned char> owned(raw);
    if (length <= 0 || raw == nullptr) return {};
    return std::vector<unsigned char>(raw, raw + length);
}

// The error queue of the calling thread as one line ("reason; reason"), or
// `fallback` when it is empty. The queue is empty afterwards.
std::string takeErrors(const char* fallback = "unknown OpenSSL failure");

// Clears the error queue of the calling thread.
void clearErrors() noexcept;

// A PEM pass-phrase callback that never asks: whatever OpenSSL reads through
// it cannot prompt on a terminal.
int noPrompt(char* buf, int size, int rwflag, void* userdata) noexcept;

} // namespace peltoapi::ossl
