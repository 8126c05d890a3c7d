// Card sessions inside the reader side (card/Cards.h), where a session's
// use can be seen: sessions on two tokens and on one token, opened from
// several threads at once, each signing on its card; closing one leaves the
// others logged in and signing. openssl's verification judges the
// signatures.

#include "card/Cards.h"

#include "card/CardKey.h"

#include "Error.h"
#include "TestPki.h"
#include "softhsm_tokens.h"

#include "peltoapi.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace peltoapi::test;
namespace card = peltoapi::card;

constexpr const char* kPinA = "Karten-Pin 4711";
constexpr const char* kPinB = "Zweite-Pin 0815";

bool verifies(const card::CardSession& session, const std::string& data, const std::vector<unsigned char>& sig)
{
    const unsigned char* p = session.certificate().der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(session.certificate().der.size()));
    if (cert == nullptr) return false;
    EVP_PKEY* key = X509_get0_pubkey(cert);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    X509_free(cert);
    return ok;
}

// A signature of `bytes` (SHA-256) by the session's key on its card.
std::vector<unsigned char> signOnCard(const std::shared_ptr<card::CardSession>& session,
                                      std::span<const unsigned char> bytes)
{
    card::CardSignatureKey key(session);
    return key.sign(EVP_sha256(), bytes);
}

class CardSessionUse : public ::testing::Test {
protected:
    const TestPki& pki = TestPki::get();
    TempDir scratch;
    ScopedEnv hsmConf{"SOFTHSM2_CONF", std::nullopt};
    zvtest::SoftHsmTokens tokens{scratch / "hsm"};
    std::shared_ptr<card::Module> module;
    card::Reader a, b;

    void SetUp() override
    {
        ASSERT_TRUE(tokens.addToken("Karte A", kPinA));
        ASSERT_TRUE(tokens.addSigner("Karte A", kPinA, pki.dir, "qualified", "01"));
        ASSERT_TRUE(tokens.addSigner("Karte A", kPinA, pki.dir, "digsig", "02"));
        ASSERT_TRUE(tokens.addToken("Karte B", kPinB));
        ASSERT_TRUE(tokens.addSigner("Karte B", kPinB, pki.dir, "umlaut", "0A"));
        int code = 0;
        std::string error;
        module = card::Module::load(zvtest::SoftHsmTokens::module(), &code, &error);
        ASSERT_TRUE(module) << error;
        const auto readers = card::listReaders(*module);
        ASSERT_EQ(readers.size(), 2u);
        for (const auto& r : readers) {
            (card::listCertificates(*module, r).size() == 2 ? a : b) = r;
        }
        ASSERT_NE(a.slot, b.slot);
    }
};

TEST_F(CardSessionUse, ClosingOneLeavesTheOthersSigning)
{
    struct Opening {
        const card::Reader* reader;
        int index;
        const char* pin;
    };
    const Opening openings[] = {{&a, 0, kPinA}, {&a, 1, kPinA}, {&b, 0, kPinB}, {&a, 0, kPinA}};
    std::vector<std::shared_ptr<card::CardSession>> sessions(std::size(openings));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(openings); ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < static_cast<int>(std::size(openings))) std::this_thread::yield();
            try {
                sessions[i] = card::openSession(module, *openings[i].reader, openings[i].index, "", openings[i].pin);
            } catch (const peltoapi::Error& e) {
                ADD_FAILURE() << i << ": " << e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& s : sessions) ASSERT_TRUE(s);

    const std::string data = "Dokument";
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Close the first session of token A, then the one of token B: what is
    // left keeps its login and signs.
    sessions[0].reset();
    for (std::size_t i : {1u, 2u, 3u}) {
        EXPECT_TRUE(sessions[i]->loggedIn()) << i;
        EXPECT_TRUE(verifies(*sessions[i], data, signOnCard(sessions[i], bytes))) << i;
    }
    sessions[2].reset();
    for (std::size_t i : {1u, 3u}) {
        EXPECT_TRUE(sessions[i]->loggedIn()) << i;
        EXPECT_TRUE(verifies(*sessions[i], data, signOnCard(sessions[i], bytes))) << i;
    }
    // Signing from two threads on one session takes turns.
    std::vector<std::thread> signers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        signers.emplace_back([&] {
            for (int k = 0; k < 5; ++k) {
                if (verifies(*sessions[1], data, signOnCard(sessions[1], bytes))) ++good;
            }
        });
    }
    for (auto& t : signers) t.join();
    EXPECT_EQ(good.load(), 20);
}

