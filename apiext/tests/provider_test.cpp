#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/IErrorCodeResolver.h"
#include "peltoapiext/InputDescriptor.h"

#include <gtest/gtest.h>

namespace peltoapi::core {
namespace {

TEST(ParseErrorCode, KeepsTheTextAfterTheFirstColon)
{
    const std::pair<const char*, const char*> cases[] = {
        {"-3050: Unterschrift ungültig", "Unterschrift ungültig"},
        {"Fehler -1: a: b ", "a: b"},
        {"  ohne Doppelpunkt ", "  ohne Doppelpunkt "},
        {"x:", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CSignatureProvider::parseErrorCode(text), expected) << text;
}

class FixedResolver : public IErrorCodeResolver {
public:
    std::string getLanguage() const override { return "DE"; }
    std::string getMessage(int code) const override { return "Meldung " + std::to_string(code); }
    int getSeverity(int code) const override { return code == 8002 ? 4 : 2; }
};

TEST(SignatureProvider, StatusComesFromTheCatalogueOrDefaults)
{
    CSignatureProvider provider;
    auto plain = provider.makeStatus(-3001);
    EXPECT_EQ(plain.getErrorCode(), -3001);
    EXPECT_EQ(plain.getErrorDescription(), "");
    EXPECT_EQ(plain.getSeverity(), 3);
    EXPECT_FALSE(plain.wasSuccesful());

    FixedResolver resolver;
    EXPECT_TRUE(provider.AttachErrorCodeResolver(&resolver));
    auto fatal = provider.makeStatus(8002);
    EXPECT_EQ(fatal.getErrorDescription(), "Meldung 8002");
    EXPECT_EQ(fatal.getSeverity(), 4);
    EXPECT_TRUE(provider.makeStatus(0).wasSuccesful());
}

TEST(SignatureProvider, CountsWithoutADocument)
{
    CSignatureProvider provider;
    EXPECT_EQ(provider.GetPageCount(nullptr), 0);
    EXPECT_EQ(provider.GetSignatureCount(nullptr), 0);
    const CInputDescriptor detached("a.pdf", "a.pdf.p7s");
    EXPECT_EQ(provider.GetPageCount(&detached), 1);
    EXPECT_EQ(provider.GetSignatureCount(&detached), 1);
    const CInputDescriptor pdf("a.pdf");
    EXPECT_EQ(provider.GetPageCount(&pdf), 1);
}

TEST(SignatureProvider, NoSessionWithoutCertificate)
{
    CSignatureProvider provider;
    auto session = provider.OpenSignSession(nullptr, "");
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->isSessionOpen());
    EXPECT_EQ(session->getStartedAt(), nullptr);
}

} // namespace
} // namespace peltoapi::core
