// The profiles file: what its reader keeps of well-formed files, what it
// keeps and reports of broken ones, and what an untrusted file cannot make
// it fetch.

#include "zorvalis/config/reader/CProfilesParser.h"

#include "config_test_util.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <log4cxx/level.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Zorvalis::Configuration {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using zv::test::TempDir;
using zv::test::writeText;

// A profile as name|description|location|homepath, a section as its name
// and its profiles: what the reader kept, in a form a table can spell out.
struct Section {
    std::string name;
    std::vector<std::string> profiles;
    // Compares the name and the profiles in their order, so a comparison of two lists also catches
    // swapped, lost or doubled entries.
    bool operator==(const Section&) const = default;
};

// Lets a failed comparison print the sections readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Section& section)
{
    out << "{\"" << section.name << "\":";
    for (const auto& profile : section.profiles) {
        out << " [" << profile << "]";
    }
    return out << "}";
}

std::vector<Section> kept(const CProfilesParser& parser)
{
    std::vector<Section> sections;
    for (const auto& section : *parser.GetProfiles()) {
        Section s{section->GetName(), {}};
        for (const auto& p : *section->GetConfigs()) {
            // The four values are joined by bars, so a profile with just the name A becomes
            // "A|||". The form is for comparison and cannot be split back if a value itself
            // contains a bar.
            s.profiles.push_back(p->GetName() + "|" + p->GetDescription() + "|" + p->GetLocation() + "|" +
                                 p->GetHomePath());
        }
        sections.push_back(std::move(s));
    }
    return sections;
}

// The values go in unescaped on purpose, so that a case can pass entities, character references or
// a CDATA section as a value. An empty text still writes its element, which differs from leaving
// the element out.
std::string profile(const std::string& name, const std::string& description, const std::string& location,
                    const std::string& home)
{
    return "<config><name>" + name + "</name><description>" + description + "</description><location>" +
           location + "</location><homepath>" + home + "</homepath></config>";
}

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct ReadCase {
    const char* behaviour;
    std::string content;
    std::vector<Section> expected;
};

// Cases print as their behaviour, not as bytes.
template <class Case>
void printCase(const Case& c, std::ostream* out)
{
    *out << c.behaviour;
}
// The test framework finds this overload by the parameter's type, so each case type has its own,
// and all of them forward to the template.
void PrintTo(const ReadCase& c, std::ostream* out) { printCase(c, out); }

class ProfilesReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfilesReadTest, KeepsWhatTheFileHolds)
{
    const TempDir dir;
    const fs::path file = dir / "profiles.xml";
    writeText(file, GetParam().content);
    // The parser reads the file in its constructor, so the log capture has to be in place before
    // the parser is built.
    const LogCapture log("Zorvalis.ProfilesParser");

    const CProfilesParser parser(file.string());

    EXPECT_TRUE(parser.WasSuccesful());
    EXPECT_EQ(kept(parser), GetParam().expected);
    for (const auto& [level, line] : log.lines()) {
        // Ignored markup and dropped profiles are normal for the reader: they may be traced below
        // warning level, but must not raise a warning or an error.
        EXPECT_LT(level, log4cxx::Level::WARN_INT) << line;
    }
}

