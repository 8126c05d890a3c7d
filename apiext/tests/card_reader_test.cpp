// The layer's card-reader paths against the real reader-side library and
// SoftHSM2 tokens made for each test: card-reader mode, the certificate
// list and the lookup by serial number in card mode, sessions, the PIN pad
// question and the reader side's trace.

#include "peltoapiext/SignatureProvider.h"

#include "TestPki.h"
#include "p11_inject.h"
#include "softhsm_tokens.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using namespace peltoapi::test;
using peltoapi::core::CCertificate;
using peltoapi::core::CSignatureProvider;
using peltoapi::core::CSmartcardModule;

// The two PINs differ, so a session opened on the wrong token is refused at login. The trace test
// also searches the log for this text, which must not turn up there.
constexpr const char* kPinA = "Karten-Pin 4711";
constexpr const char* kPinB = "Zweite-Pin 0815";

// Builds two tokens for each test and works out which reader number each one got. Members are
// initialised in the order they are declared: scratch has to stay first, because the paths of conf
// and tokens are made from it, and it is destroyed last, after everything that lives in it.
class LayerCards : public ::testing::Test {
protected:
    const TestPki& pki = TestPki::get();
    TempDir scratch;
    ScopedEnv conf{"PELTOAPI_CONF", (scratch / "peltoapi.conf").string()};
    ScopedEnv store{"PELTOAPI_STORE", pki.store().string()};
    ScopedEnv inject{"ZV_P11_INJECT", std::nullopt};
    ScopedEnv hsmConf{"SOFTHSM2_CONF", std::nullopt};
    // Empty until useModule fills it, so that a test can change to another PKCS#11 module half-way
    // through.
    std::optional<ScopedEnv> module;
    zvtest::SoftHsmTokens tokens{scratch / "hsm"};
    // -1 means not found yet; SetUp stops the test if either number is still negative.
    int readerA = -1;
    int readerB = -1;

    void SetUp() override
    {
        ASSERT_TRUE(tokens.addToken("Karte A", kPinA));
        ASSERT_TRUE(tokens.addSigner("Karte A", kPinA, pki.dir, "qualified", "01"));
        ASSERT_TRUE(tokens.addSigner("Karte A", kPinA, pki.dir, "digsig", "02"));
        ASSERT_TRUE(tokens.addToken("Karte B", kPinB));
        ASSERT_TRUE(tokens.addSigner("Karte B", kPinB, pki.dir, "umlaut", "0A"));
        // The module is named only after both tokens are filled, so the first count of readers
        // already meets the finished cards.
        useModule(zvtest::SoftHsmTokens::module());
        ASSERT_EQ(CSignatureProvider::getNumReaders(), 2);
        // No order of the readers is assumed; the number of certificates tells them apart, two on
        // Karte A and one on Karte B. If reader 0 reports one and reader 1 reports two, readerB
        // becomes 0 and readerA 1. If both reported two, readerB would stay -1 and the checks
        // below would fail.
        for (int r = 0; r < 2; ++r) {
            (CSignatureProvider::getNumCertSSL(r) == 2 ? readerA : readerB) = r;
        }
        ASSERT_GE(readerA, 0);
        ASSERT_GE(readerB, 0);
    }

    // Runs before the members are destroyed, so the token folder still exists while the layer is
    // called once more with no module named.
    void TearDown() override
    {
        module.reset();
        module.emplace("PELTOAPI_PKCS11_MODULE", std::nullopt);
        // The number is not used; the call is there to bring the layer in touch with the cleared
        // variable before the next test.
        CSignatureProvider::getNumReaders();
    }

    // May be called again within a test, as the PIN pad test does. The old guard goes before the
    // new one is made, so the two never overlap.
    void useModule(const fs::path& path)
    {
        module.reset();
        module.emplace("PELTOAPI_PKCS11_MODULE", path.string());
    }

    // Selects the reader first and then turns card mode on. The caller owns the provider and can
    // point it at another reader later with setSSLReaderID.
    static std::unique_ptr<CSignatureProvider> cardProvider(int reader)
    {
        auto provider = std::make_unique<CSignatureProvider>();
        provider->setSSLReaderID(reader);
        provider->setSSLActive(true);
        return provider;
    }
};

