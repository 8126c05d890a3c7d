#include "peltoapiext/VerificationResult.h"

#include "peltoapiext/InputDescriptor.h"

#include "XmlText.h"
#include "verify_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace peltoapi::core {
namespace {

using zv::test::TempDir;

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::unique_ptr<CVerificationResultItem> itemWith(int code, const std::string& name = "")
{
    return std::make_unique<CVerificationResultItem>(code, name, "", "", "", "");
}

TEST(VerificationOutcome, FollowsTheCode)
{
    const std::pair<unsigned, int> cases[] = {
        {0u, kOutcomeValid},           {0x80040000u, kOutcomeWarning}, {0x80080000u, kOutcomeWarning},
        {0x80040800u, kOutcomeInvalid}, {0x800C0000u, kOutcomeInvalid}, {0xFFFFFFFBu, kOutcomeInvalid},
        {8003u, kOutcomeInvalid},      {1u, kOutcomeInvalid},
    };
    for (const auto& [code, outcome] : cases) {
        EXPECT_EQ(outcomeOfCode(static_cast<int>(code)), outcome) << std::hex << code;
    }
}

TEST(VerificationResult, OnlyAnInvalidItemMakesItInvalid)
{
    TempDir dir;
    zv::test::writeText(dir / "doc.pdf", "%PDF-1.7\n");
    const CInputDescriptor input((dir / "doc.pdf").string());

    CVerificationResult none(&input);
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.getSignatureCount(), 0);
    const std::string empty = none.toXML();
    EXPECT_TRUE(endsWith(empty, "\t</document>\n\t\t<results/>\n</verification>")) << empty;
    EXPECT_EQ(test::xmllintComplaints(dir, empty), "");

    CVerificationResult warned(&input);
    warned.appendResultItem(itemWith(0));
    warned.appendResultItem(itemWith(static_cast<int>(0x80040000u)));
    warned.appendResultItem(itemWith(0));
    EXPECT_TRUE(warned.isValid());
    EXPECT_EQ(warned.getSignatureCount(), 3);

    CVerificationResult broken(&input);
    broken.appendResultItem(itemWith(0, "first"));
    broken.appendResultItem(itemWith(-3050, "second"));
    EXPECT_FALSE(broken.isValid());
    ASSERT_EQ(broken.getResults().size(), 2u);
    EXPECT_EQ(broken.getResults()[1]->getName(), "second");
    const std::string report = broken.toXML();
    EXPECT_EQ(test::xmllintComplaints(dir, report), "");
    EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"1\"]/status/checkresult)"), "FAILURE");
    EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"0\"]/status/signature)"), "valid");
    EXPECT_TRUE(endsWith(report, "\t</results>\n</verification>"));
}

TEST(VerificationResult, DigestsDocumentsUpToTenMillionBytes)
{
    TempDir dir;
    const std::string data = test::patternData(10000000);
    zv::test::writeText(dir / "limit.bin", data);
    zv::test::writeText(dir / "above.bin", data + "x");

    const CInputDescriptor limit((dir / "limit.bin").string());
    const CDetachedVerificationResult atLimit(&limit, 0, "");
    EXPECT_EQ(atLimit.getSize(), 10000000u);
    EXPECT_EQ(atLimit.getHashvalue(), test::opensslDigest("SHA256", data));
    EXPECT_NE(atLimit.getLastModified(), 0);

    const CInputDescriptor above((dir / "above.bin").string());
    const CDetachedVerificationResult aboveLimit(&above, 0, "");
    EXPECT_EQ(aboveLimit.getSize(), 10000001u);
    EXPECT_EQ(aboveLimit.getHashvalue(), "--------");

    const CInputDescriptor missing((dir / "missing.pdf").string());
    const CDetachedVerificationResult gone(&missing, 0, "");
    EXPECT_EQ(gone.getSize(), 0u);
    EXPECT_EQ(gone.getHashvalue(), "");
    EXPECT_EQ(gone.getCreated(), 0);
    EXPECT_EQ(gone.getLastModified(), 0);
    const std::string report = gone.toXML();
    EXPECT_NE(report.find("<size unit=\"bytes\">0</size>"), std::string::npos);
    EXPECT_EQ(test::xmllintComplaints(dir, report), "");
}

TEST(DetachedVerificationResult, TrimsOnlyTheDescriptionItIsBuiltWith)
{
    CDetachedVerificationResult result(nullptr, -3050, "  Fehler: x  ");
    EXPECT_EQ(result.getDescription(), "Fehler: x");
    EXPECT_EQ(result.getResult(), kOutcomeInvalid);
    result.setDescription(" neu ");
    EXPECT_EQ(result.getDescription(), " neu ");
}

