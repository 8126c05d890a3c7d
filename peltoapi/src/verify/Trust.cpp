#include "verify/Trust.h"

#include "verify/CheckStatus.h"

#include "peltoapi.h"
#include "trace/Trace.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <vector>

namespace peltoapi::verify {

namespace {

constexpr std::size_t kMaxCrlBytes = 32u << 20;
constexpr std::size_t kMaxCrlSources = 3;

// What the verification callback let pass: a CRL check that found no usable
// CRL. Everything else stops the verification.
struct CallbackState {
    bool crlMissing = false;
    int crlError = 0;
};

bool isCrlAvailabilityError(int error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
    case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
        return true;
    default:
        return false;
    }
}

int verifyCallback(int ok, X509_STORE_CTX* ctx)
{
    if (ok != 0) return ok;
    const int error = X509_STORE_CTX_get_error(ctx);
    auto* state = static_cast<CallbackState*>(X509_STORE_CTX_get_app_data(ctx));
    if (state != nullptr && isCrlAvailabilityError(error)) {
        state->crlMissing = true;
        state->crlError = error;
        return 1;
    }
    return 0;
}

std::vector<std::string> distributionPointUrls(X509* cert)
{
    std::vector<std::string> urls;
    DistPointsPtr points(
        static_cast<STACK_OF(DIST_POINT)*>(X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr)));
    if (!points) return urls;
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
        if (point->distpoint == nullptr || point->distpoint->type != 0) continue;
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int k = 0; k < sk_GENERAL_NAME_num(names); ++k) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, k);
            if (name->type != GEN_URI) continue;
            const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
            std::string url(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                            static_cast<std::size_t>(ASN1_STRING_length(uri)));
            if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) urls.push_back(std::move(url));
        }
    }
    return urls;
}

CrlPtr parseCrl(const std::string& body)
{
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(body.size())));
    if (!crl) {
        ossl::Ptr<BIO> bio(BIO_new_mem_buf(body.data(), static_cast<int>(body.size())));
        if (bio) crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, ossl::noPrompt, nullptr));
    }
    ossl::clearErrors();
    return crl;
}

// The CRLs of the signer certificate's distribution points; the first
// source that answers with a CRL is enough.
void downloadCrls(X509* cert, STACK_OF(X509_CRL)* into, const NetworkOptions& network)
{
    const auto urls = distributionPointUrls(cert);
    for (std::size_t i = 0; i < urls.size() && i < kMaxCrlSources; ++i) {
        const HttpReply reply = httpGet(urls[i], network, kMaxCrlBytes);
        if (!reply.ok) {
            detail::trace(detail::kTraceWarning, "CRL", urls[i] + ": " + reply.error);
            continue;
        }
        CrlPtr crl = parseCrl(reply.body);
        if (!crl) {
            detail::trace(detail::kTraceWarning, "CRL", urls[i] + ": no CRL in the answer");
            continue;
        }
        if (sk_X509_CRL_push(into, crl.get()) <= 0) throw std::bad_alloc();
        crl.release();
        detail::trace(detail::kTraceDebug, "CRL", urls[i] + ": loaded");
        return;
    }
}

std::string validityText(const X509* cert)
{
    const auto from = toTime(X509_get0_notBefore(cert));
    const auto until = toTime(X509_get0_notAfter(cert));
    return "gültig vom " + (from ? formatTime(*from) : std::string("?")) + " bis " +
           (until ? formatTime(*until) : std::string("?"));
}

bool validAt(const X509* cert, std::time_t when)
{
    const auto from = toTime(X509_get0_notBefore(cert));
    const auto until = toTime(X509_get0_notAfter(cert));
    return from && until && *from <= when && when <= *until;
}

[[noreturn]] void chainFailure(X509_STORE_CTX* ctx, const ChainRequest& request)
{
    const int error = X509_STORE_CTX_get_error(ctx);
    X509* current = X509_STORE_CTX_get_current_cert(ctx);
    if (current == nullptr) current = request.signer;
    detail::trace(detail::kTraceInfo, "chain",
                  std::string("verification failed at depth ") + std::to_string(X509_STORE_CTX_get_error_depth(ctx)) +
                      ": " + X509_verify_cert_error_string(error));
    ossl::clearErrors();
    const std::string label = certLabel(current);
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        throw Invalid(PELTO_E_CERT_EXPIRED,
                      "Das Zertifikat " + label + " ist abgelaufen (" + validityText(current) + ").");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        throw Invalid(PELTO_E_CERT_EXPIRED,
                      "Das Zertifikat " + label + " ist noch nicht gültig (" + validityText(current) + ").");
    case X509_V_ERR_CERT_REVOKED:
        throw Invalid(PELTO_E_CERT_REVOKED, "Das Zertifikat " + label + " wurde gesperrt.");
    case X509_V_ERR_INVALID_PURPOSE:
        throw Invalid(PELTO_E_NO_SIGNING_KEY_USAGE,
                      request.purpose == Purpose::TimeStamping
                          ? "Das Zertifikat " + label + " ist nicht für Zeitstempel zugelassen."
                          : "Das Zertifikat " + label + " ist für diesen Zweck nicht zugelassen.");
    default:
        throw Invalid(PELTO_E_CHAIN, "Für das Zertifikat " + label +
                                         " lässt sich keine Kette zu einem vertrauenswürdigen "
                                         "Stammzertifikat bilden.");
    }
}

} // namespace