// The certificate store serves as the reference: each card certificate is matched to the store's
// by serial number and must agree with it field by field. Only what the store cannot know (reader,
// slot, id) is compared with fixed values.
TEST_F(LayerCards, CardModeListsTheCardsCertificatesAsTheStoreDoes)
{
    EXPECT_TRUE(CSignatureProvider::SSLSupport());
    // One more than the two that getNumReaders counted in SetUp; reader 2, past the two cards, has
    // an empty name.
    EXPECT_EQ(CSignatureProvider::getMaxReader(), 3);
    EXPECT_FALSE(CSignatureProvider::getReaderName(readerA).empty());
    EXPECT_EQ(CSignatureProvider::getReaderName(2), "");

    CSignatureProvider storeProvider;
    std::map<std::string, std::unique_ptr<CCertificate>> fromStore;
    // Ownership moves into the map. Two certificates with the same serial number would overwrite
    // each other, and the size check that follows would show it.
    for (auto& c : storeProvider.GetCertificates()) fromStore[c->getSerialNumber()] = std::move(c);
    ASSERT_EQ(fromStore.size(), 6u);

    struct Expected {
        int reader;
        int slot;
        const char* id;
        bool qualified;
    };
    std::map<std::string, Expected> expected;
    auto card = cardProvider(readerA);
    ASSERT_TRUE(card->getSSLActive());
    auto onA = card->GetCertificates();
    ASSERT_EQ(onA.size(), 2u);
    // The same provider now looks at the other card. The certificates in onA are owned by the list
    // and are still read below, after the change of reader.
    card->setSSLReaderID(readerB);
    auto onB = card->GetCertificates();
    ASSERT_EQ(onB.size(), 1u);

    // The slot counts within one reader from 0, while the id is the text given to addSigner:
    // "digsig" was added second to Karte A under "02", so it is expected in slot 1. The list must
    // therefore keep the order in which the signers were added.
    const std::pair<const CCertificate*, Expected> cases[] = {
        {onA[0].get(), {readerA, 0, "01", true}},
        {onA[1].get(), {readerA, 1, "02", false}},
        {onB[0].get(), {readerB, 0, "0A", true}},
    };
    for (const auto& [cert, want] : cases) {
        const auto it = fromStore.find(cert->getSerialNumber());
        ASSERT_NE(it, fromStore.end()) << cert->getSerialNumber();
        const CCertificate& s = *it->second;
        const std::string what = s.getDisplayname();
        EXPECT_TRUE(cert->getSSLActive()) << what;
        EXPECT_NE(cert->getSSLx509Cert(), nullptr) << what;
        EXPECT_EQ(cert->getSSLReaderID(), want.reader) << what;
        EXPECT_EQ(cert->getSSLSlotID(), want.slot) << what;
        EXPECT_EQ(cert->getSSLCertID(), want.id) << what;
        EXPECT_EQ(cert->getDisplayname(), s.getDisplayname());
        EXPECT_EQ(cert->getFingerprint(), s.getFingerprint()) << what;
        EXPECT_EQ(cert->getKeyusageId(), s.getKeyusageId()) << what;
        // The getters return pointers, so the times are compared through them; comparing the
        // pointers would always fail.
        EXPECT_EQ(*cert->getValidFrom(), *s.getValidFrom()) << what;
        EXPECT_EQ(*cert->getValidTo(), *s.getValidTo()) << what;
        EXPECT_EQ(cert->getUser()->getCommonName(), s.getUser()->getCommonName()) << what;
        EXPECT_EQ(cert->getUser()->getOrganization(), s.getUser()->getOrganization()) << what;
        EXPECT_EQ(cert->getUser()->getOrganizationalUnit(), s.getUser()->getOrganizationalUnit()) << what;
        EXPECT_EQ(cert->getIssuer()->getCommonName(), s.getIssuer()->getCommonName()) << what;
        EXPECT_EQ(cert->isQualified(), want.qualified) << what;
        // Compared with the fixed value and with the store, so a wrong answer on which both sides
        // agree still fails.
        EXPECT_EQ(cert->isQualified(), s.isQualified()) << what;
        EXPECT_EQ(cert->isValid(), s.isValid()) << what;
        EXPECT_EQ(cert->toXML(), s.toXML()) << what;
    }

    // The lookup by serial number finds the card's certificate, in any case.
    card->setSSLReaderID(readerA);
    std::string serial = onA[1]->getSerialNumber();
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& ch : serial) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto found = card->GetCertificate(serial);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->getSSLActive());
    EXPECT_EQ(found->getSSLCertID(), "02");
    EXPECT_FALSE(card->GetCertificate(onB[0]->getSerialNumber())); // on the other reader
}

