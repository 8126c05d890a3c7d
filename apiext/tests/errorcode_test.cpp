// The error-code catalogue: reading the file, lookups, refusal of outside
// resources, and the delivered German catalogue.

#include "XMLErrorCodeParser.h"

#include <peltoapiext/XMLErrorCodeResolver.h>
#include <zvxml/Reader.h>

#include "test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using peltoapi::core::XMLErrorCodeParser;
using peltoapi::core::XMLErrorCodeResolver;
using zv::test::TempDir;
using zv::test::writeText;

// Wraps child markup as it stands in one error-description element. Nothing is escaped, so a test
// can leave out, repeat or misname children.
std::string entry(const std::string& children) { return "<error-description>" + children + "</error-description>"; }

// Builds an entry with all four children on top of the overload above. The short text is "S" plus
// the id, so id 5 gives "S5", which tests can compare with GetErrcode(). `full` is not escaped
// either, so it may carry entity references or CDATA sections.
std::string entry(const std::string& id, const std::string& severity, const std::string& full)
{
    return entry("<id>" + id + "</id><severity>" + severity + "</severity><short>S" + id + "</short><full>" + full +
                 "</full>");
}

// Adds the UTF-8 declaration and the errorcodes root. Tests that need a DOCTYPE, another encoding
// or another root put their document together themselves.
std::string catalogue(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<errorcodes>" + body + "</errorcodes>\n";
}

// GoogleTest makes a new fixture object for each test, so directory and resolver start fresh
// there. Within one test the resolver keeps what earlier loads read.
class Catalogue : public ::testing::Test {
protected:
    // Writes `content` as a catalogue file and reads it into `resolver`.
    bool load(const std::string& content, const std::string& name = "ERRORCODES-DE.xml")
    {
        writeText(dir / name, content);
        // The result is that of Initialize alone. False does not mean that the resolver is empty:
        // entries read before a parse error stay in it.
        return resolver.Initialize((dir / name).string());
    }

    TempDir dir;
    XMLErrorCodeResolver resolver;
};

TEST_F(Catalogue, LookupsTakeTheFirstEntryAndFallBackToCodeOne)
{
    // Code 5 occurs twice and code 6 has an empty message; the checks below rest on both.
    ASSERT_TRUE(load(catalogue(entry("1", "ERROR", "Unbekannter Fehler") + entry("5", "WARNING", "erste") +
                               entry("5", "FATAL", "zweite") + entry("6", "FATAL", "") +
                               entry("-24", "FATAL", "Kartenleser"))));
    EXPECT_EQ(resolver.getMessage(5), "erste");
    EXPECT_EQ(resolver.getSeverity(5), 2);
    EXPECT_EQ(resolver.getMessage(-24), "Kartenleser");
    EXPECT_EQ(resolver.getSeverity(-24), 4);
    // Without an entry: the message of code 1 and severity 1.
    EXPECT_EQ(resolver.getMessage(777), "Unbekannter Fehler");
    // Code 1 is an ERROR here, which would read as 3. The 1 shows that only the message falls back
    // to code 1, not the severity.
    EXPECT_EQ(resolver.getSeverity(777), 1);
    // An entry without a message answers with code 1's message, its own
    // severity.
    EXPECT_EQ(resolver.getMessage(6), "Unbekannter Fehler");
    EXPECT_EQ(resolver.getSeverity(6), 4);
    // The second entry for code 5 is hidden from lookups but still stored, so all five count, in
    // file order.
    ASSERT_EQ(resolver.entries().size(), 5u);
    EXPECT_EQ(resolver.entries()[1]->GetErrcode(), "S5");
}

TEST_F(Catalogue, WithoutCodeOneAnUnknownCodeHasAnEmptyMessage)
{
    ASSERT_TRUE(load(catalogue(entry("2", "ERROR", "zwei"))));
    EXPECT_EQ(resolver.getMessage(3), "");
    // Code 1 is itself missing here, so asking for it has nothing to fall back to and must also
    // end in an empty message.
    EXPECT_EQ(resolver.getMessage(1), "");
    EXPECT_EQ(resolver.getSeverity(3), 1);
}

