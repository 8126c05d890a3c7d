/*
 * Runs the provider calls that need no signing library result: cutting error texts, refusing a
 * FIFO, building status objects, counting pages and signatures, and opening a session without a
 * certificate. The FIFO calls run in child processes with a time limit, while the others run
 * directly in the test. Status building is tried on one provider before and after a resolver is
 * attached, so the defaults have to be checked first.
 */
#include "peltoapiext/SignatureProvider.h"

#include "peltoapiext/IErrorCodeResolver.h"
#include "peltoapiext/InputDescriptor.h"

#include "hash/SHA.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace peltoapi::core {
namespace {

TEST(ParseErrorCode, KeepsTheTextAfterTheFirstColon)
{
    // The cut is at the first colon only, and blanks around the rest go: "Fehler -1: a: b " gives
    // "a: b". Without a colon the text comes back untouched, blanks included.
    const std::pair<const char*, const char*> cases[] = {
        {"-3050: Unterschrift ungültig", "Unterschrift ungültig"},
        {"Fehler -1: a: b ", "a: b"},
        {"  ohne Doppelpunkt ", "  ohne Doppelpunkt "},
        {"x:", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CSignatureProvider::parseErrorCode(text), expected) << text;
}

// A FIFO without a writer in place of a document: the layer's readers of
// outside files refuse it at once instead of waiting for a writer. Each
// call runs in a child that an alarm ends, so that a regression fails here
// rather than hang the suite.
TEST(SignatureProvider, FifoInPlaceOfADocumentIsRefusedAtOnce)
{
    zv::test::TempDir dir;
    const std::string fifo = (dir / "pipe.pdf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        {"file digest",
         [&] {
             hash::CSHA digest(hash::CSHA::SHA256);
             unsigned char out[64] = {};
             try {
                 digest.DigestFile(fifo, out);
             } catch (const std::runtime_error&) {
                 // A runtime_error is the refusal expected here; a normal return means that the
                 // FIFO was read as a document.
                 return true;
             }
             return false;
         }},
        {"PDF test", [&] { return !CSignatureProvider::isPDFDocument(fifo); }},
    };
    for (const auto& [what, call] : refused) {
        // The child turns a refusal into exit code 0 and an accepted FIFO into 1; a result without
        // a value is reported as blocked.
        const auto code = zv::test::exitCodeWithin(20, [&] { return call() ? 0 : 1; });
        EXPECT_EQ(code, 0) << what << (code ? ": the FIFO was taken" : ": blocked on the FIFO");
    }
}

class FixedResolver : public IErrorCodeResolver {
public:
    std::string getLanguage() const override { return "DE"; }
    std::string getMessage(int code) const override { return "Meldung " + std::to_string(code); }
    // Both severities differ from the default 3, so the test can tell the resolver's answer from
    // the provider's own.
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
    // Two paths describe a document with a separate signature, which counts as one page and one
    // signature although nothing here creates either file.
    const CInputDescriptor detached("a.pdf", "a.pdf.p7s");
    EXPECT_EQ(provider.GetPageCount(&detached), 1);
    EXPECT_EQ(provider.GetSignatureCount(&detached), 1);
    const CInputDescriptor pdf("a.pdf");
    EXPECT_EQ(provider.GetPageCount(&pdf), 1);
}

TEST(SignatureProvider, NoSessionWithoutCertificate)
{
    CSignatureProvider provider;
    // The caller gets a session object even on failure, so it has to ask isSessionOpen() rather
    // than test the pointer.
    auto session = provider.OpenSignSession(nullptr, "");
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->isSessionOpen());
    EXPECT_EQ(session->getStartedAt(), nullptr);
}

} // namespace
} // namespace peltoapi::core
