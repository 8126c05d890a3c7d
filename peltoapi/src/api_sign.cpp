// Entry points of the main library that sign files with store certificates
// as CMS signatures: detached (.p7s) and enveloping (.p7m).
//
// A store-mode signing call needs an open session of the certificate it
// names (PELTO_E_NO_SESSION for NULL or a closed handle,
// PELTO_E_SESSION_MISMATCH for a session of another certificate); only
// SignDocumentDetached, which has no session argument, unlocks the key for
// itself. The digest is the call's, never the session's. A time-stamp
// address set on the calling thread (setTsServerUrl) is taken by the call
// at its start: the signature then carries a time stamp of its value.

#include "EntryPoint.h"

#include "SignatureTimestamp.h"
#include "TsaAddress.h"
#include "cms/CmsError.h"
#include "cms/CmsFiles.h"

#include <memory>
#include <string>

namespace {

// `tsa`: the address of the signature time stamp; empty for none.
int signWith(const char* entry, const char* in, const char* out, cms::CmsFileKind kind,
             std::shared_ptr<Session> session, const EVP_MD* md, const peltoapi::settings::Settings& settings,
             const std::string& tsa)
{
    SessionKey key(std::move(session));
    if (!usableForSignatures(key.certificate())) {
        trace(kTraceError, entry, "the certificate's key usage is not for signatures");
        return PELTO_E_NO_SIGNING_KEY_USAGE;
    }
    try {
        cms::SignedDataOptions options;
        if (!tsa.empty()) options.signatureTimestamp = peltoapi::detail::signatureTimestamp(entry, tsa, settings, md);
        cms::signFile(in, out, kind, key, md, options);
    } catch (const peltoapi::Error& e) {
        trace(kTraceError, entry, e.what());
        return e.code();
    }
    return PELTO_OK;
}

// The signing calls with a session argument.
int signInSession(const char* entry, const char* in, const char* out, int index, PELTO_SESSION handle, int hash,
                  cms::CmsFileKind kind)
{
    const std::string tsa = peltoapi::detail::takePendingTsa();
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        const EVP_MD* md = digestOfCall(entry, hash);
        if (md == nullptr) return PELTO_E_UNSUPPORTED_DIGEST;
        std::shared_ptr<Session> session;
        if (int code = sessionOfCall(entry, settings->storeFolder, index, handle, session); code != PELTO_OK) {
            return code;
        }
        return signWith(entry, in, out, kind, std::move(session), md, *settings, tsa);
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
    const std::string tsa = peltoapi::detail::takePendingTsa();
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        int code = PELTO_OK;
        auto session = peltoapi::detail::unlockStoreSession(entry, settings->storeFolder, index, PELTO_HASH_SHA256,
                                                            &code);
        if (!session) return code;
        return signWith(entry, in, out, cms::CmsFileKind::Detached, std::move(session),
                        digestOfCall(entry, PELTO_HASH_SHA256), *settings, tsa);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // extern "C"
