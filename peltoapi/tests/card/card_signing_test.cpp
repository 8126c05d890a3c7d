// Signing with keys on a card through the reader side's entry points: an
// RSA and an EC key pair generated on a SoftHSM2 token (pkcs11-tool
// --keypairgen) with certificates of the test PKI over their public keys,
// and the issuing CA's certificate on the token. Only the test root is
// trusted, so every check also shows that the card's chain travels.
// openssl cms, pdfsig and the main library's TIFF check judge the results;
// the failure-injecting module stands in for a token that goes away and
// counts every read of a private key's attributes.

#include "LoopbackHttp.h"
#include "PdfMaker.h"
#include "TestPki.h"
#include "TiffMaker.h"
#include "p11_inject.h"
#include "softhsm_tokens.h"

#include "peltoapi.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace peltoapi::test;
using zv::test::LoopbackHttpServer;

constexpr const char* kPin = "Karten-Pin 2468";

// One key pair of the token, as a caller finds it.
struct TokenKey {
    const char* kind;
    const char* id;
    int index = -1;
    void* cert = nullptr;
};

class CardSigning : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tsa_ = new LoopbackHttpServer({});
        tsa_->setTsa({TestPki::get().dir, {}});
    }
    static void TearDownTestSuite()
    {
        delete tsa_;
        tsa_ = nullptr;
    }

    const TestPki& pki = TestPki::get();
    TempDir scratch;
    ScopedEnv conf{"PELTOAPI_CONF", (scratch / "peltoapi.conf").string()};
    ScopedEnv store{"PELTOAPI_STORE", pki.store().string()};
    ScopedEnv trust{"PELTOAPI_TRUST", (pki.dir / "trust").string()};
    ScopedEnv noProxy{"no_proxy", std::string("127.0.0.1,localhost")};
    ScopedEnv inject{"ZV_P11_INJECT", std::nullopt};
    ScopedEnv hsmConf{"SOFTHSM2_CONF", std::nullopt};
    std::optional<ScopedEnv> module;
    zvtest::SoftHsmTokens tokens{scratch / "hsm"};
    std::optional<zvtest::P11Inject> control;
    int reader = -1;
    TokenKey rsa{"rsa", "31"};
    TokenKey ec{"ec", "32"};

    void SetUp() override
    {
        ASSERT_NE(tsa_->port(), 0) << tsa_->error();
        writeFile(scratch / "peltoapi.conf", "[Network]\nConnectTimeout = 2\nTimeout = 30\n");
        ASSERT_TRUE(tokens.addToken("Karte K", kPin));
        ASSERT_TRUE(tokens.addKeyPair("Karte K", kPin, pki.dir, "rsa", rsa.id,
                                      "/C=DE/O=Zorvalis Test GmbH/CN=Karten RSA", scratch / "rsa.pem"));
        ASSERT_TRUE(tokens.addKeyPair("Karte K", kPin, pki.dir, "ec", ec.id,
                                      "/C=DE/O=Zorvalis Test GmbH/CN=Karten EC", scratch / "ec.pem"));
        // The card's CA certificate, which signatures carry as their chain.
        ASSERT_TRUE(tokens.addCertificate("Karte K", kPin, pki.dir / "inter/ca.crt", "00"));
        control.emplace(scratch / "inject.ctl");
        module.emplace("PELTOAPI_PKCS11_MODULE", zvtest::P11Inject::module().string());
        ASSERT_EQ(GetNumReadersSSL(), 1);
        reader = 0;
        ASSERT_EQ(GetNumCertSSL(reader), 2);
        for (int i = 0; i < 2; ++i) {
            char id[PELTO_CARD_CERTID_CAPACITY] = {};
            void* cert = GetCertX509(reader, i, id);
            ASSERT_NE(cert, nullptr);
            TokenKey& key = std::string(id) == rsa.id ? rsa : ec;
            key.index = i;
            key.cert = cert;
        }
        ASSERT_NE(rsa.cert, nullptr);
        ASSERT_NE(ec.cert, nullptr);
        writeFile(scratch / "doc.txt", "Ein Vertrag.\n");
        writeFile(scratch / "doc.pdf", makePdf({}));
        writeGreyTiff(scratch / "doc.tif", 2);
    }

    void TearDown() override
    {
        FreeCertX509(rsa.cert);
        FreeCertX509(ec.cert);
        setTsServerUrlSSL(nullptr);
        module.reset();
        module.emplace("PELTOAPI_PKCS11_MODULE", std::nullopt);
        GetNumReadersSSL();
    }

    PELTO_SESSION open(const TokenKey& key)
    {
        return OpenSignSessionWithPINSSL(reader, key.index, key.id, nullptr, nullptr, kPin);
    }

    std::string url() const { return tsa_->url("/tsa"); }

    CommandResult verifyDetached(const fs::path& p7s)
    {
        return run("openssl cms -verify -binary -inform DER -in " + quote(p7s.string()) + " -content " +
                   quote((scratch / "doc.txt").string()) + " -CAfile " + quote((pki.dir / "root/ca.crt").string()) +
                   " -purpose any -out /dev/null");
    }
    CommandResult verifyEnveloping(const fs::path& p7m, const fs::path& out)
    {
        return run("openssl cms -verify -inform DER -in " + quote(p7m.string()) + " -out " + quote(out.string()) +
                   " -CAfile " + quote((pki.dir / "root/ca.crt").string()) + " -purpose any");
    }
    static CommandResult pdfsig(const fs::path& pdf) { return run("pdfsig " + quote(pdf.string())); }

    // The two steps of a signature whose time stamp the caller fetches, as
    // the layer's five-argument time stamp runs them.
    int twoStep(const TokenKey& key, PELTO_SESSION session, const fs::path& out, int hash)
    {
        const char* date = "D:20261217101500+01'00'";
        unsigned char sig[PELTO_PDF_SIGNATURE_CAPACITY] = {};
        unsigned char digest[PELTO_DIGEST_CAPACITY] = {};
        const std::string in = (scratch / "doc.pdf").string();
        int rc = GetPDFSignatureSSL(in.c_str(), key.cert, session, "Grund", "Ort", "Karte", date, sig, sizeof sig,
                                    digest, hash);
        if (rc != PELTO_OK) return rc;
        static constexpr int kDigestSizes[] = {20, 32, 48, 64, 20};
        unsigned char reply[PELTO_TSR_REPLY_CAPACITY];
        int replyLen = 0;
        rc = GetTimestampRFC3161FromHash(digest, kDigestSizes[hash], url().c_str(), hash, reply, &replyLen);
        if (rc != PELTO_OK) return rc;
        // The token is the reply's second element: take it as the layer's
        // client does, from the DER TimeStampResp (SEQUENCE { status, token }).
        const std::vector<unsigned char> token = tokenOf(reply, replyLen);
        return MergeTimestampSSL(in.c_str(), out.c_str(), key.cert, session, "Grund", "Ort", "Karte", date, sig,
                                 sizeof sig, token.data(), static_cast<int>(token.size()));
    }

    static std::vector<unsigned char> tokenOf(const unsigned char* reply, int length)
    {
        // Definite lengths only, as a TSA writes DER.
        const auto lengthAt = [&](int& at) {
            int n = reply[at++];
            if (n < 0x80) return n;
            int value = 0;
            for (int k = n & 0x7F; k > 0; --k) value = value * 256 + reply[at++];
            return value;
        };
        int at = 1;
        lengthAt(at);
        ++at; // the status SEQUENCE
        at += lengthAt(at);
        return std::vector<unsigned char>(reply + at, reply + length);
    }

    static LoopbackHttpServer* tsa_;
};

