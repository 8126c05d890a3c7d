// The reader-side entry points against SoftHSM2 tokens made at test time:
// readers, card certificates and their fields, sessions and PINs, the card
// functions and the reader-side trace.

#include "CardTest.h"
#include "StoreTest.h"

#include <p11-kit/pkcs11.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace peltoapi::test;

// Reads the PEM file whole and re-encodes its first certificate as DER, the form the card side's
// raw bytes are compared with. The result is empty when the text holds no readable certificate, so
// a caller's length comparison fails instead of matching by accident.
std::vector<unsigned char> derOf(const fs::path& pem)
{
    const std::string text = readFile(pem);
    // The BIO reads from text in place and takes no copy, so text has to live until the BIO is
    // freed.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    std::vector<unsigned char> der;
    if (cert == nullptr) return der;
    unsigned char* out = nullptr;
    // With out null, i2d_X509 allocates the buffer itself, which is why OPENSSL_free releases it
    // below. A failure gives a negative length, and der then stays empty.
    const int length = i2d_X509(cert, &out);
    if (length > 0) der.assign(out, out + length);
    OPENSSL_free(out);
    X509_free(cert);
    return der;
}

// Reads a field through the main library by store index; the card tests use the result as the
// expected value. The check is an EXPECT because gtest's ASSERT macros need a function that
// returns void. The zeroed buffer makes a failed read come back as an empty string.
std::string storeField(int index, const char* key)
{
    std::array<char, PELTO_CERTFIELD_CAPACITY> buf{};
    int len = 0;
    EXPECT_EQ(GetCertField(index, key, buf.data(), &len), PELTO_OK) << key;
    return buf.data();
}

// Card-side counterpart of storeField, for a handle from GetCertX509. It also holds the reported
// length against the text: len starts at -1, so a call that leaves it alone fails even for an
// empty field, where 0 is expected.
std::string cardField(void* cert, const char* key)
{
    std::array<char, PELTO_SSL_CERTFIELD_CAPACITY> buf{};
    int len = -1;
    EXPECT_EQ(GetCertFieldX509(cert, key, buf.data(), &len), PELTO_OK) << key;
    EXPECT_EQ(len, static_cast<int>(std::strlen(buf.data()))) << key;
    return buf.data();
}

// The field names for which both sides have to agree; the certificate tests run through the whole
// list for each of the three signers.
constexpr std::array kKeys = {"DISPLAYNAME", "USER",        "ISSUER",     "VALIDFROM",
                              "VALIDUNTIL",  "SERIALNUMBER", "FINGERPRINT", "KEYUSAGE"};

class Readers : public CardTest {};

// Checks the reader list the fixture's two tokens give, then the answers for indices outside it.
// The closing readerA and readerB calls show that the tokens can be told apart by their
// certificate counts, which the other tests rely on.
TEST_F(Readers, AreTheInitialisedSlotsAndMaxIsTheSlotCount)
{
    ASSERT_EQ(GetNumReadersSSL(), 2);
    // SoftHSM2 keeps one free slot beside the two tokens.
    EXPECT_EQ(GetMaxReadersSSL(), 3);
    // Collects the names so that the size check after the loop proves the two readers are named
    // differently.
    std::set<std::string> names;
    for (int r = 0; r < 2; ++r) {
        // gtest compares two const char* values by address, so the repeated call further down has
        // to return this very pointer, not just an equal text.
        const char* name = GetReaderNameSSL(r);
        ASSERT_NE(name, nullptr);
        // rfind with position 0 can match at the start alone, which makes this a prefix test; the
        // rest of the name, the slot's number, differs between readers.
        EXPECT_EQ(std::string(name).rfind("SoftHSM slot ID 0x", 0), 0u) << name;
        names.insert(name);
        // Library-owned: the same text stays valid, and stays the same.
        EXPECT_EQ(GetReaderNameSSL(r), name);
        EXPECT_EQ(SC_GetCardType(r), PELTO_CARD_PKCS11);
        EXPECT_EQ(SC_GetReaderPINPADSupport(r), 0);
    }
    EXPECT_EQ(names.size(), 2u);
    // Valid indices here are 0 and 1, so 2 is the first one past the end and -1 the nearest below.
    EXPECT_EQ(GetReaderNameSSL(2), nullptr);
    EXPECT_EQ(GetReaderNameSSL(-1), nullptr);
    EXPECT_EQ(SC_GetCardType(2), PELTO_CARD_UNKNOWN);
    EXPECT_EQ(GetNumCertSSL(2), PELTO_E_NO_READER);
    EXPECT_GE(readerA(), 0);
    EXPECT_GE(readerB(), 0);
}

