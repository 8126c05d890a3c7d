/*
 * Turns a certificate's index in the store into a session holding its unlocked key, either for the
 * caller alone or registered under a handle. unlockStoreSession does the checks, the lookup and
 * the unlocking; openStoreSession builds on it and adds the registration. Failures are traced
 * under the caller's entry name and come back as nullptr with a code.
 */
#include "session/Sessions.h"

#include "cms/CmsError.h"
#include "cms/SignedData.h"
#include "trace/Trace.h"

namespace peltoapi::detail {

// Members are initialised in the order the class declares them, so key_ must stay declared before
// prepared_ and signer_: both are built from key_, as the parameter has already been moved from.
Session::Session(std::string storeName, std::vector<unsigned char> certificateDer, int hashAlgo,
                 store::UnlockedKey key)
    : storeName_(std::move(storeName)), certificateDer_(std::move(certificateDer)), hashAlgo_(hashAlgo),
      key_(std::move(key)), prepared_(cms::prepareSigner(key_.certificate.get(), key_.chain.get())),
      signer_(key_.key.get())
{
    try {
        signer_.prepare(cms::digestOfNumber(hashAlgo_));
    } catch (const cms::CmsError&) {
        // A digest the key cannot sign with fails the signature that asks
        // for it, with its reason, as it would unprepared.
    }
}

std::shared_ptr<Session> unlockStoreSession(const char* entry, const std::filesystem::path& storeFolder, int index,
                                            int hashAlgo, int* code)
{
    // Checked before the store is touched, so a bad digest number is reported even when the index
    // is wrong too.
    if (hashAlgo < PELTO_HASH_SHA1 || hashAlgo > PELTO_HASH_RIPEMD160) {
        trace(kTraceError, entry, "digest number " + std::to_string(hashAlgo) + " is none of 0-4");
        *code = PELTO_E_UNSUPPORTED_DIGEST;
        return nullptr;
    }
    std::string error;
    auto lookup = store::findEntry(storeFolder, index, &error);
    // An empty lookup means the search itself failed; a lookup without an entry means it ran but
    // found nothing at this index. The two get different codes.
    if (!lookup) {
        trace(kTraceError, entry, error);
        *code = PELTO_E_INPUT_OPEN;
        return nullptr;
    }
    if (!lookup->entry) {
        trace(kTraceError, entry, "no certificate with index " + std::to_string(index));
        *code = PELTO_E_CERT_NOT_FOUND;
        return nullptr;
    }
    store::StoreEntry& chosen = *lookup->entry;
    // unlockKey is handed the caller's code, and the failure branch below leaves it as it is.
    auto key = store::unlockKey(chosen, code, &error);
    if (!key) {
        trace(kTraceError, entry, "no session: " + error);
        return nullptr;
    }
    *code = PELTO_OK;
    // chosen refers into lookup, so its certificate bytes can be moved out here, after unlockKey
    // has used the entry.
    return std::make_shared<Session>(chosen.name, std::move(chosen.der), hashAlgo, std::move(*key));
}

PELTO_SESSION openStoreSession(const char* entry, const std::filesystem::path& storeFolder, int index,
                               int hashAlgo, int* code)
{
    auto session = unlockStoreSession(entry, storeFolder, index, hashAlgo, code);
    if (!session) return nullptr;
    // Everything that may throw comes before the session is registered, so
    // that no registered session can get lost on the way out.
    const std::string opened = "session opened on '" + session->storeName() + "'";
    // The move leaves session empty, which is why the trace text is built from its name
    // beforehand.
    PELTO_SESSION handle = SessionRegistry::instance().add(std::move(session));
    trace(kTraceInfo, entry, opened);
    *code = PELTO_OK;
    return handle;
}

} // namespace peltoapi::detail
