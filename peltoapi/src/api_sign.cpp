// Entry points of the main library that sign files with store certificates
// as CMS signatures: detached (.p7s) and enveloping (.p7m).
//
// A store-mode signing call needs an open session of the certificate it
// names (PELTO_E_NO_SESSION for NULL or a closed handle,
// PELTO_E_SESSION_MISMATCH for a session of another certificate); only
// SignDocumentDetached, which has no session argument, unlocks the key for
// itself. The digest is the call's, never the session's.

#include "peltoapi.h"

#include "CallSettings.h"
#include "cms/CmsError.h"
#include "cms/CmsFiles.h"
#include "entry.h"
#include "session/Sessions.h"
#include "trace/Trace.h"

#include <peltoapi/store/CertStore.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

using peltoapi::detail::callSettings;
using peltoapi::detail::guarded;
using peltoapi::detail::kTraceError;
using peltoapi::detail::Session;
using peltoapi::detail::SessionRegistry;
using peltoapi::detail::trace;
using peltoapi::detail::traceResult;
namespace cms = peltoapi::cms;
namespace store = peltoapi::store;

namespace {

// The key of a session. Only sign() touches the private key, and it holds
// the session's lock while it does; OpenSSL's set-up of the signer sees the
// certificate's public key (the store checked when it unlocked the key that
// the two belong together).
class SessionKey final : public cms::SignatureKey {
public:
    explicit SessionKey(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    X509* certificate() const override { return session_->certificate(); }
    stack_st_X509* chain() const override { return session_->chain(); }
    EVP_PKEY* cmsKey() const override { return X509_get0_pubkey(session_->certificate()); }
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data) override
    {
        auto lock = session_->use();
        return cms::signWithKey(session_->key(), md, data);
    }

private:
    std::shared_ptr<Session> session_;
};

// A certificate whose key usage leaves out both digitalSignature and
// nonRepudiation is not for signatures; one without the extension is.
bool usableForSignatures(X509* certificate)
{
    if ((X509_get_extension_flags(certificate) & EXFLAG_KUSAGE) == 0) return true;
    return (X509_get_key_usage(certificate) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

int signWith(const char* entry, const char* in, const char* out, cms::CmsFileKind kind,
             std::shared_ptr<Session> session, const EVP_MD* md)
{
    SessionKey key(std::move(session));
    if (!usableForSignatures(key.certificate())) {
        trace(kTraceError, entry, "the certificate's key usage is not for signatures");
        return PELTO_E_NO_SIGNING_KEY_USAGE;
    }
    try {
        cms::signFile(in, out, kind, key, md);
    } catch (const cms::CmsError& e) {
        trace(kTraceError, entry, e.what());
        return e.code();
    }
    return PELTO_OK;
}

// Checks the arguments every signing call has; PELTO_OK or the code.
int checkFiles(const char* in, const char* out)
{
    if (in == nullptr || out == nullptr || *in == '\0' || *out == '\0') return PELTO_E_INVALID_ARGUMENT;
    return PELTO_OK;
}

const EVP_MD* digestOf(const char* entry, int hash)
{
    const EVP_MD* md = cms::digestOfNumber(hash);
    if (md == nullptr) trace(kTraceError, entry, "digest number " + std::to_string(hash) + " is none of 0-4");
    return md;
}

// The signing calls with a session argument.
int signInSession(const char* entry, const char* in, const char* out, int index, PELTO_SESSION handle, int hash,
                  cms::CmsFileKind kind)
{
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        const EVP_MD* md = digestOf(entry, hash);
        if (md == nullptr) return PELTO_E_UNSUPPORTED_DIGEST;
        std::shared_ptr<Session> session = handle != nullptr ? SessionRegistry::instance().find(handle) : nullptr;
        if (!session) {
            trace(kTraceError, entry, "no open session");
            return PELTO_E_NO_SESSION;
        }
        std::string error;
        auto listing = store::listStore(settings->storeFolder, &error);
        if (!listing) {
            trace(kTraceError, entry, error);
            return PELTO_E_INPUT_OPEN;
        }
        if (index < 0 || static_cast<std::size_t>(index) >= listing->entries.size()) {
            trace(kTraceError, entry, "no certificate with index " + std::to_string(index));
            return PELTO_E_CERT_NOT_FOUND;
        }
        if (listing->entries[static_cast<std::size_t>(index)].der != session->certificateDer()) {
            trace(kTraceError, entry,
                  "the session belongs to '" + session->storeName() + "', not to index " + std::to_string(index));
            return PELTO_E_SESSION_MISMATCH;
        }
        return signWith(entry, in, out, kind, std::move(session), md);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // namespace

extern "C" {

int SignDocumentDetached2008(const char* in, const char* out, int index, PELTO_SESSION session, int hash)
{
    return signInSession("SignDocumentDetached2008", in, out, index, session, hash, cms::CmsFileKind::Detached);
}

int SignDocumentEnveloped2008(const char* in, const char* out, int index, PELTO_SESSION session, int hash)
{
    return signInSession("SignDocumentEnveloped2008", in, out, index, session, hash, cms::CmsFileKind::Enveloping);
}

int SignDocumentEnveloped(const char* in, const char* out, int index, PELTO_SESSION session)
{
    return signInSession("SignDocumentEnveloped", in, out, index, session, PELTO_HASH_SHA256,
                         cms::CmsFileKind::Enveloping);
}

int SignDocumentDetached(const char* in, const char* out, int index, void*)
{
    static constexpr const char* entry = "SignDocumentDetached";
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        int code = PELTO_OK;
        auto session = peltoapi::detail::unlockStoreSession(entry, settings->storeFolder, index, PELTO_HASH_SHA256,
                                                            &code);
        if (!session) return code;
        return signWith(entry, in, out, cms::CmsFileKind::Detached, std::move(session),
                        digestOf(entry, PELTO_HASH_SHA256));
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // extern "C"
