/*
 * Lists readers and their certificates through a PKCS#11 module, opens logged-in signing sessions,
 * signs with them and changes PINs. Readers and certificates are picked by index, and openSession
 * lists the certificates afresh so that index and id are checked against the token as it is now.
 * OpenedSession closes a PKCS#11 session on return or throw, unless openSession releases the
 * handle to a CardSession, which then closes it. All openings share one table of PIN digests: a
 * login fills it, a PIN change updates it, and an opening that finds the token already logged in
 * consults it.
 */
#include "card/Cards.h"

#include "Error.h"
#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>
#include <peltoapi/store/CertFields.h>

#include <zvplatform/hex.h>
#include <zvplatform/protection.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <strings.h>

namespace peltoapi::card {

namespace {

[[noreturn]] void fail(CK_RV rv, const std::string& what) { throw Error(codeOf(rv), what + ": " + rvName(rv)); }

void check(CK_RV rv, const char* what)
{
    if (rv != CKR_OK) fail(rv, what);
}

// A PKCS#11 session that closes when it goes, unless released.
class OpenedSession {
public:
    OpenedSession(Module& module, CK_SLOT_ID slot, CK_FLAGS flags) : module_(module)
    {
        // PKCS#11 requires CKF_SERIAL_SESSION on each C_OpenSession. If the call fails, check()
        // throws out of the constructor, the destructor does not run, and no invalid handle is
        // closed.
        check(module_.p11().C_OpenSession(slot, flags | CKF_SERIAL_SESSION, nullptr, nullptr, &handle_),
              "C_OpenSession");
        open_ = true;
    }
    ~OpenedSession()
    {
        if (open_) module_.p11().C_CloseSession(handle_);
    }
    OpenedSession(const OpenedSession&) = delete;
    OpenedSession& operator=(const OpenedSession&) = delete;

    CK_SESSION_HANDLE get() const { return handle_; }
    // After this the caller has to close the handle; the destructor leaves it alone.
    CK_SESSION_HANDLE release()
    {
        open_ = false;
        return handle_;
    }

private:
    Module& module_;
    CK_SESSION_HANDLE handle_ = 0;
    bool open_ = false;
};

std::vector<CK_OBJECT_HANDLE> findObjects(Module& module, CK_SESSION_HANDLE session, CK_ATTRIBUTE* match,
                                          CK_ULONG count)
{
    CK_FUNCTION_LIST& p11 = module.p11();
    check(p11.C_FindObjectsInit(session, match, count), "C_FindObjectsInit");
    std::vector<CK_OBJECT_HANDLE> found;
    CK_RV rv = CKR_OK;
    // Handles come in batches of up to 32 until a call yields none: 40 matches arrive as 32, then
    // 8, then 0. A short batch is not taken as the end.
    for (;;) {
        CK_OBJECT_HANDLE batch[32];
        CK_ULONG n = 0;
        rv = p11.C_FindObjects(session, batch, 32, &n);
        if (rv != CKR_OK || n == 0) break;
        found.insert(found.end(), batch, batch + n);
    }
    // The search is ended before an error is thrown. A session can have only one search active,
    // and a search left open would make the next C_FindObjectsInit on it fail.
    p11.C_FindObjectsFinal(session);
    if (rv != CKR_OK) fail(rv, "C_FindObjects");
    return found;
}

// One attribute's value; empty when the object has none.
std::vector<unsigned char> attribute(Module& module, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type)
{
    // With a null pValue the first call only reports the length; the second call fills a buffer of
    // that size. An attribute that the object lacks or the token will not reveal comes back empty,
    // while other failures throw.
    CK_ATTRIBUTE query{type, nullptr, 0};
    CK_RV rv = module.p11().C_GetAttributeValue(session, object, &query, 1);
    if (rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE) return {};
    check(rv, "C_GetAttributeValue");
    if (query.ulValueLen == CK_UNAVAILABLE_INFORMATION || query.ulValueLen == 0) return {};
    std::vector<unsigned char> value(query.ulValueLen);
    query.pValue = value.data();
    check(module.p11().C_GetAttributeValue(session, object, &query, 1), "C_GetAttributeValue");
    // The second call sets the length again to what it really wrote, so the value is cut to that.
    value.resize(query.ulValueLen);
    return value;
}

// The token's own search does the matching, so no attribute of the key is read. The id is taken as
// non-const only because CK_ATTRIBUTE holds a non-const pointer.
bool hasKey(Module& module, CK_SESSION_HANDLE session, CK_OBJECT_CLASS keyClass, std::vector<unsigned char>& id)
{
    CK_ATTRIBUTE match[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, id.data(), id.size()}};
    return !findObjects(module, session, match, 2).empty();
}

std::string trimmed(const unsigned char* text, std::size_t size)
{
    std::string value(reinterpret_cast<const char*>(text), size);
    // PKCS#11 text fields have a fixed width, are padded with blanks and need no closing NUL. The
    // explicit count of 2 puts the NUL into the set of characters to strip; without it the set
    // would end there and hold only the blank. For "AB" in a 64-byte field, end is 1 and
    // everything from position 2 goes; an all-blank field becomes empty.
    const auto end = value.find_last_not_of(" \0", std::string::npos, 2);
    value.erase(end == std::string::npos ? 0 : end + 1);
    return store::cleanText(value);
}

// What a token was last unlocked with, per module and slot: a salted
// PBKDF2 digest of the PIN, or the PIN pad. PKCS#11 logs the whole
// application in, so a token that is logged in already answers any further
// C_Login with CKR_USER_ALREADY_LOGGED_IN without looking at the PIN; the
// digest lets such an opening refuse a PIN other than the one that unlocked
// the token. Only read when the token reports that it is logged in; a fresh
// login replaces it.
class Unlocks {
public:
    void record(const Module& module, CK_SLOT_ID slot, const char* pin)
    {
        Unlock unlock;
        unlock.pinPad = pin == nullptr;
        if (pin != nullptr) {
            if (RAND_bytes(unlock.salt.data(), static_cast<int>(unlock.salt.size())) != 1) {
                ossl::clearErrors();
                throw Error(PELTO_E_INTERNAL, "no random salt");
            }
            unlock.digest = digestOf(pin, unlock.salt);
        }
        // The lock is taken only now, after the deliberately slow digest, so that other openings
        // do not wait for it.
        std::lock_guard lock(mutex_);
        unlocks_[{&module, slot}] = unlock;
    }

