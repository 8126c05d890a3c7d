/*
 * Gives the non-template half of the wrapper its bodies: the deleters that Ptr runs when a handle
 * goes out of scope, and the helpers around the thread's error queue. Each deleter forwards to the
 * matching OpenSSL release function, picked by overload on the pointer type. A failed call leaves
 * its reasons in the queue; takeErrors drains them into a message, while clearErrors drops them.
 */
#include "peltoapi/ossl/Ossl.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace peltoapi::ossl {

// Frees the whole chain from p on, so a BIO pushed onto another must not have a Ptr of its own as
// well.
void Free::operator()(BIO* p) const noexcept { BIO_free_all(p); }
void Free::operator()(X509* p) const noexcept { X509_free(p); }
void Free::operator()(X509_NAME* p) const noexcept { X509_NAME_free(p); }
void Free::operator()(X509_CRL* p) const noexcept { X509_CRL_free(p); }
void Free::operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
void Free::operator()(X509_STORE_CTX* p) const noexcept { X509_STORE_CTX_free(p); }
void Free::operator()(X509_ALGOR* p) const noexcept { X509_ALGOR_free(p); }
void Free::operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
void Free::operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
void Free::operator()(EVP_MD* p) const noexcept { EVP_MD_free(p); }
void Free::operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }
void Free::operator()(EVP_CIPHER* p) const noexcept { EVP_CIPHER_free(p); }
void Free::operator()(EVP_CIPHER_CTX* p) const noexcept { EVP_CIPHER_CTX_free(p); }
void Free::operator()(RSA_PSS_PARAMS* p) const noexcept { RSA_PSS_PARAMS_free(p); }
void Free::operator()(PKCS7* p) const noexcept { PKCS7_free(p); }
void Free::operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
void Free::operator()(CMS_ContentInfo* p) const noexcept { CMS_ContentInfo_free(p); }
void Free::operator()(TS_RESP* p) const noexcept { TS_RESP_free(p); }
void Free::operator()(TS_REQ* p) const noexcept { TS_REQ_free(p); }
void Free::operator()(TS_MSG_IMPRINT* p) const noexcept { TS_MSG_IMPRINT_free(p); }
void Free::operator()(BIGNUM* p) const noexcept { BN_free(p); }
void Free::operator()(TS_TST_INFO* p) const noexcept { TS_TST_INFO_free(p); }
void Free::operator()(ESS_SIGNING_CERT* p) const noexcept { ESS_SIGNING_CERT_free(p); }
void Free::operator()(ESS_SIGNING_CERT_V2* p) const noexcept { ESS_SIGNING_CERT_V2_free(p); }
void Free::operator()(OCSP_REQUEST* p) const noexcept { OCSP_REQUEST_free(p); }
void Free::operator()(OCSP_RESPONSE* p) const noexcept { OCSP_RESPONSE_free(p); }
void Free::operator()(OCSP_BASICRESP* p) const noexcept { OCSP_BASICRESP_free(p); }
void Free::operator()(OCSP_CERTID* p) const noexcept { OCSP_CERTID_free(p); }
void Free::operator()(ASN1_OBJECT* p) const noexcept { ASN1_OBJECT_free(p); }
void Free::operator()(ASN1_STRING* p) const noexcept { ASN1_STRING_free(p); }
// Calls X509_free on each element before freeing the stack. A stack whose certificates are only
// borrowed must not be held in this Ptr, or they would be released twice.
void Free::operator()(stack_st_X509* p) const noexcept { sk_X509_pop_free(p, X509_free); }
void Free::operator()(stack_st_X509_CRL* p) const noexcept { sk_X509_CRL_pop_free(p, X509_CRL_free); }
void Free::operator()(stack_st_DIST_POINT* p) const noexcept { CRL_DIST_POINTS_free(p); }
// Only for memory from OpenSSL's allocator, never from new.
void Free::operator()(unsigned char* p) const noexcept { OPENSSL_free(p); }

std::string takeErrors(const char* fallback)
{
    std::string text;
    // ERR_get_error removes the oldest entry and returns 0 once none is left, so reasons appear in
    // the order they were raised: two entries A and B give "A; B".
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(e, line, sizeof line);
        if (!text.empty()) text += "; ";
        // Null when OpenSSL has no text for the code, as with system errors; the formatted code in
        // `line` then stands in.
        const char* reason = ERR_reason_error_string(e);
        text += reason != nullptr ? reason : line;
    }
    // `fallback` must not be null, since a std::string is built from it.
    return text.empty() ? std::string(fallback) : text;
}

void clearErrors() noexcept { ERR_clear_error(); }

// A negative length makes the PEM read fail, whereas 0 could pass for an empty pass phrase.
int noPrompt(char*, int, int, void*) noexcept { return -1; }

} // namespace peltoapi::ossl