// Replaces the module that SetUp chose with three unusable settings. Naming no module is a normal
// state with 0 readers, while a bad path or a file that cannot be loaded gives a negative code;
// the remaining calls have to fail quietly in all three.
TEST_F(Readers, WithoutAModuleThereAreNone)
{
    struct Case {
        const char* what;
        std::optional<std::string> module;
        int readers;
    };
    const Case cases[] = {
        {"no module", std::nullopt, 0},
        {"a relative path", std::string("libsofthsm2.so"), PELTO_E_CONFIG},
        {"a file that is no module", (scratch / "peltoapi.conf").string(), PELTO_E_PKCS11},
    };
    // The third case needs a file that exists but is no library. Being empty, it also adds no
    // settings when it is read as the configuration.
    writeFile(scratch / "peltoapi.conf", "");
    for (const auto& c : cases) {
        module.reset();
        module.emplace("PELTOAPI_PKCS11_MODULE", c.module);
        EXPECT_EQ(GetNumReadersSSL(), c.readers) << c.what;
        EXPECT_EQ(GetReaderNameSSL(0), nullptr) << c.what;
        // Both outcomes pass: 0 when no module is set, or a negative error code when the module is
        // unusable.
        EXPECT_LE(GetNumCertSSL(0), 0) << c.what;
        // Prefilled so that the empty text expected below can only come from the call itself.
        char id[PELTO_CARD_CERTID_CAPACITY] = "stale";
        EXPECT_EQ(GetCertX509(0, 0, id), nullptr) << c.what;
        EXPECT_STREQ(id, "") << c.what;
        EXPECT_EQ(SC_GetReaderPINPADSupport(0), 0) << c.what;
        EXPECT_EQ(SC_GetCardType(0), PELTO_CARD_UNKNOWN) << c.what;
        EXPECT_EQ(OpenSignSessionWithPINSSL(0, 0, "01", nullptr, nullptr, kPinA), nullptr) << c.what;
    }
}

class CardCertificates : public CardTest {};

// Walks the certificates of token A and then of token B, using the main library's reading of the
// same certificates as the reference. The later part covers the life of a handle: duplicate, free,
// use after the free, and pointers that never were handles.
TEST_F(CardCertificates, KeyPairsOnlyOrderedByIdWithTheStoreFields)
{
    const int a = readerA();
    ASSERT_GE(a, 0);
    // The CA's certificate (id 00) has no key and is left out; qualified
    // (01) comes before digsig (02), written first.
    struct Expected {
        const char* id;
        const char* name;
        int storeIndex;
    };
    // Row i is what certificate index i must be: index 0 has id 01 although digsig, with id 02,
    // was put on the token before it.
    const Expected expected[] = {{"01", "qualified", kQualified}, {"02", "digsig", kDigsig}};
    for (int i = 0; i < 2; ++i) {
        char id[PELTO_CARD_CERTID_CAPACITY];
        // Leaves the buffer without a terminator, so the string comparison holds only if the call
        // writes its own.
        std::memset(id, 'x', sizeof id);
        void* cert = GetCertX509(a, i, id);
        ASSERT_NE(cert, nullptr) << i;
        EXPECT_STREQ(id, expected[i].id);
        for (const char* key : kKeys) {
            EXPECT_EQ(cardField(cert, key), storeField(expected[i].storeIndex, key)) << expected[i].name << " " << key;
        }
        // The handle owns its DER, which is the signer's certificate.
        const auto der = derOf(pki.dir / "signers" / (std::string(expected[i].name) + ".crt"));
        // Has to stop the test on a mismatch, because the memcmp that follows reads der.size()
        // bytes from the handle's buffer.
        ASSERT_EQ(GetCertX509RawLength(cert), static_cast<int>(der.size()));
        EXPECT_EQ(std::memcmp(GetCertX509Raw(cert), der.data(), der.size()), 0);
        // A duplicate outlives its original.
        void* dup = GetCertX509Dup(cert);
        ASSERT_NE(dup, nullptr);
        EXPECT_NE(dup, cert);
        // From here cert is a stale value: the two calls on it must answer 0 and nullptr, while
        // dup still gives the full DER and its fields.
        FreeCertX509(cert);
        EXPECT_EQ(GetCertX509RawLength(cert), 0);
        EXPECT_EQ(GetCertX509Raw(cert), nullptr);
        ASSERT_EQ(GetCertX509RawLength(dup), static_cast<int>(der.size()));
        EXPECT_EQ(std::memcmp(GetCertX509Raw(dup), der.data(), der.size()), 0);
        EXPECT_EQ(cardField(dup, "SERIALNUMBER"), storeField(expected[i].storeIndex, "SERIALNUMBER"));
        FreeCertX509(dup);
        FreeCertX509(dup); // a freed handle is refused, not freed again
    }
    // Index 2 is one past the two certificates with keys, and the refused call has to clear the
    // id. The same buffer then serves for token B.
    char id[PELTO_CARD_CERTID_CAPACITY] = "stale";
    EXPECT_EQ(GetCertX509(a, 2, id), nullptr);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(GetCertX509(a, -1, id), nullptr);

    const int b = readerB();
    ASSERT_GE(b, 0);
    void* umlaut = GetCertX509(b, 0, id);
    ASSERT_NE(umlaut, nullptr);
    EXPECT_STREQ(id, "0A");
    for (const char* key : kKeys) EXPECT_EQ(cardField(umlaut, key), storeField(kUmlaut, key)) << key;
    FreeCertX509(umlaut);

    // Handles that were never handed out are refused.
    int foreign = 0;
    char buf[PELTO_SSL_CERTFIELD_CAPACITY] = "stale";
    int len = 9;
    EXPECT_EQ(GetCertFieldX509(&foreign, "USER", buf, &len), PELTO_E_INVALID_ARGUMENT);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(len, 0);
    EXPECT_EQ(GetCertX509Dup(&foreign), nullptr);
    EXPECT_EQ(GetCertX509Dup(nullptr), nullptr);
    // FreeCertX509 reports nothing, so the check is that the test survives passing it a foreign
    // pointer and a null one.
    FreeCertX509(&foreign);
    FreeCertX509(nullptr);
}