LoopbackHttpServer* CardSigning::tsa_ = nullptr;

// Every format with each token key, the keys staying on the token.
TEST_F(CardSigning, TokenKeysSignEveryFormatAndNeverLeaveTheToken)
{
    for (TokenKey* key : {&rsa, &ec}) {
        SCOPED_TRACE(key->kind);
        const std::string kind = key->kind;
        PELTO_SESSION session = open(*key);
        ASSERT_NE(session, nullptr);
        const std::string doc = (scratch / "doc.txt").string();

        // Every digest for the detached signature. EC keys have no
        // algorithm identifier for ECDSA with RIPEMD-160: refused before
        // the token is asked.
        for (int hash = PELTO_HASH_SHA1; hash <= PELTO_HASH_RIPEMD160; ++hash) {
            const fs::path p7s = scratch / (kind + std::to_string(hash) + ".p7s");
            const int rc = SignDocumentDetachedSSL2008(doc.c_str(), p7s.c_str(), key->cert, session, hash);
            if (kind == "ec" && hash == PELTO_HASH_RIPEMD160) {
                EXPECT_EQ(rc, PELTO_E_UNSUPPORTED_DIGEST);
                EXPECT_FALSE(fs::exists(p7s));
                continue;
            }
            ASSERT_EQ(rc, PELTO_OK) << hash;
            const CommandResult check = verifyDetached(p7s);
            EXPECT_EQ(check.status, 0) << hash << ": " << check.output;
        }

        const fs::path p7m = scratch / (kind + ".p7m");
        ASSERT_EQ(SignDocumentEnvelopedSSL2008(doc.c_str(), p7m.c_str(), key->cert, session, PELTO_HASH_SHA256),
                  PELTO_OK);
        const CommandResult enveloping = verifyEnveloping(p7m, scratch / (kind + ".content"));
        EXPECT_EQ(enveloping.status, 0) << enveloping.output;
        EXPECT_EQ(readFile(scratch / (kind + ".content")), readFile(doc));

        const std::string pdf = (scratch / "doc.pdf").string();
        const fs::path invisible = scratch / (kind + "-invisible.pdf");
        ASSERT_EQ(SignPDFDocumentSSL2008(pdf.c_str(), invisible.c_str(), "Grund", "Ort", "Karte", nullptr, key->cert,
                                         session, PELTO_HASH_SHA256),
                  PELTO_OK);
        PeltoFormFieldRecord record{};
        std::strcpy(record.name, "text");
        std::strcpy(record.content, "Signiert mit der Karte");
        record.anchor = 1;
        record.width = 180;
        record.height = 20;
        record.textSize = 9;
        const fs::path visible = scratch / (kind + "-visible.pdf");
        ASSERT_EQ(SignPDFDocumentVisibleSSL2008(pdf.c_str(), visible.c_str(), 0, 1, 50, 50, 200, 60, nullptr, "Grund",
                                                "Ort", "Karte", nullptr, key->cert, session, 0, 0, nullptr, &record,
                                                1, PELTO_HASH_SHA512),
                  PELTO_OK);
        ASSERT_EQ(setTsServerUrlSSL(url().c_str()), PELTO_OK);
        const fs::path stamped = scratch / (kind + "-stamped.pdf");
        ASSERT_EQ(SignPDFDocumentSSL2008(pdf.c_str(), stamped.c_str(), "Grund", "Ort", "Karte", nullptr, key->cert,
                                         session, PELTO_HASH_SHA256),
                  PELTO_OK);
        const fs::path twoStepped = scratch / (kind + "-two-step.pdf");
        ASSERT_EQ(twoStep(*key, session, twoStepped, PELTO_HASH_SHA256), PELTO_OK);
        for (const fs::path& signedPdf : {invisible, visible, stamped, twoStepped}) {
            const CommandResult check = pdfsig(signedPdf);
            EXPECT_NE(check.output.find("Signature is Valid"), std::string::npos) << signedPdf << check.output;
        }

        const fs::path tif = scratch / (kind + ".tif");
        ASSERT_EQ(SignTIFFDocumentSSL((scratch / "doc.tif").c_str(), tif.c_str(), nullptr, key->cert, session,
                                      PELTO_HASH_SHA384),
                  PELTO_OK);
        ASSERT_EQ(GetTiffSignatureCount(tif.c_str()), 2);
        for (int n = 0; n < 2; ++n) {
            char desc[PELTO_DESCRIPTION_CAPACITY] = {};
            EXPECT_EQ(CheckTiffSignature(tif.c_str(), n, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc,
                                         PELTO_MODEL_CHAIN),
                      PELTO_OK)
                << n << ": " << desc;
        }
        EXPECT_EQ(CloseSignSessionSSL(session), PELTO_OK);
    }

    // No value (nor any other attribute) of a private key was read, and
    // the token still holds both keys as sensitive and never extractable.
    EXPECT_EQ(control->count("private_key_reads"), 0);
    const CommandResult objects = run("pkcs11-tool --module " + quote(zvtest::SoftHsmTokens::module().string()) +
                                      " --token-label 'Karte K' --login --pin " + quote(kPin) + " --list-objects");
    ASSERT_EQ(objects.status, 0) << objects.output;
    std::size_t keys = 0;
    for (std::size_t at = objects.output.find("Private Key Object"); at != std::string::npos;
         at = objects.output.find("Private Key Object", at + 1)) {
        ++keys;
        const std::size_t access = objects.output.find("Access:", at);
        ASSERT_NE(access, std::string::npos);
        const std::string line = objects.output.substr(access, objects.output.find('\n', access) - access);
        EXPECT_NE(line.find("sensitive"), std::string::npos) << line;
        EXPECT_NE(line.find("never extractable"), std::string::npos) << line;
    }
    EXPECT_EQ(keys, 2u) << objects.output;
}