// The expected lists follow from how values are gathered. A name inside a section but outside a
// config names the section, even below an unknown element, as "Inner" does below note. Inside a
// value, nested tags are skipped and their text kept: a, b and c around an inner name tag give the
// description "abc" and leave the profile's name N alone. Each behaviour text also becomes the
// test's name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, ProfilesReadTest,
    ::testing::Values(
        ReadCase{"SectionsAndProfilesInFileOrder",
                 std::string(kHeader) + "<profiles>\n  <section>\n    <name>Accounting</name>\n    " +
                     profile("Invoices", "Incoming invoices", "/srv/acc/config2.xml", "/srv/acc") + "\n    " +
                     profile("Reminders", "Second notices", "/srv/rem/config2.xml", "/srv/rem") +
                     "\n  </section>\n  <section><name>Archive</name></section>\n</profiles>\n",
                 {{"Accounting",
                   {"Invoices|Incoming invoices|/srv/acc/config2.xml|/srv/acc",
                    "Reminders|Second notices|/srv/rem/config2.xml|/srv/rem"}},
                  {"Archive", {}}}},
        ReadCase{"SectionNameAfterOrBetweenItsProfiles",
                 std::string(kHeader) + "<profiles><section>" + profile("A", "", "", "") + "<name>Late</name>" +
                     "</section><section>" + profile("B", "", "", "") + "<name>Middle</name>" +
                     profile("C", "", "", "") + "</section></profiles>",
                 {{"Late", {"A|||"}}, {"Middle", {"B|||", "C|||"}}}},
        ReadCase{"ProfileOutsideAnySectionIsDropped",
                 std::string(kHeader) + "<profiles>" + profile("Stray", "d", "l", "h") + "<name>Orphan</name>" +
                     "<section><name>Kept</name>" + profile("Own", "", "", "") + "</section>" +
                     profile("Trailing", "", "", "") + "</profiles>",
                 {{"Kept", {"Own|||"}}}},
        ReadCase{"OnlyAProfileOutsideAnySection",
                 std::string(kHeader) + "<profiles>" + profile("Stray", "d", "l", "h") +
                     "<name>Orphan</name></profiles>",
                 {}},
        ReadCase{"EmptyAndMissingValueElementsGiveEmptyTexts",
                 std::string(kHeader) +
                     "<profiles><section><name/><config><name>N</name><homepath></homepath></config>"
                     "<config/></section></profiles>",
                 {{"", {"N|||", "|||"}}}},
        ReadCase{"EscapedCharactersAndWhiteSpaceKeptWhole",
                 std::string(kHeader) + "<profiles><section><name> Sales &amp; Marketing </name>" +
                     profile("&lt;Q1&gt;", "Tom &amp; Jerry", "/a b/c.xml", "\t/home ") +
                     profile("<![CDATA[Raw & <text>]]>", "&#x1F600; &#252;", "", "") + "</section></profiles>",
                 {{" Sales & Marketing ",
                   {"<Q1>|Tom & Jerry|/a b/c.xml|\t/home ", "Raw & <text>|\xF0\x9F\x98\x80 \xC3\xBC||"}}}},
        ReadCase{"MarkupInsideAValueBelongsToTheValue",
                 std::string(kHeader) +
                     "<profiles><section><name>Out<b>er</b></name><config><description>a<name>b</name>c"
                     "</description><name>N</name></config></section></profiles>",
                 {{"Outer", {"N|abc||"}}}},
        ReadCase{"NamesCompareExactlyAndOtherMarkupIsIgnored",
                 std::string(kHeader) +
                     "<profiles version=\"2\"><Section><name>Wrong case</name></Section>"
                     "<section id=\"x\"><note><name>Inner</name></note>text<CONFIG><description>no</description></CONFIG>"
                     "<config><Name>no</Name><name>Yes</name><comment>c</comment></config></section>"
                     "<!-- <section><name>Comment</name></section> --></profiles>",
                 {{"Inner", {"Yes|||"}}}},
        ReadCase{"DuplicatesAreKept",
                 std::string(kHeader) + "<profiles><section><name>S</name>" + profile("P", "", "", "") +
                     profile("P", "", "", "") + "</section><section><name>S</name></section></profiles>",
                 {{"S", {"P|||", "P|||"}}, {"S", {}}}},
        ReadCase{"SectionsCountOnlyInsideProfiles",
                 std::string(kHeader) + "<list><section><name>Outside</name>" + profile("P", "", "", "") +
                     "</section><profiles><section><name>Inside</name></section></profiles></list>",
                 {{"Inside", {}}}},
        ReadCase{"AnotherRootGivesNoSections",
                 std::string(kHeader) + "<readers><section><name>S</name></section></readers>", {}},
        ReadCase{"IsoLatin1TextArrivesAsUtf8",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<profiles><section><name>Gr\xFC\xDF"
                 "e</name>" +
                     profile("M\xFCnchen", "B\xFCro \xC4rger", "/srv/m\xFCnchen/config2.xml", "/srv/\xE9t\xE9") +
                     "</section></profiles>",
                 {{"Gr\xC3\xBC\xC3\x9F"
                   "e",
                   {"M\xC3\xBC"
                    "nchen|B\xC3\xBC"
                    "ro \xC3\x84rger|/srv/m\xC3\xBC"
                    "nchen/config2.xml|/srv/\xC3\xA9t\xC3\xA9"}}}}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.behaviour); });