// A certificate object written straight through SoftHSM2 (pkcs11-tool
// refuses subjects as long as this test needs), with the id of a key pair
// that is on the token already.
bool putCertificate(const std::string& token, const std::string& pin, const fs::path& pem,
                    const std::string& idBytes)
{
    // Loading a library that is already in the process yields the same instance, so its state is
    // shared with other users there. That is why an already initialised module is accepted below,
    // and why C_Finalize is not called here: it would end the module for those users too.
    void* lib = ::dlopen(zvtest::SoftHsmTokens::module().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    auto get = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(lib, "C_GetFunctionList"));
    CK_FUNCTION_LIST* p11 = nullptr;
    if (get == nullptr || get(&p11) != CKR_OK) return false;
    const CK_RV init = p11->C_Initialize(nullptr);
    if (init != CKR_OK && init != CKR_CRYPTOKI_ALREADY_INITIALIZED) return false;
    // count goes in as the capacity of slots and comes back as the number filled. With more than
    // eight slots the call reports a buffer that is too small, and the function gives up.
    CK_SLOT_ID slots[8];
    CK_ULONG count = 8;
    if (p11->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK) return false;
    const auto der = derOf(pem);
    const std::string text = readFile(pem);
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    unsigned char* subject = nullptr;
    // CKA_SUBJECT takes the DER form of the name. The encoding is a buffer of its own, so the
    // certificate can be freed at once; a length of -1 for an unreadable certificate keeps the
    // loop below from running.
    const int subjectLength = cert != nullptr ? i2d_X509_NAME(X509_get_subject_name(cert), &subject) : -1;
    X509_free(cert);
    bool done = false;
    for (CK_ULONG i = 0; i < count && !done && subjectLength > 0; ++i) {
        CK_TOKEN_INFO info{};
        if (p11->C_GetTokenInfo(slots[i], &info) != CKR_OK) continue;
        // PKCS #11 pads the label with blanks to a fixed width and does not terminate it, so the
        // length comes from the field's size. For "Karte B" the last non-blank is at 6 and
        // everything from 7 on is erased; for an all-blank label npos + 1 wraps to 0 and the text
        // becomes empty.
        std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
        label.erase(label.find_last_not_of(' ') + 1);
        if (label != token) continue;
        CK_SESSION_HANDLE session = 0;
        // Creating an object that stays on the token needs a read/write session. Since the label
        // has matched, a failure ends the search instead of trying further slots.
        if (p11->C_OpenSession(slots[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK) {
            break;
        }
        // C_Login takes a pointer to non-const characters, hence the copy.
        std::string pinCopy = pin;
        // Login state belongs to the token and is shared by the process's sessions, so an earlier
        // login by someone else counts as success in the check below.
        const CK_RV login = p11->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pinCopy.data()), pinCopy.size());
        CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_BBOOL yes = CK_TRUE;
        std::string id = idBytes;
        // CKA_TOKEN set to true makes the object outlast this session. The attributes point at the
        // locals above, which must live until C_CreateObject returns, and the count passed there
        // has to match the number of rows.
        CK_ATTRIBUTE attributes[] = {
            {CKA_CLASS, &cls, sizeof cls},
            {CKA_CERTIFICATE_TYPE, &type, sizeof type},
            {CKA_TOKEN, &yes, sizeof yes},
            {CKA_ID, id.data(), id.size()},
            {CKA_SUBJECT, subject, static_cast<CK_ULONG>(subjectLength)},
            {CKA_VALUE, const_cast<unsigned char*>(der.data()), der.size()},
        };
        CK_OBJECT_HANDLE object = 0;
        done = (login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) &&
               p11->C_CreateObject(session, attributes, 6, &object) == CKR_OK;
        p11->C_CloseSession(session);
    }
    OPENSSL_free(subject);
    return done;
}