TEST(CatalogueFields, SeverityAndIdTexts)
{
    // Case does not matter, but the word must match whole: surrounding blanks are not trimmed.
    // Whatever is not a keyword gives 1, the same number as INFO.
    const std::pair<const char*, int> severities[] = {
        {"INFO", 1}, {"warning", 2}, {"Error", 3}, {"Fatal", 4}, {"FATAL", 4}, {"CRITICAL", 1}, {" ERROR ", 1}, {"", 1},
    };
    for (const auto& [text, severity] : severities) {
        EXPECT_EQ(XMLErrorCodeParser::DecodeSeverity(text), severity) << "'" << text << "'";
    }
    // Leading white space and a sign are accepted and reading stops at the first character that is
    // not a digit, so " \n+7x" gives 7. Text without digits gives 0, and a number too large for
    // int is held at 2147483647.
    const std::pair<const char*, int> ids[] = {
        {"-12", -12}, {"abc", 0}, {" \n+7x", 7}, {"8002", 8002}, {"99999999999", 2147483647}, {"-", 0},
    };
    for (const auto& [text, id] : ids) EXPECT_EQ(XMLErrorCodeParser::decodeId(text), id) << "'" << text << "'";
}

// The rules of the format, one entry each.
TEST_F(Catalogue, EntriesAsTheFormatReadsThem)
{
    const std::string body =
        // a missing severity is 1, a missing id -1
        entry("<id>10</id><full>ohne Schwere</full>") + entry("<severity>ERROR</severity><full>ohne Id</full>") +
        // blanks around a keyword make it unknown
        entry("11", " ERROR ", "Leerzeichen") +
        // escaped characters keep the whole text
        entry("12", "ERROR", "A &amp; B &lt;C&gt; &#228;") +
        // attributes and unknown elements are ignored; text after an element
        // nested in a child is lost
        "<error-description lang=\"de\"><x>13</x><id kind=\"a\">13</id><full>vor<b>innen</b>nach</full>"
        "</error-description>" +
        // names are compared with regard to case
        entry("<ID>14</ID><id>15</id><Full>gross</Full><full>klein</full>");
    ASSERT_TRUE(load(catalogue(body)));
    EXPECT_EQ(resolver.getSeverity(10), 1);
    EXPECT_EQ(resolver.getMessage(10), "ohne Schwere");
    // The entry without an id is stored under -1 and can be looked up like any other.
    EXPECT_EQ(resolver.getMessage(-1), "ohne Id");
    EXPECT_EQ(resolver.getSeverity(-1), 3);
    EXPECT_EQ(resolver.getSeverity(11), 1);
    EXPECT_EQ(resolver.getMessage(12), "A & B <C> ä");
    // Text before the nested element and inside it is joined, "vor" + "innen"; "nach" follows the
    // nested end tag and is dropped.
    EXPECT_EQ(resolver.getMessage(13), "vorinnen");
    EXPECT_EQ(resolver.getMessage(15), "klein");
    // No entry is rejected for a missing child: codes 10, -1, 11, 12, 13 and 15 make six.
    EXPECT_EQ(resolver.entries().size(), 6u);
}

TEST_F(Catalogue, EntriesCountOnlyInsideTheCatalogueElement)
{
    ASSERT_TRUE(load("<root>" + entry("1", "FATAL", "davor") + "<errorcodes>" + entry("2", "ERROR", "drin") +
                     "</errorcodes>" + entry("3", "WARNING", "danach") + "</root>"));
    // The end of "errorcodes" changes nothing: the entry after it counts.
    ASSERT_EQ(resolver.entries().size(), 2u);
    EXPECT_EQ(resolver.entries()[0]->GetId(), 2);
    EXPECT_EQ(resolver.entries()[1]->GetId(), 3);
    // The entry for code 1 stands before the catalogue element and is skipped, so there is no
    // fallback message either.
    EXPECT_EQ(resolver.getMessage(1), "");
}

TEST_F(Catalogue, Iso88591FilesAreReadIntoUtf8)
{
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // "\xdfe" would be one escape, not the byte DF and a letter.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<errorcodes>" +
                               entry("3", "ERROR", "Gr\xfc\xdf" "e") + "</errorcodes>";
    ASSERT_TRUE(load(latin1));
    EXPECT_EQ(resolver.getMessage(3), "Grüße");
}

TEST_F(Catalogue, MissingFileLeavesTheCatalogueEmpty)
{
    EXPECT_FALSE(resolver.Initialize((dir / "ERRORCODES-XX.xml").string()));
    EXPECT_TRUE(resolver.entries().empty());
    // Initialize reports only success or failure; the parser is called directly to see the status
    // text that tells the causes apart.
    XMLErrorCodeParser parser;
    std::string status;
    EXPECT_FALSE(parser.read((dir / "missing.xml").string(), &resolver, status));
    EXPECT_EQ(status, "File does not exist");
}