// A file the reader cannot take whole: the constructor returns, the parse
// is unsuccessful and traced at fatal level, and only sections completed
// before the failure are in the list.
struct FailureCase {
    const char* behaviour;
    // Makes the file to read in `dir` and returns its path.
    std::string (*make)(const fs::path& dir);
    // What must survive the failure. It is checked together with the failed state, so a reader
    // that threw away everything at the first error would fail the truncated cases.
    std::vector<Section> expected;
};

std::string writeFile(const fs::path& dir, const std::string& content)
{
    const fs::path file = dir / "profiles.xml";
    writeText(file, content);
    return file.string();
}

// Ends in the middle on purpose: "Done" is closed, while "Open" has a complete profile Q but no
// end tag. A file of just this text must therefore yield "Done" alone, as a section counts when
// its end tag has been read.
const std::string kTwoSections = std::string(kHeader) + "<profiles><section><name>Done</name>" +
                                 profile("P", "d", "l", "h") + "</section><section><name>Open</name>" +
                                 profile("Q", "", "", "");

void PrintTo(const FailureCase& c, std::ostream* out) { printCase(c, out); }

class ProfilesFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProfilesFailureTest, IsUnsuccessfulAndKeepsOnlyCompletedSections)
{
    const TempDir dir;
    // The file is made before the capture starts, so the capture covers the parse and not the
    // preparation.
    const std::string path = GetParam().make(dir.path());
    const LogCapture log("Zorvalis.ProfilesParser");

    std::unique_ptr<CProfilesParser> parser;
    // The parser is held by pointer because it is built inside the macro and must outlive it for
    // the checks below.
    ASSERT_NO_THROW(parser = std::make_unique<CProfilesParser>(path));

    EXPECT_FALSE(parser->WasSuccesful());
    EXPECT_EQ(kept(*parser), GetParam().expected);
    // One fatal line is enough; other lines of any level may stand beside it.
    bool fatal = false;
    for (const auto& [level, line] : log.lines()) {
        fatal = fatal || level == log4cxx::Level::FATAL_INT;
    }
    EXPECT_TRUE(fatal) << log.all();
}