// Puts a certificate with an oversized subject on token B beside umlaut, then reads USER of both
// into a buffer larger than the library's limit, so that bytes written past the limit show up.
TEST_F(CardCertificates, FieldsNeverPassTheirBuffer)
{
    // A certificate whose subject is far longer than a field's buffer.
    std::string subject = "/CN=Lang";
    // The length comes from the number of parts, not from a single long one: ten parts of 51
    // characters and thirty of 52, with the leading 8, make 2078.
    for (int i = 0; i < 40; ++i) subject += "/OU=Abteilung mit einem recht langen Namen Nummer " + std::to_string(i);
    const fs::path pem = scratch / "long.crt";
    // The new key stays in scratch and is never put on the token. The certificate still counts as
    // one with a key, because it is stored under the id of umlaut's key pair.
    const auto made = run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj " + quote(subject) + " -keyout " +
                          quote((scratch / "long.key").string()) + " -out " + quote(pem.string()));
    ASSERT_EQ(made.status, 0) << made.output;
    // Must come before putCertificate: readerB looks for a reader with exactly one certificate,
    // and afterwards token B has two.
    const int b = readerB();
    ASSERT_GE(b, 0);
    // The id is passed as one raw byte here; GetCertX509 gives it back as the hex text "0A".
    ASSERT_TRUE(putCertificate("Karte B", kPinB, pem, "\x0A"));
    ASSERT_EQ(GetNumCertSSL(b), 2);
    bool seen = false;
    for (int i = 0; i < 2; ++i) {
        char id[PELTO_CARD_CERTID_CAPACITY];
        void* cert = GetCertX509(b, i, id);
        ASSERT_NE(cert, nullptr);
        EXPECT_STREQ(id, "0A");
        // The marker bytes from PELTO_SSL_CERTFIELD_CAPACITY on must stay untouched, and an
        // overrun lands in memory the test owns, where the loop below can find it.
        std::vector<char> buf(2048, 'X');
        int len = 0;
        EXPECT_EQ(GetCertFieldX509(cert, "USER", buf.data(), &len), PELTO_OK);
        EXPECT_LE(len, PELTO_SSL_CERTFIELD_CAPACITY - 1);
        EXPECT_EQ(buf[static_cast<std::size_t>(len)], '\0');
        for (std::size_t k = PELTO_SSL_CERTFIELD_CAPACITY; k < buf.size(); ++k) ASSERT_EQ(buf[k], 'X') << k;
        // Both certificates have the id 0A, so the test does not assume which comes first; a
        // length above 900 marks the long one.
        if (len > 900) seen = true;
        FreeCertX509(cert);
    }
    EXPECT_TRUE(seen) << "the long subject was not read";
}

class CardSessions : public CardTest {};

// Opens two sessions on one token and checks that a session can be closed only through the side
// that opened it.
TEST_F(CardSessions, OpenAndCloseWithTheReaderSideOnly)
{
    const int a = readerA();
    ASSERT_GE(a, 0);
    PELTO_SESSION first = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
    ASSERT_NE(first, nullptr);
    // The token is logged in already: that counts as success.
    PELTO_SESSION second = OpenSignSessionSSL(a, 1, "02", nullptr, nullptr, kPinA);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    // The main library's close refuses a card session and leaves it open ...
    EXPECT_EQ(CloseSignSession(first), PELTO_E_NO_SESSION);
    // Success here is also the proof that the refused CloseSignSession left the session open; the
    // repeat below shows that a closed handle is not accepted again.
    EXPECT_EQ(CloseSignSessionSSL(first), PELTO_OK);
    EXPECT_EQ(CloseSignSessionSSL(first), PELTO_E_NO_SESSION);
    EXPECT_EQ(CloseSignSessionSSL(second), PELTO_OK);
    EXPECT_EQ(CloseSignSessionSSL(nullptr), PELTO_E_NO_SESSION);

    // ... and the reader side's refuses a store session.
    PELTO_SESSION storeSession = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    ASSERT_NE(storeSession, nullptr);
    EXPECT_EQ(CloseSignSessionSSL(storeSession), PELTO_E_NO_SESSION);
    // The store session, too, must have survived the close by the wrong side.
    EXPECT_EQ(CloseSignSession(storeSession), PELTO_OK);
}