TEST_F(Catalogue, TruncatedFileKeepsTheEntriesBeforeTheBreak)
{
    const std::string whole = catalogue(entry("1", "ERROR", "eins") + entry("2", "ERROR", "zwei") +
                                        entry("3", "FATAL", "drei"));
    // The cut falls right after the third entry's id. Its end tag never comes, so the entry is not
    // stored although its id was already read.
    const std::string cut = whole.substr(0, whole.find("<severity>FATAL"));
    EXPECT_FALSE(load(cut));
    ASSERT_EQ(resolver.entries().size(), 2u);
    EXPECT_EQ(resolver.getMessage(2), "zwei");
    // Severity 1 is the answer for an unknown code; a half-read entry for code 3 must not show up
    // here.
    EXPECT_EQ(resolver.getSeverity(3), 1);

    XMLErrorCodeParser parser;
    std::string status;
    XMLErrorCodeResolver other;
    EXPECT_FALSE(parser.read((dir / "ERRORCODES-DE.xml").string(), &other, status));
    EXPECT_EQ(status, "XML parse error");
}

TEST_F(Catalogue, ASecondFileIsAppendedBehindTheFirst)
{
    ASSERT_TRUE(load(catalogue(entry("4", "ERROR", "erste Datei")), "a.xml"));
    ASSERT_TRUE(load(catalogue(entry("4", "FATAL", "zweite Datei") + entry("5", "ERROR", "neu")), "b.xml"));
    EXPECT_EQ(resolver.getMessage(4), "erste Datei");
    EXPECT_EQ(resolver.getMessage(5), "neu");
    // One entry from the first file and two from the second: the repeated code 4 is kept, but the
    // first file wins the lookup.
    EXPECT_EQ(resolver.entries().size(), 3u);
}

// Nothing outside the file is read: external entities fail the parse, an
// external DTD is not loaded, and expansion is bounded.
TEST_F(Catalogue, OutsideResourcesAreNeverRead)
{
    const std::string secret = "TOPSECRET-" + std::to_string(::getpid());
    writeText(dir / "secret.txt", secret);
    writeText(dir / "ext.dtd", "<!ENTITY y \"" + secret + "\">");
    const std::string file = "file://" + (dir / "secret.txt").string();
    // Most cases below share this body and differ in how their DOCTYPE declares x.
    const std::string body = "<errorcodes>" + entry("1", "ERROR", "[&x;]") + "</errorcodes>";

    struct Case {
        const char* name;
        std::string document;
        bool readable;
    };
    // Entity a holds ten characters and each of b to g refers ten times to the one before it.
    // Expanding g would therefore give 10^7 characters from a few hundred bytes of declarations.
    std::string laughs = "<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'g'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">";
    }
    // A document that declares an entity is refused, even if the entity is internal and unused. A
    // DOCTYPE without entity declarations is readable, and so is one that names an external DTD:
    // the file is not loaded, so y stays undefined.
    const Case cases[] = {
        {"general entity", "<!DOCTYPE errorcodes [<!ENTITY x SYSTEM \"" + file + "\">]>" + body, false},
        {"relative entity", "<!DOCTYPE errorcodes [<!ENTITY x SYSTEM \"secret.txt\">]>" + body, false},
        {"parameter entity",
         "<!DOCTYPE errorcodes [<!ENTITY % p SYSTEM \"ext.dtd\"> %p; <!ENTITY x \"&y;\">]>" + body, false},
        {"external DTD", "<!DOCTYPE errorcodes SYSTEM \"ext.dtd\">" + std::string("<errorcodes>") +
                             entry("1", "ERROR", "[&y;]") + "</errorcodes>",
         true},
        {"expansion", "<!DOCTYPE errorcodes [" + laughs + "<!ENTITY x \"&g;\">]>" + body, false},
        {"internal entity", "<!DOCTYPE errorcodes [<!ENTITY x \"harmless\">]>" + body, false},
        {"unused internal entity",
         "<!DOCTYPE errorcodes [<!ENTITY unused \"x\">]><errorcodes>" + entry("1", "ERROR", "plain") +
             "</errorcodes>",
         false},
        {"declarations without entities",
         "<!DOCTYPE errorcodes [<!ELEMENT errorcodes ANY>]><errorcodes>" + entry("1", "ERROR", "plain") +
             "</errorcodes>",
         true},
    };
    for (const auto& c : cases) {
        // Reading appends to a resolver, so a shared one would carry entries from case to case.
        XMLErrorCodeResolver fresh;
        writeText(dir / "ERRORCODES-DE.xml", "<?xml version=\"1.0\"?>\n" + c.document);
        EXPECT_EQ(fresh.Initialize((dir / "ERRORCODES-DE.xml").string()), c.readable) << c.name;
        // Also checked after a refused read, since a failed parse can leave entries behind.
        for (const auto& e : fresh.entries()) {
            EXPECT_EQ(e->GetMessage().find(secret), std::string::npos) << c.name;
            EXPECT_LT(e->GetMessage().size(), 1000u) << c.name;
        }
    }
}