INSTANTIATE_TEST_SUITE_P(
    Broken, ProfilesFailureTest,
    ::testing::Values(
        FailureCase{"MissingFile", [](const fs::path& dir) { return (dir / "absent.xml").string(); }, {}},
        FailureCase{"EmptyPath", [](const fs::path&) { return std::string(); }, {}},
        FailureCase{"EmptyFile", [](const fs::path& dir) { return writeFile(dir, ""); }, {}},
        FailureCase{"Folder", [](const fs::path& dir) { return dir.string(); }, {}},
        FailureCase{"NamedPipe",
                    [](const fs::path& dir) {
                        // Opening a pipe for reading normally waits for a writer, and none comes
                        // here. The reader has to recognise the file's type beforehand, or the
                        // test hangs instead of failing.
                        const fs::path fifo = dir / "profiles.xml";
                        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                        return fifo.string();
                    },
                    {}},
        FailureCase{"TruncatedInASection", [](const fs::path& dir) { return writeFile(dir, kTwoSections); },
                    {{"Done", {"P|d|l|h"}}}},
        FailureCase{"TruncatedInAValue",
                    [](const fs::path& dir) {
                        // Here the text ends inside the first section's name, so no section has
                        // been completed and the list stays empty.
                        return writeFile(dir, std::string(kHeader) + "<profiles><section><name>Cut");
                    },
                    {}},
        FailureCase{"MismatchedTagAfterACompletedSection",
                    [](const fs::path& dir) {
                        // The added end tag for config matches no open element, as "Open" is still
                        // the innermost one. The first section is already complete and stays; the
                        // end tags that follow cannot rescue the second.
                        return writeFile(dir, kTwoSections + "</config></section></profiles>");
                    },
                    {{"Done", {"P|d|l|h"}}}},
        FailureCase{"NotXml",
                    [](const fs::path& dir) { return writeFile(dir, "[Profiles]\nname=Accounting\n"); }, {}}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.behaviour); });

// An untrusted file names a local secret through entities and DTDs: its
// text never reaches a profile, and an external entity fails the parse.
struct EntityCase {
    const char* behaviour;
    // %SECRET% and %DTD% stand for the paths of the secret and of a DTD
    // that declares `leak` as the secret's text.
    std::string content;
    // Whether the file itself must be refused; an unloaded DTD is not a
    // reason to refuse a file.
    bool refused;
};

void PrintTo(const EntityCase& c, std::ostream* out) { printCase(c, out); }

class ProfilesEntityTest : public ::testing::TestWithParam<EntityCase> {};

// The search goes on behind the inserted value, so a value that contains the key is not replaced
// again and the loop ends. The key must not be empty.
std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

TEST_P(ProfilesEntityTest, NothingExternalIsRead)
{
    const TempDir dir;
    const fs::path secret = dir / "secret.txt";
    writeText(secret, "TOP-SECRET-TEXT");
    const fs::path dtd = dir / "evil.dtd";
    // The DTD carries the secret's text itself, so loading the DTD alone would be enough to bring
    // the text into a profile through the entity leak.
    writeText(dtd, "<!ENTITY leak \"TOP-SECRET-TEXT\">\n");
    // The paths are known only once the temporary folder exists, so the cases hold placeholders.
    // The parameter entity's own percent signs are left alone, since the keys are matched whole.
    const std::string content =
        replaced(replaced(GetParam().content, "%SECRET%", secret.string()), "%DTD%", dtd.string());
    const fs::path file = dir / "profiles.xml";
    writeText(file, content);

    std::unique_ptr<CProfilesParser> parser;
    ASSERT_NO_THROW(parser = std::make_unique<CProfilesParser>(file.string()));

    // Cases not marked as refused leave the result open: the parser may accept or reject such a
    // file, as long as the secret stays out.
    if (GetParam().refused) {
        EXPECT_FALSE(parser->WasSuccesful());
    }
    for (const Section& section : kept(*parser)) {
        // The search is for the beginning of the secret, so a value that holds it in part, or with
        // other text around it, is caught too. Sections kept from before a failure are checked as
        // well.
        EXPECT_EQ(section.name.find("TOP-SECRET"), std::string::npos);
        for (const auto& p : section.profiles) {
            EXPECT_EQ(p.find("TOP-SECRET"), std::string::npos) << p;
        }
    }
}