namespace {

X509* readPem(const std::filesystem::path& file)
{
    FILE* f = std::fopen(file.c_str(), "r");
    if (f == nullptr) return nullptr;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return cert;
}

std::vector<std::string> subjects(const STACK_OF(X509)* chain)
{
    std::vector<std::string> names;
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        char* line = X509_NAME_oneline(X509_get_subject_name(sk_X509_value(chain, i)), nullptr, 0);
        names.emplace_back(line);
        OPENSSL_free(line);
    }
    return names;
}

} // namespace

// A card that holds only its own certificate signs with the chain the
// caller knows beyond it (the trust folder's); a CA certificate on the
// token comes first and is not doubled; certificates that issued nothing
// of the chain stay out.
TEST_F(CardSessionUse, TheChainIsTheTokensIssuersCompletedByTheKnownCertificates)
{
    X509* inter = readPem(pki.dir / "inter/ca.crt");
    X509* root = readPem(pki.dir / "root/ca.crt");
    X509* other = readPem(pki.dir / "tsa/tsa.crt");
    ASSERT_TRUE(inter != nullptr && root != nullptr && other != nullptr);
    char* interLine = X509_NAME_oneline(X509_get_subject_name(inter), nullptr, 0);
    char* rootLine = X509_NAME_oneline(X509_get_subject_name(root), nullptr, 0);
    const std::string interName = interLine, rootName = rootLine;
    OPENSSL_free(interLine);
    OPENSSL_free(rootLine);

    const auto session = card::openSession(module, a, 1, "02", kPinA);
    ASSERT_TRUE(session);
    struct Case {
        const char* name;
        std::vector<X509*> known;
        std::vector<std::string> chain;
    };
    const Case cases[] = {
        {"nothing known", {}, {}},
        {"the root alone: no issuer of the signer", {root}, {}},
        {"intermediate and root, in any order", {other, root, inter}, {interName, rootName}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const card::CardSignatureKey key(session, c.known);
        EXPECT_EQ(subjects(key.chain()), c.chain);
    }
    ASSERT_TRUE(tokens.addCertificate("Karte A", kPinA, pki.dir / "inter/ca.crt", "99"));
    const auto withCa = card::openSession(module, a, 1, "02", kPinA);
    ASSERT_TRUE(withCa);
    const card::CardSignatureKey key(withCa, std::vector<X509*>{inter, root});
    EXPECT_EQ(subjects(key.chain()), (std::vector<std::string>{interName, rootName}));
    X509_free(inter);
    X509_free(root);
    X509_free(other);
}

// PKCS#11 gives r and s of an ECDSA signature as two numbers of the
// order's length; CMS wants them as DER INTEGERs, which must drop leading
// zero bytes and add one before a high bit. OpenSSL's own encoding judges.
TEST(CardSignatureValues, EcdsaValuesAreTheDerOfRAndS)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> r;
        std::vector<unsigned char> s;
    };
    const std::vector<unsigned char> plain(32, 0x5A);
    std::vector<unsigned char> leadingZeros(32, 0x00);
    leadingZeros[2] = 0x01;
    leadingZeros[31] = 0x7F;
    std::vector<unsigned char> highBit(32, 0x11);
    highBit[0] = 0x80;
    const std::vector<unsigned char> zero(32, 0x00);
    const Case cases[] = {{"plain", plain, plain},
                          {"leading zeros", leadingZeros, plain},
                          {"high bit", plain, highBit},
                          {"both", highBit, leadingZeros},
                          {"zero", zero, highBit},
                          {"P-521 length", std::vector<unsigned char>(66, 0x01), std::vector<unsigned char>(66, 0xFE)}};
    for (const Case& c : cases) {
        std::vector<unsigned char> rAndS = c.r;
        rAndS.insert(rAndS.end(), c.s.begin(), c.s.end());
        ECDSA_SIG* sig = ECDSA_SIG_new();
        ECDSA_SIG_set0(sig, BN_bin2bn(c.r.data(), static_cast<int>(c.r.size()), nullptr),
                       BN_bin2bn(c.s.data(), static_cast<int>(c.s.size()), nullptr));
        unsigned char* der = nullptr;
        const int length = i2d_ECDSA_SIG(sig, &der);
        ASSERT_GT(length, 0) << c.name;
        const std::vector<unsigned char> expected(der, der + length);
        OPENSSL_free(der);
        ECDSA_SIG_free(sig);
        EXPECT_EQ(card::ecdsaSigValue(rAndS), expected) << c.name;
    }
    for (const std::size_t size : {0u, 1u, 63u}) {
        const std::vector<unsigned char> odd(size, 0x01);
        EXPECT_THROW(card::ecdsaSigValue(odd), peltoapi::Error) << size;
    }
}

} // namespace