    // False when the token was unlocked with another PIN than `pin`; true
    // when it was unlocked at the PIN pad or outside this library (nothing
    // to compare with).
    bool matches(const Module& module, CK_SLOT_ID slot, const char* pin)
    {
        Unlock unlock;
        {
            std::lock_guard lock(mutex_);
            auto it = unlocks_.find({&module, slot});
            if (it == unlocks_.end()) return true;
            // The entry is copied so that the PIN can be digested below without holding the lock.
            unlock = it->second;
        }
        if (unlock.pinPad || pin == nullptr) return true;
        const auto digest = digestOf(pin, unlock.salt);
        // Compares in constant time, so the duration does not tell how many leading bytes agree.
        return CRYPTO_memcmp(digest.data(), unlock.digest.data(), digest.size()) == 0;
    }

    // After C_SetPIN: a token unlocked with a PIN now counts as unlocked
    // with the new one.
    void pinChanged(const Module& module, CK_SLOT_ID slot, const char* newPin)
    {
        {
            // The inner block gives the mutex back before record() takes it again; std::mutex is
            // not recursive, so holding it across that call would deadlock. Without an entry
            // nothing is recorded, as no login with a PIN is known.
            std::lock_guard lock(mutex_);
            auto it = unlocks_.find({&module, slot});
            if (it == unlocks_.end() || it->second.pinPad) return;
        }
        record(module, slot, newPin);
    }

private:
    // For a PIN-pad login salt and digest stay zero and mean nothing; matches() returns before it
    // would compare them.
    struct Unlock {
        bool pinPad = false;
        std::array<unsigned char, 16> salt{};
        std::array<unsigned char, 32> digest{};
    };

    static std::array<unsigned char, 32> digestOf(const char* pin, const std::array<unsigned char, 16>& salt)
    {
        std::array<unsigned char, 32> digest{};
        if (PKCS5_PBKDF2_HMAC(pin, static_cast<int>(std::strlen(pin)), salt.data(), static_cast<int>(salt.size()),
                              10000, EVP_sha256(), static_cast<int>(digest.size()), digest.data()) != 1) {
            ossl::clearErrors();
            throw Error(PELTO_E_INTERNAL, "PIN digest failed");
        }
        return digest;
    }

    std::mutex mutex_;
    std::map<std::pair<const Module*, CK_SLOT_ID>, Unlock> unlocks_;
};

Unlocks& unlocks()
{
    // Never deleted, so the table stays valid while static objects are destroyed at exit.
    static Unlocks* const instance = new Unlocks;
    return *instance;
}

} // namespace