// The id is a cross-check on the index: a given id must be that of the certificate at this index,
// while an empty or null id skips the check.
TEST_F(CardSessions, TheCertificateMustBeTheOneNamed)
{
    const int a = readerA();
    ASSERT_GE(a, 0);
    struct Case {
        int index;
        const char* id;
        bool opens;
    };
    // In the row with index 2, "00" is an id that does exist on the token, but it belongs to the
    // CA certificate without a key, which has no index.
    const Case cases[] = {
        {0, "01", true}, {0, "", true}, {0, nullptr, true}, {1, "02", true},
        {0, "02", false}, {1, "01", false}, {2, "00", false}, {-1, "01", false},
    };
    for (const auto& c : cases) {
        PELTO_SESSION s = OpenSignSessionWithPINSSL(a, c.index, c.id, nullptr, nullptr, kPinA);
        EXPECT_EQ(s != nullptr, c.opens) << c.index << " " << (c.id != nullptr ? c.id : "NULL");
        if (s != nullptr) {
            EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
        }
    }
    EXPECT_EQ(OpenSignSessionWithPINSSL(7, 0, "01", nullptr, nullptr, kPinA), nullptr);
}

// Runs three refused logins, the first answered by the token itself and the others by the
// injecting module. Each may cost one login attempt and no more, because a silent retry would use
// up the card's remaining tries.
TEST_F(CardSessions, PinFailuresGiveNoSessionAfterOneLogin)
{
    struct Case {
        const char* what;
        const char* pin;
        const char* injected; // C_Login's forced result, or nullptr
        const char* code;     // what the trace names
    };
    const Case cases[] = {
        {"wrong PIN", "Falsche-Pin 1", nullptr, "-3015"},
        {"PIN refused as incorrect", kPinA, "CKR_PIN_INCORRECT", "-3015"},
        {"PIN locked", kPinA, "CKR_PIN_LOCKED", "-3016"},
    };
    traceAll();
    auto control = useInjection();
    const int a = readerA();
    ASSERT_GE(a, 0);
    for (const auto& c : cases) {
        if (c.injected != nullptr) {
            control.set("C_Login", c.injected);
        } else {
            // Removes a forced result, so that the wrong PIN reaches the real token.
            control.clear("C_Login");
        }
        // The counter runs on across the rows, so each row is measured against its own starting
        // value.
        const long before = control.count("logins");
        // Emptied for each row, so that a code found below cannot stem from an earlier one.
        writeFile(scratch / "trace.log", "");
        EXPECT_EQ(OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, c.pin), nullptr) << c.what;
        EXPECT_EQ(control.count("logins"), before + 1) << c.what;
        const std::string trace = traceText();
        EXPECT_NE(trace.find("OpenSignSessionWithPINSSL: " + std::string(c.code)), std::string::npos)
            << c.what << ":\n" << trace;
        // The PIN that was tried must not appear in the trace, not even when the login fails at
        // the highest detail this test asks for.
        EXPECT_EQ(trace.find(c.pin), std::string::npos) << c.what;
    }
    // The token still opens with the right PIN: no attempt was repeated.
    control.clear("C_Login");
    PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
}

// A null PIN hands the entry over to the reader's PIN pad, so the outcome depends on whether the
// reader has one. The login counter tells a refusal by the library, which adds nothing, from one
// by the token.
TEST_F(CardSessions, NullPinIsThePinPadAndOnlyThere)
{
    auto control = useInjection();
    const int a = readerA();
    ASSERT_GE(a, 0);
    // Without a PIN pad a NULL PIN is refused before any login.
    EXPECT_EQ(SC_GetReaderPINPADSupport(a), 0);
    EXPECT_EQ(OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(control.count("logins"), 0);

    // From here the injecting module presents a PIN pad; pinpad_pin is given the token's real PIN,
    // so that the opening with a null PIN can succeed.
    control.set("pinpad", "1");
    control.set("pinpad_pin", kPinA);
    EXPECT_EQ(SC_GetReaderPINPADSupport(a), 1);
    EXPECT_EQ(SC_GetCardType(a), PELTO_CARD_PKCS11);
    PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    // Exactly one: the opening refused earlier added none.
    EXPECT_EQ(control.count("logins"), 1);
    EXPECT_EQ(control.count("private_key_reads"), 0);
    EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
    // An empty PIN is a PIN, not the pad: the token refuses it.
    EXPECT_EQ(OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, ""), nullptr);
}

