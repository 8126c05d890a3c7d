#include "SigningCall.h"

#include "CallSettings.h"
#include "StoreSigning.h"
#include "TsaAddress.h"
#include "entry.h"
#include "trace/Trace.h"

namespace peltoapi::detail {

int signingCall(const char* entry, const char* in, const char* out, int hash, const KeyOfCall& keyOf,
                const std::function<int(const SigningCall&)>& body, const CallForm& form) noexcept
{
    const std::string tsa = takePendingTsa();
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (form.writesFile) {
            if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        } else if (in == nullptr || *in == '\0') {
            return PELTO_E_INVALID_ARGUMENT;
        }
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
        const SigningCall call{entry, in, form.writesFile ? out : nullptr, *settings, hash, md, tsa, *key};
        return body(call);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

KeyOfCall storeSessionKey(int index, PELTO_SESSION handle)
{
    return [index, handle](const char* entry, const settings::Settings& settings) {
        std::shared_ptr<Session> session;
        if (int code = sessionOfCall(entry, settings.storeFolder, index, handle, session); code != PELTO_OK) {
            throw Error(code, "no session of store certificate " + std::to_string(index));
        }
        return std::unique_ptr<cms::SignatureKey>(std::make_unique<SessionKey>(std::move(session)));
    };
}

KeyOfCall unlockedStoreKey(int index, int hash)
{
    return [index, hash](const char* entry, const settings::Settings& settings) {
        int code = PELTO_OK;
        auto session = unlockStoreSession(entry, settings.storeFolder, index, hash, &code);
        if (!session) throw Error(code, "store certificate " + std::to_string(index) + " does not unlock");
        return std::unique_ptr<cms::SignatureKey>(std::make_unique<SessionKey>(std::move(session)));
    };
}

} // namespace peltoapi::detail