std::vector<Reader> listReaders(Module& module, int* slotCount)
{
    CK_FUNCTION_LIST& p11 = module.p11();
    std::vector<CK_SLOT_ID> slots;
    // The set of slots can change between the two calls. If it grew, the module answers
    // CKR_BUFFER_TOO_SMALL and the count is asked again; if it shrank, the resize below drops the
    // unused tail. CK_FALSE includes slots without a token, which slotCount needs.
    for (;;) {
        CK_ULONG count = 0;
        check(p11.C_GetSlotList(CK_FALSE, nullptr, &count), "C_GetSlotList");
        slots.resize(count);
        const CK_RV rv = p11.C_GetSlotList(CK_FALSE, slots.data(), &count);
        if (rv == CKR_BUFFER_TOO_SMALL) continue;
        check(rv, "C_GetSlotList");
        slots.resize(count);
        break;
    }
    if (slotCount != nullptr) *slotCount = static_cast<int>(std::min<std::size_t>(slots.size(), INT32_MAX));
    std::vector<Reader> readers;
    for (CK_SLOT_ID slot : slots) {
        CK_SLOT_INFO slotInfo{};
        // A slot that cannot be read is passed over instead of failing the whole list. Indexes
        // count only the readers kept: with tokens in slots 0 and 2 but not in 1, reader 1 is slot
        // 2.
        if (p11.C_GetSlotInfo(slot, &slotInfo) != CKR_OK || (slotInfo.flags & CKF_TOKEN_PRESENT) == 0) continue;
        CK_TOKEN_INFO tokenInfo{};
        // A token that went or cannot be read between the two calls is no
        // reader now.
        if (p11.C_GetTokenInfo(slot, &tokenInfo) != CKR_OK) continue;
        if ((tokenInfo.flags & CKF_TOKEN_INITIALIZED) == 0) continue;
        readers.push_back({slot, trimmed(slotInfo.slotDescription, sizeof slotInfo.slotDescription),
                           tokenInfo.flags});
    }
    return readers;
}

// Lists the readers anew on each call, so a token inserted or removed since the caller's own
// listing can shift what an index means.
Reader readerAt(Module& module, int index)
{
    auto readers = listReaders(module);
    if (index < 0 || static_cast<std::size_t>(index) >= readers.size()) {
        throw Error(PELTO_E_NO_READER, "no reader with index " + std::to_string(index));
    }
    return readers[static_cast<std::size_t>(index)];
}

std::vector<CardCertificate> listCertificates(Module& module, const Reader& reader)
{
    // There is no login here, so private keys may be invisible; that is why a public key with the
    // same id is accepted below.
    OpenedSession session(module, reader.slot, 0);
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    CK_ATTRIBUTE match[] = {{CKA_CLASS, &certClass, sizeof certClass},
                            {CKA_CERTIFICATE_TYPE, &certType, sizeof certType}};
    std::vector<CardCertificate> certificates;
    for (CK_OBJECT_HANDLE object : findObjects(module, session.get(), match, 2)) {
        CardCertificate c;
        c.id = attribute(module, session.get(), object, CKA_ID);
        // Without an id the certificate cannot be tied to a key. The limit counts raw bytes: 129
        // of them give 258 hex characters.
        if (c.id.empty() || c.id.size() > kMaxIdBytes) continue;
        c.der = attribute(module, session.get(), object, CKA_VALUE);
        const unsigned char* p = c.der.data();
        // Parsed only to leave out values that are not certificates; the caller gets the token's
        // own bytes.
        ossl::Ptr<X509> parsed(c.der.empty() ? nullptr : d2i_X509(nullptr, &p, static_cast<long>(c.der.size())));
        ossl::clearErrors();
        if (!parsed) continue;
        if (!hasKey(module, session.get(), CKO_PRIVATE_KEY, c.id) &&
            !hasKey(module, session.get(), CKO_PUBLIC_KEY, c.id)) {
            continue;
        }
        const auto label = attribute(module, session.get(), object, CKA_LABEL);
        c.label = store::cleanText(std::string(label.begin(), label.end()));
        c.idHex = zv::platform::hexEncode(c.id, zv::platform::HexCase::Upper);
        certificates.push_back(std::move(c));
    }
    // Callers pick certificates by index, so the order must not depend on how the token returns
    // its objects. The DER decides between certificates that share an id.
    std::sort(certificates.begin(), certificates.end(), [](const CardCertificate& a, const CardCertificate& b) {
        return a.id != b.id ? a.id < b.id : a.der < b.der;
    });
    return certificates;
}

