/*
 * Leads a signing call through a fixed series of checks and hands the body one bundle of what
 * passed them. The key source is a function called late in that series: one factory looks up an
 * open session, the other unlocks a store key, and both wrap the session in a SessionKey. A check
 * fails by returning a code or by throwing inside guarded; either way the result is traced before
 * the call returns.
 */
#include "SigningCall.h"

#include "CallSettings.h"
#include "StoreSigning.h"
#include "TsaAddress.h"
#include "entry.h"
#include "trace/Trace.h"

#include <zvplatform/beneath.h>
#include <zvplatform/files.h>

#include <string>
#include <sys/stat.h>

namespace peltoapi::detail {

int signingCall(const char* entry, const char* in, const char* out, int hash, const KeyOfCall& keyOf,
                const std::function<int(const SigningCall&)>& body, const CallForm& form) noexcept
{
    // Stands outside guarded, so the string also outlives the body, which sees it only by
    // reference.
    const std::string tsa = takePendingTsa();
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (form.writesFile) {
            if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        } else if (in == nullptr || *in == '\0') {
            return PELTO_E_INVALID_ARGUMENT;
        }
        // An empty std::function tests false, so the default form passes straight on to the
        // digest.
        if (form.checkArguments) {
            if (int code = form.checkArguments(); code != PELTO_OK) return code;
        }
        const EVP_MD* md = digestOfCall(entry, hash);
        if (md == nullptr) return PELTO_E_UNSUPPORTED_DIGEST;
        std::unique_ptr<cms::SignatureKey> key = keyOf(entry, *settings);
        if (!usableForSignatures(key->certificate())) {
            trace(kTraceError, entry, "the certificate's key usage is not for signatures");
            return PELTO_E_NO_SIGNING_KEY_USAGE;
        }
        // The input is opened once, here: every later step (the kind of the
        // file, its pages, its bytes) reads that very file through the
        // descriptor's name, whatever is put at the caller's name
        // meanwhile.
        std::string why;
        struct stat status {};
        const zv::platform::UniqueFd input = zv::platform::openRegularFile(in, &why, &status);
        if (!input.valid()) throw Error(PELTO_E_INPUT_OPEN, why, "Das Dokument kann nicht gelesen werden.");
        zv::platform::DescriptorName name;
        if (!name.assign(input.get(), &why)) throw Error(PELTO_E_INPUT_OPEN, why);
        // The bundle owns nothing: it points at name, key, settings and tsa, which are locals of
        // this call. A body must finish its work before it returns and keep none of these
        // pointers.
        const SigningCall call{entry, name.path().c_str(), form.writesFile ? out : nullptr, *settings, hash, md, tsa,
                               *key};
        return body(call);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

KeyOfCall storeSessionKey(int index, PELTO_SESSION handle)
{
    // Index and handle are copied because the lambda runs later; the session is looked up then,
    // with the settings of that call.
    return [index, handle](const char* entry, const settings::Settings& settings) {
        std::shared_ptr<Session> session;
        if (int code = sessionOfCall(entry, settings.storeFolder, index, handle, session); code != PELTO_OK) {
            throw Error(code, "no session of store certificate " + std::to_string(index));
        }
        // The key holds its own share of the session, so the session object lives at least as long
        // as the key.
        return std::unique_ptr<cms::SignatureKey>(std::make_unique<SessionKey>(std::move(session)));
    };
}

KeyOfCall unlockedStoreKey(int index, int hash)
{
    return [index, hash](const char* entry, const settings::Settings& settings) {
        int code = PELTO_OK;
        auto session = unlockStoreSession(entry, settings.storeFolder, index, hash, &code);
        // The code comes back through the pointer, and the exception carries it out as the result
        // of the call.
        if (!session) throw Error(code, "store certificate " + std::to_string(index) + " does not unlock");
        return std::unique_ptr<cms::SignatureKey>(std::make_unique<SessionKey>(std::move(session)));
    };
}

} // namespace peltoapi::detail
