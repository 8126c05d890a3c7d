// Entry points of the main library for the certificates of the store and
// their sign sessions.

#include "EntryPoint.h"

#include <peltoapi/store/CertFields.h>
#include <peltoapi/store/CertStore.h>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <array>
#include <mutex>
#include <set>
#include <string>

namespace store = peltoapi::store;
namespace ossl = peltoapi::ossl;

namespace {

// The store as this call sees it; *code set when it cannot be listed.
std::optional<store::StoreListing> storeListing(const char* entry, int* code)
{
    // The settings are fetched anew on each call, so the listing follows the store folder
    // configured at that moment rather than one remembered from an earlier call.
    auto settings = callSettings(entry);
    if (!settings) {
        *code = PELTO_E_CONFIG;
        return std::nullopt;
    }
    std::string error;
    auto listing = store::listStore(settings->storeFolder, &error);
    if (!listing) {
        trace(kTraceError, entry, error);
        *code = PELTO_E_INPUT_OPEN;
        return std::nullopt;
    }
    // A damaged certificate does not fail the listing. It stays in the entries, counts towards
    // their number and is only named in the debug trace.
    if (peltoapi::detail::traceEnabled(kTraceDebug)) {
        trace(kTraceDebug, entry,
              "store " + settings->storeFolder.string() + ": " + std::to_string(listing->entries.size()) +
                  " certificates");
        for (const auto& e : listing->entries) {
            if (!e.problem.empty()) trace(kTraceDebug, entry, "'" + e.name + "' is damaged: " + e.problem);
        }
    }
    *code = PELTO_OK;
    return listing;
}

// The entry at `index` of the store as this call sees it: the store is
// listed, but only that entry's certificate is read. nullopt with *code set
// when the store cannot be listed or has no entry there.
std::optional<store::StoreEntry> storeEntry(const char* entry, int index, int* code)
{
    auto settings = callSettings(entry);
    if (!settings) {
        *code = PELTO_E_CONFIG;
        return std::nullopt;
    }
    std::string error;
    // The answer has two levels: an empty lookup means the folder could not be listed and error
    // says why, while a lookup without an entry means the listing worked but nothing stands at
    // this index.
    auto lookup = store::findEntry(settings->storeFolder, index, &error);
    if (!lookup) {
        trace(kTraceError, entry, error);
        *code = PELTO_E_INPUT_OPEN;
        return std::nullopt;
    }
    if (!lookup->entry) {
        *code = PELTO_E_CERT_NOT_FOUND;
        return std::nullopt;
    }
    // A damaged entry is still returned with PELTO_OK. Callers that need the certificate find out
    // when certificateOf gives them null, and answer PELTO_E_DAMAGED.
    if (!lookup->entry->problem.empty() && peltoapi::detail::traceEnabled(kTraceDebug)) {
        trace(kTraceDebug, entry, "'" + lookup->entry->name + "' is damaged: " + lookup->entry->problem);
    }
    *code = PELTO_OK;
    // The entry is a member of lookup, which a plain return would copy; the move hands it over
    // instead.
    return std::move(lookup->entry);
}

// Null stands for missing, empty and undecodable input alike, so a caller that wants to tell these
// apart has to check its arguments first.
ossl::Ptr<X509> parseDer(const unsigned char* der, int len)
{
    if (der == nullptr || len <= 0) return nullptr;
    // d2i_X509 advances the pointer it is given past the bytes it has read, so it gets a copy and
    // der stays at the start.
    const unsigned char* p = der;
    ossl::Ptr<X509> cert(d2i_X509(nullptr, &p, len));
    // A failed decode leaves entries in OpenSSL's error queue for this thread, where a later call
    // could take them for its own.
    ossl::clearErrors();
    return cert;
}

// Texts GetCspName hands out: they live as long as the library.
const char* keepText(std::string text)
{
    // Calls may come from several threads, and an insert changes the set's tree, so each one runs
    // under this lock.
    static std::mutex mutex;
    static std::set<std::string> texts;
    std::lock_guard lock(mutex);
    // A std::set never moves its elements, so pointers handed out earlier stay valid as it grows.
    // Equal texts share one element: asking twice for the same name returns the same pointer and
    // adds nothing. Removing elements, or switching to a vector, would leave callers with dangling
    // pointers.
    return texts.insert(std::move(text)).first->c_str();
}

// Shared by the four OpenSignSession entry points. They return only a handle, so the failure code
// reaches the trace and the caller just sees null.
PELTO_SESSION openSession(const char* entry, int index, int hashAlgo)
{
    PELTO_SESSION handle = nullptr;
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        int code = PELTO_OK;
        handle = peltoapi::detail::openStoreSession(entry, settings->storeFolder, index, hashAlgo, &code);
        return code;
    });
    traceResult(entry, "", rc);
    return rc == PELTO_OK ? handle : nullptr;
}

} // namespace