// Takes over an open session handle, which the destructor closes, so the caller must not close it
// as well. The key handle has to come from a search on the same token.
CardSession::CardSession(std::shared_ptr<Module> module, CK_SLOT_ID slot, CK_SESSION_HANDLE session,
                         CK_OBJECT_HANDLE key, CardCertificate certificate,
                         std::vector<std::vector<unsigned char>> tokenCertificates)
    : module_(std::move(module)),
      slot_(slot),
      session_(session),
      key_(key),
      certificate_(std::move(certificate)),
      tokenCertificates_(std::move(tokenCertificates))
{
}

// The module is still alive here, because module_ is released only after this body has run.
CardSession::~CardSession() { module_->p11().C_CloseSession(session_); }

std::vector<unsigned char> CardSession::sign(CK_MECHANISM_TYPE mechanism, std::span<const unsigned char> input)
{
    CK_MECHANISM m{mechanism, nullptr, 0};
    // Held from C_SignInit to the last C_Sign: a session has one signing operation at a time, and
    // another thread's C_SignInit in between would disturb it. The lost_ test sits inside the lock
    // so that a thread that waited sees a loss found by the one before it.
    std::lock_guard lock(mutex_);
    if (lost_) throw Error(PELTO_E_READER_LOST, "the token of this session was gone before; open a new session");
    CK_FUNCTION_LIST& p11 = module_->p11();
    // Builds the error and leaves the throw to the caller. It writes lost_, so it may run only
    // while the mutex is held.
    const auto refused = [this](CK_RV rv, const char* what) {
        if (tokenGone(rv)) lost_ = true;
        return Error(signingCodeOf(rv), std::string(what) + ": " + rvName(rv));
    };
    // C_Sign takes a non-const buffer.
    std::vector<unsigned char> data(input.begin(), input.end());
    if (CK_RV rv = p11.C_SignInit(session_, &m, key_); rv != CKR_OK) throw refused(rv, "C_SignInit");
    CK_ULONG length = 0;
    // Without an output buffer C_Sign only reports the length and leaves the operation active, so
    // the second call signs without another C_SignInit.
    if (CK_RV rv = p11.C_Sign(session_, data.data(), data.size(), nullptr, &length); rv != CKR_OK) {
        throw refused(rv, "C_Sign");
    }
    std::vector<unsigned char> signature(length);
    if (CK_RV rv = p11.C_Sign(session_, data.data(), data.size(), signature.data(), &length); rv != CKR_OK) {
        throw refused(rv, "C_Sign");
    }
    // The first length may be an upper bound; the second call reports the real one.
    signature.resize(length);
    return signature;
}

// Tells what an earlier sign() found and does not ask the token, so a card pulled since then shows
// up only at the next signature.
bool CardSession::lost()
{
    std::lock_guard lock(mutex_);
    return lost_;
}

bool CardSession::loggedIn()
{
    std::lock_guard lock(mutex_);
    CK_SESSION_INFO info{};
    // A session that cannot be queried counts as not logged in. This leaves lost_ unchanged, as
    // only sign() sets it.
    if (module_->p11().C_GetSessionInfo(session_, &info) != CKR_OK) return false;
    return info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS;
}

