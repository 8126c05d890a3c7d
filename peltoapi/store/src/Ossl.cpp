/*
 * Releases OpenSSL objects through one overloaded functor, and turns OpenSSL's per-thread error
 * queue into text or empties it.
 */
#include "peltoapi/store/Ossl.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

namespace peltoapi::ossl {

// Frees the whole chain, so a filter BIO pushed onto a sink needs only its head owned.
void Free::operator()(BIO* p) const noexcept { BIO_free_all(p); }
void Free::operator()(X509* p) const noexcept { X509_free(p); }
void Free::operator()(X509_NAME* p) const noexcept { X509_NAME_free(p); }
void Free::operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
void Free::operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
void Free::operator()(CMS_ContentInfo* p) const noexcept { CMS_ContentInfo_free(p); }
void Free::operator()(TS_RESP* p) const noexcept { TS_RESP_free(p); }
void Free::operator()(ASN1_BIT_STRING* p) const noexcept { ASN1_BIT_STRING_free(p); }
// Frees the certificates along with the stack, so none of them may have another owner that did not
// take its own reference.
void Free::operator()(stack_st_X509* p) const noexcept { sk_X509_pop_free(p, X509_free); }
void Free::operator()(EVP_MD_CTX* p) const noexcept { EVP_MD_CTX_free(p); }

// Drains the queue, oldest error first, joining entries with "; ". A second call therefore gets
// only the fallback unless new errors were queued.
std::string takeErrors(const char* fallback)
{
    std::string text;
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(e, line, sizeof line);
        if (!text.empty()) text += "; ";
        const char* reason = ERR_reason_error_string(e);
        // Codes without a registered reason string fall back to the full formatted line.
        text += reason != nullptr ? reason : line;
    }
    return text.empty() ? std::string(fallback) : text;
}

void clearErrors() noexcept { ERR_clear_error(); }

// Password callback that reports failure, which keeps OpenSSL from asking on the terminal.
int noPrompt(char*, int, int, void*) noexcept { return -1; }

} // namespace peltoapi::ossl