TrustStore::TrustStore(const std::filesystem::path& folder) : store_(X509_STORE_new())
{
    if (!store_) throw std::bad_alloc();
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store_.get(), X509_LOOKUP_hash_dir());
    if (lookup == nullptr) throw std::bad_alloc();
    if (!folder.empty()) X509_LOOKUP_add_dir(lookup, folder.c_str(), X509_FILETYPE_PEM);
    ossl::clearErrors();
}

ChainResult verifyChain(const TrustStore& trust, const ChainRequest& request, const NetworkOptions& network)
{
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    CrlStackPtr crls(sk_X509_CRL_new_null());
    if (!ctx || !crls) throw std::bad_alloc();
    if (request.crlCheck) {
        for (int i = 0; request.crls != nullptr && i < sk_X509_CRL_num(request.crls); ++i) {
            X509_CRL* crl = sk_X509_CRL_value(request.crls, i);
            if (sk_X509_CRL_push(crls.get(), crl) <= 0) throw std::bad_alloc();
            X509_CRL_up_ref(crl);
        }
        downloadCrls(request.signer, crls.get(), network);
    }
    if (X509_STORE_CTX_init(ctx.get(), trust.get(), request.signer, request.untrusted) != 1) {
        throw std::runtime_error("X509_STORE_CTX_init: " + ossl::takeErrors());
    }
    unsigned long flags = 0;
    if (request.model == Model::Chain) flags |= X509_V_FLAG_NO_CHECK_TIME;
    if (request.crlCheck) flags |= X509_V_FLAG_CRL_CHECK;
    X509_VERIFY_PARAM_set_flags(X509_STORE_CTX_get0_param(ctx.get()), flags);
    X509_STORE_CTX_set_purpose(ctx.get(), request.purpose == Purpose::TimeStamping ? X509_PURPOSE_TIMESTAMP_SIGN
                                                                                   : X509_PURPOSE_ANY);
    if (request.crlCheck) X509_STORE_CTX_set0_crls(ctx.get(), crls.get());
    CallbackState state;
    X509_STORE_CTX_set_app_data(ctx.get(), &state);
    X509_STORE_CTX_set_verify_cb(ctx.get(), verifyCallback);

    if (X509_verify_cert(ctx.get()) <= 0) chainFailure(ctx.get(), request);
    ossl::clearErrors();

    ChainResult result;
    result.chain.reset(X509_STORE_CTX_get1_chain(ctx.get()));
    if (!result.chain || sk_X509_num(result.chain.get()) < 1) throw std::runtime_error("verified chain is empty");
    if (state.crlMissing) {
        result.revocationUnknown = true;
        result.revocationNote = "Der Sperrstatus des Zertifikats " + certLabel(request.signer) +
                                " kann nicht geprüft werden: keine gültige Sperrliste verfügbar.";
        detail::trace(detail::kTraceWarning, "chain",
                      std::string("CRL check incomplete: ") + X509_verify_cert_error_string(state.crlError));
    }

    if (request.model == Model::Chain) {
        std::time_t when = request.signingTime;
        for (int i = 0; i < sk_X509_num(result.chain.get()); ++i) {
            X509* cert = sk_X509_value(result.chain.get(), i);
            if (!validAt(cert, when)) {
                throw Invalid(PELTO_E_CERT_EXPIRED, "Das Zertifikat " + certLabel(cert) + " war am " +
                                                        formatTime(when) + " nicht gültig (" + validityText(cert) +
                                                        ").");
            }
            const auto start = toTime(X509_get0_notBefore(cert));
            if (!start)
                throw Invalid(PELTO_E_CERT_EXPIRED,
                              "Das Zertifikat " + certLabel(cert) + " hat keine lesbare Gültigkeit.");
            when = *start;
        }
    }
    return result;
}

std::optional<std::time_t> toTime(const ASN1_TIME* time)
{
    if (time == nullptr) return std::nullopt;
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1) {
        ossl::clearErrors();
        return std::nullopt;
    }
    return ::timegm(&tm);
}

std::string formatTime(std::time_t time)
{
    std::tm tm{};
    if (::localtime_r(&time, &tm) == nullptr) return "?";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &tm);
    return buf;
}

} // namespace peltoapi::verify