std::shared_ptr<CardSession> openSession(const std::shared_ptr<Module>& module, const Reader& reader, int index,
                                         const std::string& idHex, const char* pin)
{
    const bool pinPad = (reader.tokenFlags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    if (pin == nullptr && !pinPad) {
        throw Error(PELTO_E_INVALID_ARGUMENT, "no PIN given, and the token has no PIN pad");
    }
    auto certificates = listCertificates(*module, reader);
    // The index and the id are checked before C_Login, so a wrong choice does not use up one of
    // the token's PIN tries.
    if (index < 0 || static_cast<std::size_t>(index) >= certificates.size()) {
        throw Error(PELTO_E_CERT_NOT_FOUND, "no card certificate with index " + std::to_string(index));
    }
    CardCertificate& chosen = certificates[static_cast<std::size_t>(index)];
    // Case is ignored, so 0a1b matches the upper-case 0A1B of the listing.
    if (!idHex.empty() && strcasecmp(idHex.c_str(), chosen.idHex.c_str()) != 0) {
        throw Error(PELTO_E_CERT_NOT_FOUND,
                    "card certificate " + std::to_string(index) + " has the id " + chosen.idHex + ", not " + idHex);
    }

    OpenedSession session(*module, reader.slot, 0);
    CK_RV rv = CKR_OK;
    if (pin == nullptr) {
        rv = module->p11().C_Login(session.get(), CKU_USER, nullptr, 0);
    } else {
        // NUL-terminated, so that an empty PIN is an empty text and never the
        // NULL of a PIN-pad login.
        const std::size_t length = strlen(pin);
        std::vector<unsigned char, zv::platform::WipingAllocator<unsigned char>> copy(pin, pin + length + 1);
        // The length leaves out the closing NUL: "1234" is a buffer of 5 bytes passed with length
        // 4.
        rv = module->p11().C_Login(session.get(), CKU_USER, copy.data(), length);
    }
    if (rv == CKR_OK) {
        // Recorded only after the token accepted the login, so a refused PIN never replaces the
        // entry.
        unlocks().record(*module, reader.slot, pin);
    } else if (rv == CKR_USER_ALREADY_LOGGED_IN) {
        if (!unlocks().matches(*module, reader.slot, pin)) {
            throw Error(PELTO_E_PIN_WRONG, "C_Login: the token is logged in already, with another PIN");
        }
    } else {
        fail(rv, pin == nullptr ? "C_Login at the PIN pad" : "C_Login");
    }

    // The private key is searched only after the login, since tokens may hide it until then. The
    // listing may have accepted the certificate for its public key alone, so an empty result is
    // possible here.
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE match[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, chosen.id.data(), chosen.id.size()}};
    const auto keys = findObjects(*module, session.get(), match, 2);
    if (keys.empty()) throw Error(PELTO_E_KEY_MISMATCH, "no private key with the id " + chosen.idHex);
    // The certificates a signature carries besides the signer's are the
    // card's own (its CA certificates), as a PKCS#12 carries its chain.
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    CK_ATTRIBUTE certMatch[] = {{CKA_CLASS, &certClass, sizeof certClass},
                                {CKA_CERTIFICATE_TYPE, &certType, sizeof certType}};
    std::vector<std::vector<unsigned char>> onToken;
    // These certificates are not filtered by key, because CA certificates usually have none on the
    // card. The signer's own is among them, and the DER is not parsed here.
    for (CK_OBJECT_HANDLE object : findObjects(*module, session.get(), certMatch, 2)) {
        auto der = attribute(*module, session.get(), object, CKA_VALUE);
        if (!der.empty()) onToken.push_back(std::move(der));
    }
    // The new CardSession closes the handle from now on; without release() the local guard would
    // close it on return and leave a dead session.
    return std::make_shared<CardSession>(module, reader.slot, session.release(), keys.front(), std::move(chosen),
                                         std::move(onToken));
}

void changePin(Module& module, const Reader& reader, const char* oldPin, const char* newPin)
{
    const bool pinPad = (reader.tokenFlags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    // The first part refuses one PIN without the other; the second refuses two nulls on a token
    // without a PIN pad. Two given PINs are accepted on a token with a pad too.
    if ((oldPin == nullptr) != (newPin == nullptr) || (oldPin == nullptr && !pinPad)) {
        throw Error(PELTO_E_INVALID_ARGUMENT, "both PINs or, at a PIN pad, neither must be given");
    }
    // C_SetPIN needs a read/write session but no login: it checks the old PIN itself.
    OpenedSession session(module, reader.slot, CKF_RW_SESSION);
    using Buffer = std::vector<unsigned char, zv::platform::WipingAllocator<unsigned char>>;
    if (oldPin == nullptr) {
        check(module.p11().C_SetPIN(session.get(), nullptr, 0, nullptr, 0), "C_SetPIN at the PIN pad");
        return;
    }
    const std::size_t oldLength = strlen(oldPin);
    const std::size_t newLength = strlen(newPin);
    // As at login, the extra NUL keeps the pointer of an empty PIN from being null, and the
    // lengths passed leave it out.
    Buffer oldCopy(oldPin, oldPin + oldLength + 1);
    Buffer newCopy(newPin, newPin + newLength + 1);
    check(module.p11().C_SetPIN(session.get(), oldCopy.data(), oldLength, newCopy.data(), newLength), "C_SetPIN");
    // Reached only when the token took the new PIN. Other sessions may keep the token logged in,
    // and with the old digest still recorded, openSession would refuse the new PIN and accept the
    // old one.
    unlocks().pinChanged(module, reader.slot, newPin);
}

} // namespace peltoapi::card