// PKCS #11 shares a login between sessions, so a second opening could pass with any PIN if the
// library relied on that state. The test shows that the PIN given is checked again.
TEST_F(CardSessions, ALoggedInTokenStillRefusesAnotherPin)
{
    auto control = useInjection();
    const int a = readerA();
    ASSERT_GE(a, 0);
    PELTO_SESSION first = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OpenSignSessionWithPINSSL(a, 1, "02", nullptr, nullptr, "Falsche-Pin 1"), nullptr);
    PELTO_SESSION second = OpenSignSessionWithPINSSL(a, 1, "02", nullptr, nullptr, kPinA);
    ASSERT_NE(second, nullptr);
    // One login for each of the three openings so far, the refused one included.
    EXPECT_EQ(control.count("logins"), 3);
    // After a change of the PIN the new one counts.
    ASSERT_EQ(SC_ChangePIN(a, kPinA, "Neue-Pin 2222"), PELTO_OK);
    EXPECT_EQ(OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA), nullptr);
    PELTO_SESSION third = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, "Neue-Pin 2222");
    ASSERT_NE(third, nullptr);
    // The two sessions opened under the old PIN remain valid after the change and close normally.
    for (PELTO_SESSION s : {first, second, third}) EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
}

// Opens a session on each token at the same moment, five times over, to exercise the state the
// library shares between threads.
TEST_F(CardSessions, TwoTokensFromTwoThreadsAtOnce)
{
    const int a = readerA();
    const int b = readerB();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> ready{0};
        PELTO_SESSION sa = nullptr;
        PELTO_SESSION sb = nullptr;
        // Each thread announces itself and spins until both have, so that the two openings start
        // as close together as possible. They write to separate variables, which are read after
        // the joins.
        auto open = [&](int reader, const char* id, const char* pin, PELTO_SESSION* out) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            *out = OpenSignSessionWithPINSSL(reader, 0, id, nullptr, nullptr, pin);
        };
        std::thread ta(open, a, "01", kPinA, &sa);
        std::thread tb(open, b, "0A", kPinB, &sb);
        ta.join();
        tb.join();
        ASSERT_NE(sa, nullptr) << round;
        ASSERT_NE(sb, nullptr) << round;
        EXPECT_EQ(CloseSignSessionSSL(sa), PELTO_OK);
        EXPECT_EQ(CloseSignSessionSSL(sb), PELTO_OK);
    }
}

// Follows the module's lifetime through the injecting module's counters: one initialisation
// however often the readers are listed, and one finalisation, once neither the settings nor a
// session needs it.
TEST_F(CardSessions, TheModuleStaysWithItsLastUser)
{
    auto control = useInjection();
    const int a = readerA();
    ASSERT_GE(a, 0);
    PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetNumReadersSSL(), 2);
    EXPECT_EQ(control.count("initializes"), 1);
    // The settings drop the module; the open session still holds it.
    module.reset();
    module.emplace("PELTOAPI_PKCS11_MODULE", std::nullopt);
    // This call makes the library notice the changed settings. It lists no readers any more, yet
    // the module must not be finalised while s is open.
    EXPECT_EQ(GetNumReadersSSL(), 0);
    EXPECT_EQ(control.count("finalizes"), 0);
    EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
    EXPECT_EQ(control.count("finalizes"), 1);
}

// Forces one PKCS #11 function to fail at a time and checks both what the certificate count
// returns and which code the opening traces.
TEST_F(CardSessions, TokenAndDeviceFailuresGiveTheirCodes)
{
    struct Case {
        const char* function;
        const char* rv;
        int certificates; // what GetNumCertSSL gives
        const char* code; // what the trace names for the opening
    };
    // The C_Login rows still count 2 certificates, since listing them needs no login; in the other
    // rows the listing itself fails with the code that the opening then reports too.
    const Case cases[] = {
        {"C_OpenSession", "CKR_DEVICE_REMOVED", PELTO_E_READER_LOST, "-24"},
        {"C_OpenSession", "CKR_TOKEN_NOT_PRESENT", PELTO_E_NO_TOKEN, "-3061"},
        {"C_FindObjects", "CKR_SESSION_HANDLE_INVALID", PELTO_E_READER_LOST, "-24"},
        {"C_FindObjectsInit", "CKR_DEVICE_ERROR", PELTO_E_READER_LOST, "-24"},
        {"C_GetAttributeValue", "CKR_GENERAL_ERROR", PELTO_E_PKCS11, "-3062"},
        {"C_Login", "CKR_DEVICE_REMOVED", 2, "-24"},
        {"C_Login", "CKR_TOKEN_NOT_PRESENT", 2, "-3061"},
    };
    traceAll();
    auto control = useInjection();
    const int a = readerA();
    ASSERT_GE(a, 0);
    for (const auto& c : cases) {
        control.set(c.function, c.rv);
        writeFile(scratch / "trace.log", "");
        const std::string what = std::string(c.function) + " " + c.rv;
        EXPECT_EQ(GetNumCertSSL(a), c.certificates) << what;
        EXPECT_EQ(OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA), nullptr) << what;
        const std::string trace = traceText();
        // The line end belongs to the search: without it "-24" would also be found at the start of
        // a longer number such as -240.
        EXPECT_NE(trace.find("OpenSignSessionWithPINSSL: " + std::string(c.code) + "\n"), std::string::npos)
            << what << ":\n" << trace;
        // The next row must start from a working module, or two forced failures would overlap.
        control.clear(c.function);
    }
    // A token that is not there is no reader.
    control.set("C_GetTokenInfo", "CKR_TOKEN_NOT_PRESENT");
    EXPECT_EQ(GetNumReadersSSL(), 0);
    EXPECT_EQ(SC_GetCardType(a), PELTO_CARD_UNKNOWN);
    control.clear("C_GetTokenInfo");
    // The readers come back as soon as the token answers again, so the earlier failure was not
    // remembered.
    EXPECT_EQ(GetNumReadersSSL(), 2);

    // Handles are never handed out twice, closed ones included.
    std::set<PELTO_SESSION> seen;
    for (int i = 0; i < 5; ++i) {
        PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
        ASSERT_NE(s, nullptr);
        // insert reports false for a value already in the set, which would mean a handle was
        // reused after its close.
        EXPECT_TRUE(seen.insert(s).second);
        EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
    }
}

