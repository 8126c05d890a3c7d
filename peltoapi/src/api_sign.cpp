// Entry points of the main library that sign files with store certificates
// as CMS signatures: detached (.p7s) and enveloping (.p7m).
//
// A store-mode signing call needs an open session of the certificate it
// names (PELTO_E_NO_SESSION for NULL or a closed handle,
// PELTO_E_SESSION_MISMATCH for a session of another certificate); only
// SignDocumentDetached, which has no session argument, unlocks the key for
// itself. The digest is the call's, never the session's. A time-stamp
// address set on the calling thread (setTsServerUrl) is taken by the call
// at its start: the signature then carries a time stamp of its value. The
// path of the call and the body that makes the file are shared with the
// card calls (SigningCall.h).

#include "EntryPoint.h"

#include "cms/CmsFiles.h"

namespace {

int signCms(const char* entry, const char* in, const char* out, int index, PELTO_SESSION handle, int hash,
            cms::CmsFileKind kind)
{
    return signingCall(entry, in, out, hash, storeSessionKey(index, handle),
                       [kind](const SigningCall& call) { return signCmsFile(call, kind); });
}

} // namespace

extern "C" {

int SignDocumentDetached2008(const char* in, const char* out, int index, PELTO_SESSION session, int hash)
{
    return signCms("SignDocumentDetached2008", in, out, index, session, hash, cms::CmsFileKind::Detached);
}

int SignDocumentEnveloped2008(const char* in, const char* out, int index, PELTO_SESSION session, int hash)
{
    return signCms("SignDocumentEnveloped2008", in, out, index, session, hash, cms::CmsFileKind::Enveloping);
}

int SignDocumentEnveloped(const char* in, const char* out, int index, PELTO_SESSION session)
{
    return signCms("SignDocumentEnveloped", in, out, index, session, PELTO_HASH_SHA256, cms::CmsFileKind::Enveloping);
}

int SignDocumentDetached(const char* in, const char* out, int index, void*)
{
    return signingCall("SignDocumentDetached", in, out, PELTO_HASH_SHA256, unlockedStoreKey(index, PELTO_HASH_SHA256),
                       [](const SigningCall& call) { return signCmsFile(call, cms::CmsFileKind::Detached); });
}

} // extern "C"
