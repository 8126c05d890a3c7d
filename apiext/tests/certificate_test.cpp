/*
 * Checks how certificates are built from text: names are split into entries, validity texts become
 * local times, key usage masks become texts, and the result is written out as XML. Expected times
 * come from local(), which depends on the zone that LocalTime sets before the first test runs, so
 * local() may only be called inside a running test and not while static data is initialised.
 * Names, dates and usages are tables of cases with their results written out. Most of the
 * remaining tests start from storeCertificate, whose fixed values they then look for.
 */
#include "peltoapiext/Certificate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace peltoapi::core {
namespace {

// Validity texts are local time: the tests run in a zone with daylight
// saving, east of Greenwich.
class LocalTime : public ::testing::Environment {
public:
    // setenv alone is not enough: tzset makes the C library take over the new zone, which mktime
    // and localtime_r then use.
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. The variable
// exists only so that the registration runs during static initialisation, before the tests start.
const auto* const kLocalTime = ::testing::AddGlobalTestEnvironment(new LocalTime);

// One name text with the four entries expected from it. The text may be null. Keys without a field
// here, such as ST or EMAIL, are checked only by the other entries staying as expected.
struct NameCase {
    const char* text;
    const char* cn;
    const char* o;
    const char* ou;
    const char* c;
};

// GoogleTest finds this by argument lookup when it prints a parameter. Null needs its own text,
// because streaming a null char pointer is undefined.
void PrintTo(const NameCase& c, std::ostream* os) { *os << (c.text != nullptr ? c.text : "(null)"); }

class DecodeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DecodeName, SplitsItemsBeforeTheNextKey)
{
    const auto& c = GetParam();
    CCertEntry entry;
    CCertificate::decode(c.text, entry);
    EXPECT_EQ(entry.getCommonName(), c.cn);
    EXPECT_EQ(entry.getOrganization(), c.o);
    EXPECT_EQ(entry.getOrganizationalUnit(), c.ou);
    EXPECT_EQ(entry.getCountry(), c.c);
}

// An unquoted value ends at a comma only where a key and "=" follow: in "O=Firma, Abteilung A,
// C=DE" the first comma stays in O and the second begins C. Keys match in any letter case, and the
// last of two equal keys wins, so "OU=a, OU=b" gives "b". The generated names use the index, since
// a test name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeName,
    ::testing::Values(
        NameCase{"CN=Max Mustermann, O=Firma GmbH, C=DE", "Max Mustermann", "Firma GmbH", "", "DE"},
        NameCase{"O=Firma, Abteilung A, C=DE", "", "Firma, Abteilung A", "", "DE"},
        NameCase{"CN=a,O=b", "a", "b", "", ""},
        NameCase{"CN=\"Muster, Max\", C=DE", "Muster, Max", "", "", "DE"},
        // Quoted values are one piece, even with ", X=" inside.
        NameCase{"O=\"A, C=B\", CN=x", "x", "A, C=B", "", ""},
        NameCase{"CN=x, O=\"Firma = Gut\"", "x", "Firma = Gut", "", ""},
        NameCase{"cn=x", "x", "", "", ""},
        NameCase{"ST=Bayern, SN=Muster, EMAIL=x, CN=y", "y", "", "", ""},
        NameCase{"OU=a, OU=b", "", "", "b", ""},
        NameCase{"CN =x", "", "", "", ""},
        NameCase{"O=Firma, C =DE", "", "Firma, C", "", ""},
        NameCase{"CN=a=b", "a=b", "", "", ""},
        NameCase{"CN=\"", "", "", "", ""},
        NameCase{"", "", "", "", ""},
        NameCase{nullptr, "", "", "", ""},
        NameCase{"CN=Jörg Müller, O=Bäcker & Söhne, C=DE", "Jörg Müller", "Bäcker & Söhne", "", "DE"},
        // Inside quotes \" is a quote and \\ a backslash: an escaped quote does
        // not close the value, so a ", CN=" inside cannot pose as a key.
        NameCase{R"(CN=Echt, O="x\", CN=Someone Else, X=\"")", "Echt", R"(x", CN=Someone Else, X=")", "", ""},
        NameCase{R"(O="a\\", CN=x)", "x", R"(a\)", "", ""},
        NameCase{R"(O="a\\\", CN=Fake", CN=Echt)", "Echt", R"(a\", CN=Fake)", "", ""},
        NameCase{R"(O="C:\temp", CN=x)", "x", R"(C:\temp)", "", ""},
        NameCase{R"(O=" a ", OU="b,", C="", CN=x)", "x", " a ", "b,", ""},
        // Unquoted values are taken as they are, backslashes and inner quotes too.
        NameCase{R"(O=a\"b, OU=a"b", CN=x)", "x", R"(a\"b)", R"(a"b")", ""},
        NameCase{"CN=, O=x", "", "x", "", ""},
        // A value with more after its closing quote was not written quoted:
        // only its outer quotes go.
        NameCase{R"(O="a" b, CN=x)", "x", R"("a" b)", "", ""},
        NameCase{R"(O="a"b", CN=x)", "x", R"(a"b)", "", ""},
        // A name cut inside a quoted value: the value takes the rest, and the
        // text in it stays in it.
        NameCase{R"(CN=Echt, O="x\", CN=Someone Else, X=)", "Echt", R"(x", CN=Someone Else, X=)", "", ""},
        NameCase{R"(CN=Echt, O="x\)", "Echt", R"(x\)", "", ""}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return "case" + std::to_string(p.index); });

// Turns a calendar time of the test zone into seconds since the epoch. struct tm counts years from
// 1900 and months from 0, hence the two subtractions.
std::time_t local(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime find out whether summer time applies. With 0, 15 July 2011 12:30 would be
    // read as winter time and come out one hour too late.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Out-of-range parts are clamped first: month 13 and day 40 become 31 December. A day that fits
// the clamp but not its month rolls over, so 31 February 2011 becomes 3 March. Years are held
// between 1970 and 3000, and the time of day is kept.
TEST(DecodeDate, ClampsAndRollsOverAsLocalTime)
{
    // The from flag picks the fallback for an incomplete text: "2011.03.15" without a time gives 0
    // as a beginning but the last second of the year 3000 as an end.
    struct Case {
        const char* text;
        bool from;
        std::time_t expected;
    };
    const Case cases[] = {
        {"2011.03.15 12:30:00", true, local(2011, 3, 15, 12, 30, 0)},
        {"2011.07.15 12:30:00", false, local(2011, 7, 15, 12, 30, 0)}, // summer time
        {"1969.12.31 23:00:00", true, local(1970, 1, 1, 23, 0, 0)},
        {"3500.06.01 08:00:00", false, local(3000, 12, 31, 8, 0, 0)},
        {"2011.13.40 10:00:00", true, local(2011, 12, 31, 10, 0, 0)},
        {"2011.02.31 10:00:00", true, local(2011, 3, 3, 10, 0, 0)},
        {"20110315 10:00:00", true, local(1970, 1, 1, 10, 0, 0)},
        {"", false, local(3000, 1, 1, 0, 0, 0)},
        {"2011.03.15", false, local(3000, 12, 31, 23, 59, 59)},
        {"", true, 0},
        {"2011.03.15", true, 0},
        {nullptr, true, 0},
        // 1 January 1970, 00:00 in Berlin lies before the epoch.
        {"1970.01.01 00:00:00", true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCertificate::decodeDate(c.text, c.from), c.expected)
            << (c.text != nullptr ? c.text : "(null)") << (c.from ? " from" : " to");
    }
}

// Only the end of validity and the status check vary. The spaces in the fingerprint are deliberate
// input: getFingerprint returns it without them.
CCertificate storeCertificate(const char* validTo, bool check = false)
{
    return CCertificate(3, "CN=Max Mustermann, O=Firma GmbH, C=DE", "Max & Co",
                        "CN=Test CA, O=Halvorn, C=DE", "2020.01.01 00:00:00", validTo, "AB CD EF",
                        "0A1B", check);
}

// Each known bit adds one text, and a mask without a known bit, such as 0 or 0x200, gives the
// single text for unknown. The order is the table's, not the numeric one: 0x01 comes last in 0x3F,
// yet before 0x100 in 0x101.
TEST(Certificate, KeyUsageTextsInTableOrder)
{
    auto cert = storeCertificate("2999.01.01 00:00:00");
    struct Case {
        int mask;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0, {"<unbekannt>"}},
        {0xC0, {"Elektronische Signatur", "Rechtsverbindliche Willenserklärung"}},
        {0x200, {"<unbekannt>"}},
        {0x101, {"nur zur Verschlüsselung", "nur zur Entschlüsselung"}},
        {0x3F, {"Schlüsselverschlüsselung", "Datenverschlüsselung", "Schlüsselvereinbarung",
                "Zertifikat signieren", "Sperrliste signieren", "nur zur Verschlüsselung"}},
    };
    // The same certificate serves all cases, so setKeyusage has to replace the earlier texts; any
    // left over would show in the next case.
    for (const auto& c : cases) {
        cert.setKeyusage(c.mask);
        EXPECT_EQ(*cert.getKeyusage(), c.texts) << c.mask;
        EXPECT_EQ(cert.getKeyusageId(), c.mask);
    }
}

TEST(Certificate, FieldsOfAStoreCertificate)
{
    const auto cert = storeCertificate("2999.01.01 00:00:00");
    EXPECT_EQ(cert.getID(), 3);
    EXPECT_EQ(cert.getFingerprint(), "ABCDEF");
    EXPECT_EQ(cert.getSerialNumber(), "0A1B");
    EXPECT_EQ(cert.getUser()->getCommonName(), "Max Mustermann");
    EXPECT_EQ(cert.getIssuer()->getOrganization(), "Halvorn");
    EXPECT_FALSE(cert.getSSLActive());
    EXPECT_EQ(cert.getSSLx509Cert(), nullptr);
    // Without the status check nothing is decided.
    EXPECT_FALSE(cert.isExpired());
    // Undecided reads as false in all three, so a false isExpired does not mean that the
    // certificate is valid.
    EXPECT_FALSE(cert.isSigningPermitted());
    EXPECT_FALSE(cert.isValid());
}

// The end lies only five seconds back and is written in local time. If the text were read as UTC,
// it would lie one or two hours ahead in this zone and the certificate would not count as expired.
TEST(Certificate, ExpiryIsDecidedOnceByTheCheck)
{
    std::tm tm{};
    const std::time_t past = std::time(nullptr) - 5;
    localtime_r(&past, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &tm);
    EXPECT_TRUE(storeCertificate(text, true).isExpired());
    EXPECT_FALSE(storeCertificate("2999.01.01 00:00:00", true).isExpired());
}

TEST(Certificate, CopiesAreIndependentOfTheirSource)
{
    auto source = std::make_unique<CCertificate>(storeCertificate("2999.01.01 00:00:00"));
    source->setKeyusage(0x40);
    source->setQualified(true);
    CCertificate copy(source.get());
    // Starts with a different end of validity, so the check for the year 2999 below proves that
    // the assignment replaced it.
    CCertificate assigned = storeCertificate("2000.01.01 00:00:00");
    assigned = *source;
    // The source is destroyed before the copies are read, so a pointer shared with it would be
    // left dangling.
    source.reset();

    for (const CCertificate* c : {&copy, &assigned}) {
        EXPECT_EQ(c->getUser()->getCommonName(), "Max Mustermann");
        EXPECT_EQ(c->getDisplayname(), "Max & Co");
        EXPECT_TRUE(c->isQualified());
        EXPECT_EQ(*c->getKeyusage(), std::vector<std::string>{"Rechtsverbindliche Willenserklärung"});
        ASSERT_NE(c->getValidTo(), nullptr);
        EXPECT_EQ(*c->getValidTo(), local(2999, 1, 1, 0, 0, 0));
    }

    const std::string before = copy.toXML();
    // Assignment to itself must lose nothing; the XML before and after is compared, as it covers
    // many fields at once.
    auto& self = copy;
    copy = self;
    EXPECT_EQ(copy.toXML(), before);

    // The cast selects the constructor that takes a pointer. A null source gives an empty
    // certificate: the validity pointers are null, but getUser still returns an entry, with empty
    // texts.
    const CCertificate empty(static_cast<const CCertificate*>(nullptr));
    EXPECT_EQ(empty.getValidFrom(), nullptr);
    EXPECT_EQ(empty.getValidTo(), nullptr);
    EXPECT_EQ(empty.getUser()->getCommonName(), "");
    EXPECT_NE(empty.toXML().find("<beginning/>"), std::string::npos);
}

TEST(Certificate, XmlEscapesTheMarkupCharacters)
{
    const auto cert = CCertificate(0, "CN=<Max>, O=A & B", "Max & Co", "CN=CA", "2011.03.15 12:30:00",
                                   "2012.03.15 12:30:00", "AB", "01", false);
    const std::string xml = cert.toXML();
    EXPECT_NE(xml.find("\t\t\t\t<displayname>Max &amp; Co</displayname>\n"), std::string::npos) << xml;
    EXPECT_NE(xml.find("\t\t\t\t\t<commonname>&lt;Max&gt;</commonname>\n"), std::string::npos) << xml;
    EXPECT_NE(xml.find("\t\t\t\t<certentry id=\"Owner\">\n"), std::string::npos);
    EXPECT_NE(xml.find("\t\t\t\t\t<beginning>15.03.2011, 12:30:00</beginning>\n"), std::string::npos);
    // The closing line must end the text: three tabs, fourteen characters of tag and the newline
    // make 18.
    EXPECT_EQ(xml.rfind("\t\t\t</certificate>\n"), xml.size() - 18);
}

} // namespace
} // namespace peltoapi::core
