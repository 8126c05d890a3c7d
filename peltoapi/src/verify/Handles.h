/*
 * Gives OpenSSL objects a single owner, so that each is released when its handle leaves scope,
 * also when a check is left by an exception; the deleters hold no state, and the release function
 * is part of the handle's type.
 */
#pragma once
// Owning handles of the OpenSSL objects that only the checks use (the
// shared ones are in peltoapi/store/Ossl.h).

#include <peltoapi/store/Ossl.h>

#include <openssl/ess.h>
#include <openssl/ocsp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace peltoapi::verify {

// The release function is a template argument, so a handle needs no function pointer at run time
// and two handles with different release functions are different types.
template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* p) const noexcept
    {
        Release(p);
    }
};

// Frees the CRLs along with the stack, so the stack must own a reference to each one; a borrowed
// CRL needs its count raised before it is pushed, or it is freed twice.
struct CrlStackFree {
    void operator()(STACK_OF(X509_CRL)* p) const noexcept { sk_X509_CRL_pop_free(p, X509_CRL_free); }
};

using StorePtr = std::unique_ptr<X509_STORE, ReleaseWith<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, ReleaseWith<X509_STORE_CTX_free>>;
using CrlPtr = std::unique_ptr<X509_CRL, ReleaseWith<X509_CRL_free>>;
using CrlStackPtr = std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree>;
using CertStackPtr = ossl::Ptr<STACK_OF(X509)>;
using OcspRequestPtr = std::unique_ptr<OCSP_REQUEST, ReleaseWith<OCSP_REQUEST_free>>;
using OcspResponsePtr = std::unique_ptr<OCSP_RESPONSE, ReleaseWith<OCSP_RESPONSE_free>>;
using OcspBasicPtr = std::unique_ptr<OCSP_BASICRESP, ReleaseWith<OCSP_BASICRESP_free>>;
using OcspCertIdPtr = std::unique_ptr<OCSP_CERTID, ReleaseWith<OCSP_CERTID_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, ReleaseWith<TS_TST_INFO_free>>;
using EssCertPtr = std::unique_ptr<ESS_SIGNING_CERT, ReleaseWith<ESS_SIGNING_CERT_free>>;
using EssCertV2Ptr = std::unique_ptr<ESS_SIGNING_CERT_V2, ReleaseWith<ESS_SIGNING_CERT_V2_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, ReleaseWith<EVP_PKEY_CTX_free>>;
using MdPtr = std::unique_ptr<EVP_MD, ReleaseWith<EVP_MD_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, ReleaseWith<PKCS7_free>>;
using DistPointsPtr = std::unique_ptr<STACK_OF(DIST_POINT), ReleaseWith<CRL_DIST_POINTS_free>>;

} // namespace peltoapi::verify