extern "C" {

int GetNumCert(void)
{
    // The number of certificates and the error codes share one return value. Without debug tracing
    // only the count is needed, so the cheaper lookup serves.
    return guarded("GetNumCert", [] {
        int code = PELTO_OK;
        std::size_t count = 0;
        if (peltoapi::detail::traceEnabled(kTraceDebug)) {
            // The damaged entries are named, which takes reading them all.
            auto listing = storeListing("GetNumCert", &code);
            if (!listing) return code;
            count = listing->entries.size();
        } else {
            auto settings = callSettings("GetNumCert");
            if (!settings) return PELTO_E_CONFIG;
            std::string error;
            // Index -1 is no position in the store; the lookup is made for its count alone and its
            // entry is not looked at.
            const auto lookup = store::findEntry(settings->storeFolder, -1, &error);
            if (!lookup) {
                trace(kTraceError, "GetNumCert", error);
                return PELTO_E_INPUT_OPEN;
            }
            count = lookup->count;
        }
        // Without the limit, a count of 2147483648 would turn into a negative int and read as an
        // error code; it is reported as 2147483647.
        return static_cast<int>(std::min<std::size_t>(count, INT32_MAX));
    });
}

int GetCertField(int index, const char* key, char* buf, int* len)
{
    // Done before anything can fail, so that an early error does not leave the caller with the
    // text of a previous call.
    writeEmpty(buf, len);
    const int rc = guarded("GetCertField", [&] {
        if (key == nullptr || buf == nullptr) return PELTO_E_INVALID_ARGUMENT;
        int code = PELTO_OK;
        const auto entry = storeEntry("GetCertField", index, &code);
        if (!entry) return code;
        auto cert = store::certificateOf(*entry);
        if (!cert) return PELTO_E_DAMAGED;
        auto value = store::certField(cert.get(), entry->alias, key);
        if (!value) return PELTO_E_INVALID_ARGUMENT;
        // The capacity is this constant and is not read from len, so the caller's buffer must hold
        // at least PELTO_CERTFIELD_CAPACITY bytes.
        writeText(buf, PELTO_CERTFIELD_CAPACITY, *value, len);
        return PELTO_OK;
    });
    if (rc != PELTO_OK) writeEmpty(buf, len);
    return rc;
}

const char* GetCspName(int index)
{
    const char* name = nullptr;
    guarded("GetCspName", [&] {
        int code = PELTO_OK;
        const auto entry = storeEntry("GetCspName", index, &code);
        if (!entry) return code;
        // Only the key file's name is used, so a damaged certificate still gets an answer. The
        // caller must not free the text, which belongs to keepText.
        name = keepText("Halvorn Zertifikatsspeicher (" + entry->keyFile.string() + ")");
        return PELTO_OK;
    });
    return name;
}

int CERT_getExtensionNum(const unsigned char* der, int len)
{
    return guarded("CERT_getExtensionNum", [&] {
        // parseDer would answer null here too; checking first keeps a bad argument apart from
        // bytes that are no certificate.
        if (der == nullptr || len <= 0) return PELTO_E_INVALID_ARGUMENT;
        auto cert = parseDer(der, len);
        if (!cert) return PELTO_E_FORMAT;
        return X509_get_ext_count(cert.get());
    });
}

const char* CERT_getExtensionOID(const unsigned char* der, int len, int n)
{
    // Kept with the library's other texts: a thread-local buffer would give
    // the library dynamic TLS, which outlives an unload badly.
    const char* result = nullptr;
    guarded("CERT_getExtensionOID", [&] {
        auto cert = parseDer(der, len);
        if (!cert) return PELTO_E_FORMAT;
        // Positions count from zero: a certificate with three extensions accepts 0 to 2. The
        // extension fetched next still belongs to cert and is not freed separately.
        if (n < 0 || n >= X509_get_ext_count(cert.get())) return PELTO_E_INDEX_RANGE;
        X509_EXTENSION* extension = X509_get_ext(cert.get(), n);
        std::array<char, 128> text{};
        const int length =
            OBJ_obj2txt(text.data(), static_cast<int>(text.size()), X509_EXTENSION_get_object(extension), 1);
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return PELTO_E_FORMAT;
        result = keepText(std::string(text.data(), static_cast<std::size_t>(length)));
        return PELTO_OK;
    });
    return result;
}

int GetCertKeyUsage(int index)
{
    return guarded("GetCertKeyUsage", [&] {
        int code = PELTO_OK;
        const auto entry = storeEntry("GetCertKeyUsage", index, &code);
        if (!entry) return code;
        auto cert = store::certificateOf(*entry);
        if (!cert) return PELTO_E_DAMAGED;
        return store::keyUsageBits(cert.get());
    });
}

PELTO_SESSION OpenSignSessionWithPINEx(int index, int hashAlgo)
{
    return openSession("OpenSignSessionWithPINEx", index, hashAlgo);
}

PELTO_SESSION OpenSignSessionEx(int index, int hashAlgo, void*)
{
    return openSession("OpenSignSessionEx", index, hashAlgo);
}

PELTO_SESSION OpenSignSession(int index) { return openSession("OpenSignSession", index, PELTO_HASH_SHA256); }

PELTO_SESSION OpenSignSessionWithPIN(int index, const char*)
{
    // The store takes no PIN: its keys open with their protected PIN files.
    return openSession("OpenSignSessionWithPIN", index, PELTO_HASH_SHA256);
}

int CloseSignSession(PELTO_SESSION session)
{
    const int rc = guarded("CloseSignSession", [&] {
        if (session == nullptr) return PELTO_E_NO_SESSION;
        // A handle the registry does not know gets the same answer as a null one.
        return peltoapi::detail::SessionRegistry::instance().close(session) ? PELTO_OK : PELTO_E_NO_SESSION;
    });
    traceResult("CloseSignSession", "", rc);
    return rc;
}

} // extern "C"