// The text of one element is bounded, also when it comes in many pieces
// (character references, CDATA sections); up to the bound it is read whole.
TEST_F(Catalogue, TextOfOneElementIsBounded)
{
    const std::size_t bound = zv::xml::kMaxElementText;
    struct Case {
        const char* name;
        std::string full;
        bool readable;
    };
    // In the last case each piece is below the bound, but two halves and the character reference
    // together give bound + 1. This holds for an even bound; with an odd one the sum would be
    // exactly the bound and still readable.
    const Case cases[] = {
        {"at the bound", std::string(bound, 'x'), true},
        {"one past the bound", std::string(bound + 1, 'x'), false},
        {"in CDATA pieces", "<![CDATA[" + std::string(bound / 2, 'x') + "]]>&#x79;<![CDATA[" +
                                std::string(bound / 2, 'x') + "]]>",
         false},
    };
    for (const auto& c : cases) {
        XMLErrorCodeResolver fresh;
        writeText(dir / "big.xml", catalogue(entry("7", "ERROR", c.full)));
        EXPECT_EQ(fresh.Initialize((dir / "big.xml").string()), c.readable) << c.name;
        if (c.readable) {
            // The length is compared because text cut short would still count as a successful
            // read.
            EXPECT_EQ(fresh.getMessage(7).size(), bound) << c.name;
        }
    }
}

// The catalogue delivered with the station: every code of the signing
// library's table and of the layer has exactly one entry with a message and
// one of the four severity keywords.
TEST(DeliveredCatalogue, CoversEveryCodeWithADeliberateSeverity)
{
    const std::string path = std::string(ZV_SOURCE_DIR) + "/resources/xml/ERRORCODES-DE.xml";
    XMLErrorCodeResolver resolver;
    ASSERT_TRUE(resolver.Initialize(path));

    std::ifstream header(std::string(ZV_SOURCE_DIR) + "/peltoapi/include/peltoapi.h");
    std::stringstream text;
    text << header.rdbuf();
    const std::string source = text.str();
    // Codes required whatever the header scan finds; code 1 supplies the message for unknown
    // codes. Being a set, it takes a code that the header also defines only once.
    std::set<int> required = {1, 8000, 8001, 8002, 8003, 8004, 8005, -35, -36, -58, -1012, -24, -27};
    // Matches only a decimal value in parentheses, as in "(-12)", and captures the number. A
    // define written in another form is passed over without notice.
    const std::regex define(R"(#define\s+PELTO_E_\w+\s+\((-?\d+)\))");
    int fromHeader = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), define); it != std::sregex_iterator(); ++it) {
        required.insert(std::stoi((*it)[1].str()));
        ++fromHeader;
    }
    // A header that cannot be opened gives an empty text and no matches. Without this check the
    // test would then pass on the fixed codes alone.
    EXPECT_GT(fromHeader, 30);

    std::map<int, int> count;
    for (const auto& e : resolver.entries()) ++count[e->GetId()];
    for (int code : required) {
        // The count is what reveals a gap: getMessage would hide it by answering with code 1's
        // message. Indexing the map gives 0 for a code without an entry.
        EXPECT_EQ(count[code], 1) << "code " << code;
        EXPECT_FALSE(resolver.getMessage(code).empty()) << "code " << code;
    }
    for (const auto& [code, n] : count) EXPECT_EQ(n, 1) << "code " << code << " more than once";

    // Keywords only: an unknown word would silently read as information.
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    const std::string xml = content.str();
    // Searches the raw text because the parsed value cannot tell an unknown word from INFO; both
    // are 1. Blanks are captured too, so a padded keyword fails.
    const std::regex severity(R"(<severity>([^<]*)</severity>)");
    std::size_t severities = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), severity); it != std::sregex_iterator(); ++it) {
        const std::string word = (*it)[1].str();
        EXPECT_TRUE(word == "INFO" || word == "WARNING" || word == "ERROR" || word == "FATAL") << word;
        ++severities;
    }
    // Also catches an entry without a severity element, which would read as 1 and leave the loop
    // above nothing to check.
    EXPECT_EQ(severities, resolver.entries().size());

    // The engines stop the session on severity 4; a lost card reader ends
    // it, an unplaceable visible field does not.
    EXPECT_EQ(resolver.getSeverity(-24), 4);
    EXPECT_LT(resolver.getSeverity(-27), 4);
}

} // namespace