// Makes the test the module's first user and the library its second. The library has to work with
// the module as it finds it and must leave the finalising to the test.
TEST_F(CardSessions, AModuleInitialisedAlreadyIsTakenAndNotFinalised)
{
    auto control = useInjection();
    void* lib = ::dlopen(zvtest::P11Inject::module().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    auto get = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(lib, "C_GetFunctionList"));
    ASSERT_NE(get, nullptr);
    CK_FUNCTION_LIST* p11 = nullptr;
    ASSERT_EQ(get(&p11), CKR_OK);
    // Must precede readerA, the library's first use of the module here; otherwise the library
    // would be the one to initialise it and would owe the finalising.
    ASSERT_EQ(p11->C_Initialize(nullptr), CKR_OK);
    const int a = readerA();
    ASSERT_GE(a, 0);
    PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
    // One call by the test and one by the library, whose attempt is answered with "already
    // initialised".
    EXPECT_EQ(control.count("initializes"), 2);
    module.reset();
    module.emplace("PELTOAPI_PKCS11_MODULE", std::nullopt);
    EXPECT_EQ(GetNumReadersSSL(), 0);
    // The library let it go without finalising it: its first user still
    // has it.
    EXPECT_EQ(control.count("finalizes"), 0);
    CK_ULONG count = 0;
    EXPECT_EQ(p11->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    EXPECT_EQ(count, 3u); // the two tokens and the free one

    // The module counts what it is asked of private keys (the library read
    // nothing of them: it finds keys by their class and id alone).
    EXPECT_EQ(control.count("private_key_reads"), 0);
    // count still holds the 3 from the size query and goes in as the capacity of slots.
    CK_SLOT_ID slots[3];
    ASSERT_EQ(p11->C_GetSlotList(CK_TRUE, slots, &count), CKR_OK);
    // Reads one private key attribute on purpose, to show that the counter works and that the 0
    // above means something. Token A is found by trying its PIN on the slots in turn.
    bool read = false;
    for (CK_ULONG i = 0; i < count && !read; ++i) {
        CK_SESSION_HANDLE session = 0;
        if (p11->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) continue;
        std::string pin = kPinA;
        if (p11->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size()) == CKR_OK) {
            CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
            CK_ATTRIBUTE match = {CKA_CLASS, &cls, sizeof cls};
            CK_OBJECT_HANDLE key = 0;
            CK_ULONG found = 0;
            if (p11->C_FindObjectsInit(session, &match, 1) == CKR_OK &&
                p11->C_FindObjects(session, &key, 1, &found) == CKR_OK && found == 1) {
                CK_KEY_TYPE type = 0;
                CK_ATTRIBUTE query = {CKA_KEY_TYPE, &type, sizeof type};
                read = p11->C_GetAttributeValue(session, key, &query, 1) == CKR_OK && type == CKK_RSA;
            }
            // Ends the search, as a session can have just one active at a time.
            p11->C_FindObjectsFinal(session);
        }
        p11->C_CloseSession(session);
    }
    EXPECT_TRUE(read);
    EXPECT_EQ(control.count("private_key_reads"), 1);
    // The test initialised the module, so the test finalises it.
    EXPECT_EQ(p11->C_Finalize(nullptr), CKR_OK);
}

class CardFunctions : public CardTest {};