TEST(DetachedVerificationResult, ReportWithAndWithoutCertificate)
{
    TempDir dir;
    zv::test::writeText(dir / "doc.txt", "Inhalt");
    const CInputDescriptor input((dir / "doc.txt").string(), (dir / "doc.txt.p7s").string());
    CDetachedVerificationResult result(&input, 0, "Unterschrift ist gültig.");
    result.setVerificationModel(2);

    const std::string bare = result.toXML();
    EXPECT_EQ(test::xmllintComplaints(dir, bare), "");
    EXPECT_NE(bare.find("<?xml-stylesheet type=\"text/xsl\" href=\"\"?>\n\n<verification>\n"), std::string::npos);
    EXPECT_NE(bare.find("\t<validitymodel></validitymodel>\n"), std::string::npos);
    EXPECT_NE(bare.find("\t\t\t\t<signer/>\n"), std::string::npos);
    EXPECT_NE(bare.find("\t\t\t<certificate/>\n"), std::string::npos);
    EXPECT_TRUE(endsWith(bare, "</verification>\n"));

    result.setCertificate("Erika Mustermann", "CN=Erika Mustermann, O=Firma, C=DE", "CN=Test CA, C=DE",
                          "2020.01.01 00:00:00", "2030.01.01 00:00:00", "AB CD", "0A1B");
    result.setDigestAlgoName("SHA256");
    result.setVerificationModel(1);
    const std::string full = result.toXML();
    EXPECT_EQ(test::xmllintComplaints(dir, full), "");
    EXPECT_EQ(test::xpath(dir, full, "string(//details/signer)"), "Erika Mustermann");
    EXPECT_EQ(test::xpath(dir, full, "string(//details/digestalgo)"), "SHA256");
    EXPECT_EQ(test::xpath(dir, full, "string(//certificate/serialnumber)"), "0A1B");
    EXPECT_EQ(test::xpath(dir, full, "string(//validitymodel)"), "chain");
    EXPECT_EQ(test::xpath(dir, full, "string(//resultdescription)"), "Unterschrift ist gültig.");
    const CCertificate* cert = result.getCertificate();
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->getID(), -1);
    EXPECT_EQ(cert->getFingerprint(), "ABCD");
    EXPECT_FALSE(cert->isValid()); // no status check
}

// Texts from outside reach the report as character data and as the
// stylesheet's attribute value; the report stays well-formed and in the
// encoding it declares.
TEST(VerificationReport, EscapesAndEncodesInsertedTexts)
{
    TempDir dir;
    zv::test::writeText(dir / "doc.pdf", "%PDF-1.7\n");
    const CInputDescriptor input((dir / "doc.pdf").string(), "Akte <1> & Co", "https://x.example/?a=1&b=2");
    CVerificationResult result(&input);
    result.setStylesheet("report.xsl\"?><evil x=\"1");
    result.setClient("Prüfstelle");
    auto item = std::make_unique<CVerificationResultItem>(0, "Müller & Söhne", "Grund \x01 mit Steuerzeichen",
                                                          "\xe2\x82\xac-Raum \xF0\x9F\x98\x80", "",
                                                          "  a & b < c > d  ");
    result.appendResultItem(std::move(item));
    const std::string report = result.toXML();

    EXPECT_EQ(test::xmllintComplaints(dir, report), "");
    EXPECT_EQ(report.find("<evil"), std::string::npos);
    EXPECT_NE(report.find("href=\"report.xsl&quot;?&gt;&lt;evil x=&quot;1\"?>"), std::string::npos) << report;
    EXPECT_NE(report.find("<verifier>Pr\xFC" "fstelle</verifier>"), std::string::npos);
    EXPECT_NE(report.find("&#8364;-Raum &#128512;"), std::string::npos);
    EXPECT_EQ(test::xpath(dir, report, "string(//document/name)"), "Akte <1> & Co");
    EXPECT_EQ(test::xpath(dir, report, "string(//authorization)"), "https://x.example/?a=1&b=2");
    EXPECT_EQ(test::xpath(dir, report, "string(//resultdescription)"), "a & b < c > d");
    EXPECT_EQ(test::xpath(dir, report, "string(//details/signer)"), "Müller & Söhne");
    EXPECT_EQ(test::xpath(dir, report, "string(//details/location)"), "€-Raum 😀");
    EXPECT_EQ(test::xpath(dir, report, "string(//details/reason)"), "Grund \xEF\xBF\xBD mit Steuerzeichen");
    // The report trims the stored description for good.
    EXPECT_EQ(result.getResults()[0]->getDescription(), "a & b < c > d");
}

