#pragma once
// Card readers, the certificates on their cards and card sign sessions, over
// the configured PKCS#11 module.
//
// Readers are the module's slots whose token is present and initialised, in
// the module's own C_GetSlotList order; a reader's index is its position
// among them, so it stays while the set of tokens stays the same. Card
// certificates are the token's X.509 certificate objects that belong to a
// key pair (a private key, or, on a token that hides its private keys until
// login, a public key with the same CKA_ID), ordered by CKA_ID. Everything
// here throws peltoapi::Error with the code the entry point returns.

#include "card/Pkcs11Module.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::card {

// CKA_ID longer than this does not fit the id text of GetCertX509 (hex,
// PELTO_CARD_CERTID_CAPACITY - 1 characters); such certificates are left out.
constexpr std::size_t kMaxIdBytes = 129;

struct Reader {
    CK_SLOT_ID slot = 0;
    std::string name;     // the slot description, trailing blanks removed
    CK_FLAGS tokenFlags = 0;
};

// The readers in order. `slotCount` (when given) receives the number of
// all slots of the module.
std::vector<Reader> listReaders(Module& module, int* slotCount = nullptr);

// Reader `index`; PELTO_E_NO_READER when there is none.
Reader readerAt(Module& module, int index);

struct CardCertificate {
    std::vector<unsigned char> id;
    std::string idHex; // upper-case hex of id
    std::string label; // CKA_LABEL, empty when none
    std::vector<unsigned char> der;
};

// The certificates on the token of `reader`, ordered by CKA_ID (and DER
// for equal ids). Reads no attribute of any key.
std::vector<CardCertificate> listCertificates(Module& module, const Reader& reader);

// An open card session: one PKCS#11 session, logged in, with the private
// key of its certificate found. It closes its PKCS#11 session when it goes
// and never logs out: PKCS#11 logs the application out when its last
// session of the token closes, so other sessions of the token stay usable.
class CardSession {
public:
    CardSession(std::shared_ptr<Module> module, CK_SLOT_ID slot, CK_SESSION_HANDLE session,
                CK_OBJECT_HANDLE key, CardCertificate certificate,
                std::vector<std::vector<unsigned char>> tokenCertificates = {});
    ~CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    const CardCertificate& certificate() const { return certificate_; }
    // The DER of every X.509 certificate on the token when the session
    // opened (the card's CA certificates among them), in the token's order.
    const std::vector<std::vector<unsigned char>>& tokenCertificates() const { return tokenCertificates_; }
    CK_SLOT_ID slot() const { return slot_; }

    // C_SignInit and C_Sign of `input` with `mechanism` (no parameters) and
    // the session's private key, on the card; calls on one session take
    // turns. A failure that says the token or the session is gone
    // (tokenGone) throws PELTO_E_READER_LOST and leaves the session lost:
    // every later signature throws PELTO_E_READER_LOST without asking the
    // token. Other failures throw signingCodeOf().
    std::vector<unsigned char> sign(CK_MECHANISM_TYPE mechanism, std::span<const unsigned char> input);
    // Whether the token still counts this session as logged in.
    bool loggedIn();
    // Whether a signature found the token or the session gone.
    bool lost();

private:
    std::shared_ptr<Module> module_;
    CK_SLOT_ID slot_;
    CK_SESSION_HANDLE session_;
    CK_OBJECT_HANDLE key_;
    CardCertificate certificate_;
    std::vector<std::vector<unsigned char>> tokenCertificates_;
    std::mutex mutex_;
    bool lost_ = false;
};

// Opens a session on certificate `index` of `reader`, whose CKA_ID must be
// `idHex` when that is not empty (a certificate that moved is not taken for
// another). One C_Login, never repeated: `pin` NULL is a login at the
// reader's PIN pad and needs a token with a protected authentication path;
// CKR_USER_ALREADY_LOGGED_IN counts as success. The PIN is copied only into
// a buffer that is wiped after the login; it never reaches the trace.
std::shared_ptr<CardSession> openSession(const std::shared_ptr<Module>& module, const Reader& reader, int index,
                                         const std::string& idHex, const char* pin);

// C_SetPIN of the user PIN on the token of `reader` in a read/write
// session; NULL for both PINs on a token with a PIN pad asks there.
void changePin(Module& module, const Reader& reader, const char* oldPin, const char* newPin);

} // namespace peltoapi::card