// The first three cases reach outside through an entity that the document declares and uses, so
// the parse must fail. In the last the DTD is merely named as the external subset; it stays
// unloaded, leak remains undeclared, and the outcome of the parse is not judged.
INSTANTIATE_TEST_SUITE_P(
    Untrusted, ProfilesEntityTest,
    ::testing::Values(
        EntityCase{"ExternalGeneralEntity",
                   std::string(kHeader) + "<!DOCTYPE profiles [<!ENTITY x SYSTEM \"file://%SECRET%\">]>\n"
                                          "<profiles><section><name>&x;</name></section></profiles>",
                   true},
        EntityCase{"ExternalEntityByPlainPath",
                   std::string(kHeader) + "<!DOCTYPE profiles [<!ENTITY x SYSTEM \"%SECRET%\">]>\n"
                                          "<profiles><section><name>S</name><config><name>&x;</name>"
                                          "</config></section></profiles>",
                   true},
        EntityCase{"ExternalParameterEntity",
                   std::string(kHeader) + "<!DOCTYPE profiles [<!ENTITY % p SYSTEM \"%DTD%\"> %p;]>\n"
                                          "<profiles><section><name>&leak;</name></section></profiles>",
                   true},
        EntityCase{"ExternalDtd", std::string(kHeader) + "<!DOCTYPE profiles SYSTEM \"%DTD%\">\n"
                                                         "<profiles><section><name>&leak;</name></section>"
                                                         "</profiles>",
                   false}),
    [](const ::testing::TestParamInfo<EntityCase>& p) { return std::string(p.param.behaviour); });

// The XML library is bound by the first file read, not with the core; text
// beyond ASCII, also characters outside the BMP in a text long enough to
// reach the parser in several pieces, arrives whole.
TEST(ProfilesLoadTest, XmlLibraryIsLoadedByTheFirstParseAndTextArrivesWhole)
{
    // This holds just in a process that has not parsed a profiles file yet. A test that built a
    // parser earlier in the same process would already have loaded both libraries.
    EXPECT_FALSE(zv::test::libraryMapped("libxerces"));
    EXPECT_FALSE(zv::test::libraryMapped("libZvXml.so"));
    TempDir dir;
    std::string clef;
    // Each round adds one character of four bytes, 80000 bytes in all. In UTF-16 such a character
    // is a pair of units, so a border between two pieces may fall inside a pair, and joining the
    // pieces must not damage it.
    for (int i = 0; i < 20000; ++i) clef += "\xF0\x9D\x84\x9E";
    const fs::path file = dir / "profiles.xml";
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and "e" is one.
    writeText(file, std::string(kHeader) + "<profiles><section><name>Gr\xC3\xBC\xC3\x9F" "e</name>" +
                        profile("p", clef, "/l.xml", "/h") + "</section></profiles>");
    const CProfilesParser parser(file.string());
    EXPECT_TRUE(parser.WasSuccesful());
    EXPECT_EQ(kept(parser), (std::vector<Section>{{"Gr\xC3\xBC\xC3\x9F" "e", {"p|" + clef + "|/l.xml|/h"}}}));
    EXPECT_TRUE(zv::test::libraryMapped("libZvXml.so"));
    EXPECT_TRUE(zv::test::libraryMapped("libxerces"));
}

TEST(ProfileSectionTest, CopyHoldsItsOwnProfilesAndNullIsIgnored)
{
    ProfileSection section;
    section.SetName("S");
    auto first = std::make_unique<ProfileConfig>();
    first->SetName("one");
    first->SetLocation("/a.xml");
    section.AddConfig(std::move(first));
    // The null pointer must add no entry, as code that walks the list, like kept above, uses each
    // element without a check.
    section.AddConfig(nullptr);
    ASSERT_EQ(section.GetConfigs()->size(), 1U);

    // The copy is made before the original's profile is renamed. If both sections shared the
    // profile object, the copy would show "changed" instead of "one".
    ProfileSection copy(section);
    (*section.GetConfigs())[0]->SetName("changed");

    EXPECT_EQ(copy.GetName(), "S");
    ASSERT_EQ(copy.GetConfigs()->size(), 1U);
    EXPECT_EQ((*copy.GetConfigs())[0]->GetName(), "one");
    EXPECT_EQ((*copy.GetConfigs())[0]->GetLocation(), "/a.xml");
}

} // namespace
} // namespace Zorvalis::Configuration