// Two providers on different readers work side by side, and the second has to go on listing and
// opening sessions after the first is destroyed.
TEST_F(LayerCards, SessionsOpenWithThePinAndProvidersShareTheModule)
{
    auto first = cardProvider(readerA);
    auto second = cardProvider(readerB);
    auto listA = first->GetCertificates();
    ASSERT_EQ(listA.size(), 2u);
    CCertificate* certA = listA[0].get();
    auto session = first->OpenSignSession(certA, kPinA);
    ASSERT_TRUE(session->isSessionOpen());
    // A wrong PIN gives back a session object that is not open, not a null pointer. Closing it
    // takes the object over and reports -1, where an open session gives 0.
    auto refused = first->OpenSignSession(certA, "Falsche-Pin 1");
    EXPECT_FALSE(refused->isSessionOpen());
    EXPECT_EQ(first->CloseSignSession(std::move(refused)), -1);

    // The first provider goes; its session and the second provider go on.
    EXPECT_EQ(first->CloseSignSession(std::move(session)), 0);
    // No session of this provider is open any more, but the certificates in listA outlive it until
    // the end of the test.
    first.reset();
    auto listB = second->GetCertificates();
    ASSERT_EQ(listB.size(), 1u);
    auto silent = second->OpenSignSessionSilent(listB[0].get(), kPinB);
    ASSERT_TRUE(silent->isSessionOpen());
    // A store provider closes a card session with the reader side's close.
    CSignatureProvider storeProvider;
    EXPECT_EQ(storeProvider.CloseSignSession(std::move(silent)), 0);
}

// The first half asks a plain module without a PIN pad, the second half changes to a module whose
// answers are set through a control object.
TEST_F(LayerCards, PinPadAnswersAndLogin)
{
    auto provider = cardProvider(readerA);
    EXPECT_FALSE(provider->hasPinpadSupport(readerA));
    EXPECT_FALSE(CSmartcardModule::GetReaderPINPADSupport(readerA));
    EXPECT_EQ(CSmartcardModule::GetCardType(readerA), PELTO_CARD_PKCS11);
    EXPECT_FALSE(CSmartcardModule::CheckTCOSIFDPubkey(readerA));
    EXPECT_FALSE(CSmartcardModule::PermanentLogin(readerA, 0, true, kPinA));
    CSignatureProvider storeProvider;
    // A provider that is not in card mode says yes for the very reader that was just denied, so
    // the answer depends on the provider's mode and not only on the reader.
    EXPECT_TRUE(storeProvider.hasPinpadSupport(readerA));

    zvtest::P11Inject control(scratch / "inject.ctl");
    useModule(zvtest::P11Inject::module());
    control.set("pinpad", "1");
    control.set("pinpad_pin", kPinA);
    // The provider was made before the module changed and is not rebuilt: it must give the new
    // module's answer.
    EXPECT_TRUE(provider->hasPinpadSupport(readerA));
    EXPECT_TRUE(CSmartcardModule::GetReaderPINPADSupport(readerA));
    EXPECT_EQ(CSignatureProvider::getReaderPINPADSupport(readerA), 1);
    auto certs = provider->GetCertificates();
    ASSERT_EQ(certs.size(), 2u);
    // An empty PIN is the reader's PIN pad.
    auto session = provider->OpenSignSession(certs[0].get(), "");
    EXPECT_TRUE(session->isSessionOpen());
    // Opening a session through the PIN pad must log in exactly once, or the user would have to
    // type the PIN again.
    EXPECT_EQ(control.count("logins"), 1);
    EXPECT_EQ(provider->CloseSignSession(std::move(session)), 0);
}

// In store mode the call reports success but no file appears, even after a reader call that could
// have written to it. In card mode the same call has to produce a trace.
TEST_F(LayerCards, InitScmLoggingTracesTheReaderSideInCardModeOnly)
{
    const fs::path log = scratch / "scm.log";
    CSignatureProvider storeProvider;
    EXPECT_TRUE(storeProvider.InitSCMLogging(log.string(), 9));
    CSignatureProvider::getNumReaders();
    EXPECT_FALSE(fs::exists(log));

    auto provider = cardProvider(readerA);
    EXPECT_TRUE(provider->InitSCMLogging(log.string(), 9));
    auto certs = provider->GetCertificates();
    ASSERT_EQ(certs.size(), 2u);
    auto session = provider->OpenSignSession(certs[1].get(), kPinA);
    ASSERT_TRUE(session->isSessionOpen());
    EXPECT_EQ(provider->CloseSignSession(std::move(session)), 0);
    const std::string text = readFile(log);
    EXPECT_NE(text.find("GetNumCertSSL"), std::string::npos) << text;
    EXPECT_NE(text.find("session opened on reader"), std::string::npos) << text;
    // The session above was opened with this PIN, so the trace must record the opening without the
    // PIN.
    EXPECT_EQ(text.find(kPinA), std::string::npos);
    EXPECT_FALSE(provider->InitSCMLogging((scratch / "no-such-folder/x.log").string(), 9));
    EXPECT_TRUE(provider->InitSCMLogging("", 0));
}

} // namespace