// The token, its reader or the session going away: -24 from every signing
// call, no output, a lost session; a new session signs again. Other
// failures of the token are never -24.
TEST_F(CardSigning, TokenGoneIsMinus24UntilANewSessionOpens)
{
    const std::string doc = (scratch / "doc.txt").string();
    const std::string pdf = (scratch / "doc.pdf").string();
    const std::string tif = (scratch / "doc.tif").string();
    const fs::path out = scratch / "out";
    using Call = std::function<int(const TokenKey&, PELTO_SESSION)>;
    struct Named {
        const char* name;
        Call call;
    };
    const std::vector<Named> calls = {
        {"p7s",
         [&](const TokenKey& k, PELTO_SESSION s) {
             return SignDocumentDetachedSSL2008(doc.c_str(), out.c_str(), k.cert, s, PELTO_HASH_SHA256);
         }},
        {"p7m",
         [&](const TokenKey& k, PELTO_SESSION s) {
             return SignDocumentEnvelopedSSL2008(doc.c_str(), out.c_str(), k.cert, s, PELTO_HASH_SHA1);
         }},
        {"pdf",
         [&](const TokenKey& k, PELTO_SESSION s) {
             return SignPDFDocumentSSL2008(pdf.c_str(), out.c_str(), "", "", "", nullptr, k.cert, s,
                                           PELTO_HASH_SHA256);
         }},
        {"visible pdf",
         [&](const TokenKey& k, PELTO_SESSION s) {
             return SignPDFDocumentVisibleSSL2008(pdf.c_str(), out.c_str(), 0, 1, 50, 50, 100, 40, nullptr, "", "",
                                                  "", nullptr, k.cert, s, 0, 0, nullptr, nullptr, 0,
                                                  PELTO_HASH_SHA256);
         }},
        {"tiff",
         [&](const TokenKey& k, PELTO_SESSION s) {
             return SignTIFFDocumentSSL(tif.c_str(), out.c_str(), nullptr, k.cert, s, PELTO_HASH_SHA256);
         }},
        {"two-step",
         [&](const TokenKey& k, PELTO_SESSION s) { return twoStep(k, s, out, PELTO_HASH_SHA256); }},
    };
    struct Gone {
        const char* function;
        const char* code;
    };
    const Gone gone[] = {
        {"C_SignInit", "CKR_DEVICE_REMOVED"},       {"C_Sign", "CKR_TOKEN_NOT_PRESENT"},
        {"C_SignInit", "CKR_SESSION_HANDLE_INVALID"}, {"C_Sign", "CKR_SESSION_CLOSED"},
        {"C_SignInit", "CKR_DEVICE_ERROR"},         {"C_Sign", "CKR_TOKEN_NOT_RECOGNIZED"},
        {"C_SignInit", "CKR_USER_NOT_LOGGED_IN"},   {"C_SignInit", "CKR_KEY_HANDLE_INVALID"},
        {"C_Sign", "CKR_SLOT_ID_INVALID"},
    };
    std::size_t turn = 0;
    for (const Gone& g : gone) {
        for (const TokenKey* key : {&rsa, &ec}) {
            const Named& c = calls[turn++ % calls.size()];
            SCOPED_TRACE(std::string(g.function) + "=" + g.code + ", " + key->kind + ", " + c.name);
            PELTO_SESSION old = open(*key);
            ASSERT_NE(old, nullptr);
            control->set(g.function, g.code);
            EXPECT_EQ(c.call(*key, old), PELTO_E_READER_LOST);
            EXPECT_FALSE(fs::exists(out));
            control->clear(g.function);
            // The token answers again; the old session stays lost, for every call.
            for (const Named& later : calls) {
                EXPECT_EQ(later.call(*key, old), PELTO_E_READER_LOST) << later.name;
                EXPECT_FALSE(fs::exists(out)) << later.name;
            }
            PELTO_SESSION fresh = open(*key);
            ASSERT_NE(fresh, nullptr);
            EXPECT_EQ(c.call(*key, fresh), PELTO_OK);
            fs::remove(out);
            EXPECT_EQ(CloseSignSessionSSL(old), PELTO_OK);
            EXPECT_EQ(CloseSignSessionSSL(fresh), PELTO_OK);
        }
    }

    // Failures that leave token and session in place: their own codes, and
    // the session signs on.
    struct Other {
        const char* function;
        const char* code;
        int expected;
    };
    const Other others[] = {
        {"C_SignInit", "CKR_GENERAL_ERROR", PELTO_E_PKCS11},
        {"C_Sign", "CKR_FUNCTION_FAILED", PELTO_E_PKCS11},
        {"C_SignInit", "CKR_MECHANISM_INVALID", PELTO_E_SIGN_FAILED},
        {"C_SignInit", "CKR_KEY_FUNCTION_NOT_PERMITTED", PELTO_E_SIGN_FAILED},
    };
    PELTO_SESSION session = open(rsa);
    ASSERT_NE(session, nullptr);
    for (const Other& o : others) {
        for (const Named& c : calls) {
            SCOPED_TRACE(std::string(o.function) + "=" + o.code + ", " + c.name);
            control->set(o.function, o.code);
            EXPECT_EQ(c.call(rsa, session), o.expected);
            EXPECT_FALSE(fs::exists(out));
            control->clear(o.function);
        }
    }
    EXPECT_EQ(calls[0].call(rsa, session), PELTO_OK);
    fs::remove(out);

    // Sessions the caller names wrongly: NULL is -24 in card mode (the
    // caller's reader recovery goes on), another certificate's session is a
    // mismatch, a closed handle no session.
    PELTO_SESSION closed = open(ec);
    ASSERT_NE(closed, nullptr);
    ASSERT_EQ(CloseSignSessionSSL(closed), PELTO_OK);
    for (const Named& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(rsa, nullptr), PELTO_E_READER_LOST);
        EXPECT_EQ(c.call(ec, session), PELTO_E_SESSION_MISMATCH);
        EXPECT_EQ(c.call(ec, closed), PELTO_E_NO_SESSION);
        EXPECT_FALSE(fs::exists(out));
    }
    // The time-stamp address is for one call, also one that fails at once.
    ASSERT_EQ(setTsServerUrlSSL(url().c_str()), PELTO_OK);
    EXPECT_EQ(calls[2].call(rsa, nullptr), PELTO_E_READER_LOST);
    char pending[256] = "stale";
    EXPECT_EQ(getTsServerUrlSSL(pending, sizeof pending), PELTO_OK);
    EXPECT_STREQ(pending, "");

    // A time stamp needs no key: with the token and its reader gone it is
    // still made.
    for (const char* function : {"C_GetSlotList", "C_GetSlotInfo", "C_OpenSession", "C_SignInit", "C_Sign"}) {
        control->set(function, "CKR_DEVICE_REMOVED");
    }
    const std::string data = readFile(doc);
    unsigned char reply[PELTO_TSR_REPLY_CAPACITY];
    int replyLen = 0;
    EXPECT_EQ(GetTimestampRFC3161SSL(reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()), url().c_str(), PELTO_HASH_SHA256, reply,
                                     &replyLen),
              PELTO_OK);
    EXPECT_GT(replyLen, 0);
    EXPECT_EQ(calls[0].call(rsa, session), PELTO_E_READER_LOST);
    EXPECT_EQ(CloseSignSessionSSL(session), PELTO_OK);
}

} // namespace