// Refused changes come first, since each must leave the old PIN in force for the successful change
// after them; then the old PIN has to fail and the new one to open a session.
TEST_F(CardFunctions, ChangePinTakesTheOldOne)
{
    const int a = readerA();
    ASSERT_GE(a, 0);
    EXPECT_EQ(SC_ChangePIN(a, "Falsche-Pin 1", "Neue-Pin 2222"), PELTO_E_PIN_WRONG);
    EXPECT_EQ(SC_ChangePIN(a, kPinA, nullptr), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(SC_ChangePIN(a, nullptr, nullptr), PELTO_E_INVALID_ARGUMENT); // no PIN pad
    EXPECT_EQ(SC_ChangePIN(9, kPinA, "Neue-Pin 2222"), PELTO_E_NO_READER);
    ASSERT_EQ(SC_ChangePIN(a, kPinA, "Neue-Pin 2222"), PELTO_OK);
    EXPECT_EQ(OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA), nullptr);
    PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, "Neue-Pin 2222");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
}

// The functions that answer yes or no give 0, while those that return a status give
// PELTO_E_NOT_SUPPORTED.
TEST_F(CardFunctions, WhatPkcs11CannotDoAnswersNo)
{
    const int a = readerA();
    ASSERT_GE(a, 0);
    EXPECT_EQ(SC_PermanentLogin(a, 0, 1, kPinA), 0);
    EXPECT_EQ(SC_CheckPermanentLogin(a, 0), 0);
    EXPECT_EQ(SC_CheckTCOSIFDPubkey(a), 0);
    EXPECT_EQ(SC_WriteTCOSIFDPubkey(a), 0);
    EXPECT_NE(SC_GetCardType(a), PELTO_CARD_TCOS3);
    EXPECT_EQ(SC_InitTCOSCard(a, "000000", "123456"), PELTO_E_NOT_SUPPORTED);
    EXPECT_EQ(SC_InitTCOSCardSig(a, "000000", "123456"), PELTO_E_NOT_SUPPORTED);
    EXPECT_EQ(SC_CheckTCOSStausPW(a, 0), PELTO_E_NOT_SUPPORTED);
    EXPECT_EQ(SC_CheckTCOSStausSigPW(a, 0), PELTO_E_NOT_SUPPORTED);
    // Both outputs start with values other than the expected ones, so the checks below prove that
    // the failing call reset them.
    void* object = &object;
    int len = 5;
    EXPECT_EQ(SC_ReadTCOSCardCert(a, &object, &len), PELTO_E_NOT_SUPPORTED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(len, 0);
}

// Covers an opening, a refused PIN and a PIN change while the reader side logs to its own file,
// then the return to the configured trace.
TEST_F(CardFunctions, InitLoggingPointsTheTraceAndNoPinReachesIt)
{
    // peltoapi.conf traces into trace.log; InitLogging takes the reader
    // side's trace elsewhere until it is handed back.
    traceAll();
    const fs::path own = scratch / "reader.log";
    // InitLogging reports success as non-zero, unlike the entry points that return PELTO_OK. It
    // comes before the first reader call, so that trace.log receives none of the openings.
    ASSERT_NE(InitLogging(own.c_str(), 9), 0);
    const int a = readerA();
    ASSERT_GE(a, 0);
    PELTO_SESSION s = OpenSignSessionWithPINSSL(a, 0, "01", nullptr, nullptr, kPinA);
    ASSERT_NE(s, nullptr);
    // The token is logged in already; a wrong PIN still opens nothing.
    EXPECT_EQ(OpenSignSessionWithPINSSL(a, 1, "02", nullptr, nullptr, "Falsche-Pin 1"), nullptr);
    EXPECT_EQ(CloseSignSessionSSL(s), PELTO_OK);
    EXPECT_EQ(SC_ChangePIN(a, kPinA, "Neue-Pin 2222"), PELTO_OK);
    const std::string text = readFile(own);
    EXPECT_NE(text.find("OpenSignSessionWithPINSSL"), std::string::npos) << text;
    EXPECT_NE(text.find("session opened on reader"), std::string::npos) << text;
    EXPECT_EQ(traceText().find("OpenSignSessionWithPINSSL"), std::string::npos);
    // All three PINs passed so far are searched for: the right one, the refused one and the new
    // one.
    for (const char* secret : {kPinA, "Falsche-Pin 1", "Neue-Pin 2222"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }

    // Handed back: peltoapi.conf's trace again.
    EXPECT_NE(InitLogging("", 0), 0);
    // Called for the trace line it leaves, which the next check looks for in trace.log.
    EXPECT_EQ(GetNumReadersSSL(), 2);
    EXPECT_NE(traceText().find("GetNumReadersSSL"), std::string::npos);
    // A file that cannot be opened is a failure.
    EXPECT_EQ(InitLogging((scratch / "no-such-folder/x.log").c_str(), 9), 0);
    // A null name is accepted like the empty one, even straight after a failed call.
    EXPECT_NE(InitLogging(nullptr, 0), 0);
}

} // namespace