TEST(XmlText, Latin1WithReferences)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii\t\n", "plain ascii\t\n"},
        {"gr\xC3\xBC\xC3\x9F", "gr\xFC\xDF"},
        {"\xE2\x82\xAC", "&#8364;"},
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"single-byte \xE4", "single-byte \xE4"},       // not UTF-8: kept as that character
        {"\xC0\xAF", "\xC0\xAF"},                         // overlong form: two single bytes
        {"\xED\xA0\x80", "\xED\xA0\x80"},                 // encoded surrogate: three single bytes
        {"bell\x07", "bell&#65533;"},
        {"\xEF\xBF\xBE", "&#65533;"},                     // U+FFFE
        {std::string("nul\0x", 5), "nul&#65533;x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(xmltext::toLatin1(in), out) << in;
    EXPECT_EQ(xmltext::escapeAttribute("a\"b'c<d>e&f"), "a&quot;b&apos;c&lt;d&gt;e&amp;f");
    // Element content keeps its quotes.
    EXPECT_EQ(xmlEscape("a\"b'c<d>e&f"), "a\"b'c&lt;d&gt;e&amp;f");
}

TEST(VerificationResultItem, SignerNameFallsBackToTheCertificate)
{
    CVerificationResultItem named(0, "Feldname", "", "", "", "");
    named.setCertificate("Anzeige", "CN=Inhaber", "", "", "", "", "");
    EXPECT_EQ(named.getSignerName(), "Feldname");

    CVerificationResultItem display(0, "", "", "", "", "");
    EXPECT_EQ(display.getSignerName(), "");
    display.setCertificate("Anzeige", "CN=Inhaber", "", "", "", "", "");
    EXPECT_EQ(display.getSignerName(), "Anzeige");

    CVerificationResultItem owner(0, "", "", "", "", "");
    owner.setCertificate("", "CN=Inhaber, O=Firma", "", "", "", "", "");
    EXPECT_EQ(owner.getSignerName(), "Inhaber");
}

struct DateCase {
    const char* date;
    std::time_t utc; // 0: no valid moment
};

// 7 August 2007, 12:22:21 UTC.
constexpr std::time_t kAugust7 = 1186489341;

// The digits are the time of the zone that follows them, whatever the zone
// of the machine.
TEST(VerificationResultItem, SignatureTimeIsTheMomentTheDateNames)
{
    const DateCase cases[] = {
        {"D:20070807142221+02'00'", kAugust7},
        {"D:20070807072221-05'00'", kAugust7},
        {"D:20070807142221-05'00'", kAugust7 + 7 * 3600},
        {"D:20070807122221Z", kAugust7},
        {"D:20070807175221+05'30'", kAugust7},
        {"", 0},
        {"20070807142221+02'00'", 0},        // no colon
        {"D:20070807142221", 0},             // no zone
        {"D:20071307142221+02'00'", 0},      // month 13
        {"D:20070807242221+02'00'", 0},      // hour 24
        {"D:18991231235959+00'00'", 0},      // before 1900
        {"D:19690101000000+00'00'", 0},      // before the epoch
        {"D:2007", 0},
    };
    for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        test::ZoneScope scope(zone);
        for (const auto& c : cases) {
            EXPECT_EQ(CVerificationResultItem::decodeSignatureTime(c.date), c.utc) << c.date << " in " << zone;
        }
    }
}

TEST(VerificationResultItem, ReportShowsTheSignatureTimeInUtc)
{
    TempDir dir;
    for (const char* zone : {"UTC", "America/New_York"}) {
        test::ZoneScope scope(zone);
        CVerificationResult result(nullptr);
        for (const char* date : {"D:20070807142221+02'00'", "D:20070807142221-05'00'", ""}) {
            result.appendResultItem(std::make_unique<CVerificationResultItem>(0, "", "", "", date, ""));
        }
        const std::string report = result.toXML();
        EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"0\"]/details/timestamp)"), "07.08.2007, 12:22:21")
            << zone;
        EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"1\"]/details/timestamp)"), "07.08.2007, 19:22:21")
            << zone;
        EXPECT_EQ(test::xpath(dir, report, "string(//signature[@id=\"2\"]/details/timestamp)"), "01.01.1970, 00:00:00")
            << zone;
    }
}

} // namespace
} // namespace peltoapi::core
