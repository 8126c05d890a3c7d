// The card-reader list against a reader-side library that reports the
// readers named in $ZV_FAKE_READERS: what a readable file gives and keeps,
// what the attached readers replace (and what is kept of the file first),
// the file's shape, and what an untrusted file cannot make it fetch.

#include "zorvalis/config/ReaderConfig.h"

#include "config/writer/ReaderConfigWriter.h"

#include "config_test_util.h"
#include "test_util.h"

#include <peltoapiext/SignatureProvider.h>

#include <gtest/gtest.h>
#include <log4cxx/level.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Zorvalis::Configuration {
namespace {

namespace fs = std::filesystem;
using peltoapi::core::CSignatureProvider;
using test::LogCapture;
using zv::test::listFolder;
using zv::test::modeOf;
using zv::test::readText;
using zv::test::ScopedEnv;
using zv::test::TempDir;
using zv::test::writeText;

// An entry as id|alias|name, so that a table can spell out a list.
std::vector<std::string> entries(ReaderConfig& config)
{
    // Order and duplicates of the list pass through unchanged, so comparing two results also
    // compares the order. The separator is not escaped: test data must not hold a "|". An entry
    // with id 3, alias X and name N3 becomes "3|X|N3".
    std::vector<std::string> out;
    for (const auto& entry : *config.getReaderList()) {
        out.push_back(std::to_string(entry->getId()) + "|" + entry->getAlias() + "|" + entry->getName());
    }
    return out;
}

// The readers the fake reader side reports, one per line.
std::optional<std::string> attached(const std::vector<std::string>& names)
{
    // No names gives nullopt, not an empty text, so that "no readers" stays distinct from a
    // variable that is set but blank.
    if (names.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const auto& name : names) {
        // The line break goes in front of a name once text is non-empty, so there is none at the
        // end: two names A and B give "A\nB". An empty name in first place would leave no trace.
        text += (text.empty() ? "" : "\n") + name;
    }
    return text;
}

// The names of the copies "readers.xml.damaged-YYYYMMDDhhmmss" in `dir`.
std::vector<fs::path> damagedCopies(const fs::path& dir)
{
    // Fourteen digits of time stamp, then optionally a hyphen and a number, as in "-1", are
    // accepted. Being static, the pattern is compiled on the first call and then reused.
    static const std::regex kName(R"(readers\.xml\.damaged-[0-9]{14}(-[0-9]+)?)");
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The prefix test is wider than the pattern on purpose of counting: a copy with a
        // malformed name fails the expectation but is still returned. EXPECT is needed here, since
        // the ASSERT macros do not compile in a function that returns a value.
        if (name.rfind("readers.xml.damaged", 0) == 0) {
            EXPECT_TRUE(std::regex_match(name, kName)) << name;
            copies.push_back(entry.path());
        }
    }
    // The order of directory_iterator is unspecified, so callers may rely on copies[0] just after
    // checking that there is exactly one.
    return copies;
}

// One name covers two conversions: the U+00DC letter is two bytes in UTF-8 but one in ISO-8859-1,
// and the ampersand has to be escaped in XML. Change this constant and kUmlautInFile together.
const std::string kUmlaut = "Leser \xC3\x9C & Co";     // UTF-8, as the program holds it
const std::string kUmlautInFile = "Leser \xDC &amp; Co"; // ISO-8859-1, as the file holds it
// Tests compare whole files with text that starts with this line, so a changed quote, space or
// CRLF here makes them fail.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n";

// The file as the list of `names` (in the file's spelling) is written.
std::string writtenFile(const std::vector<std::string>& names)
{
    // The names go in as they are, so the caller passes them already escaped and in ISO-8859-1, as
    // kUmlautInFile is.
    std::string out = kDeclaration;
    // An empty list is a single self-closing element, not a start and end tag on two lines.
    if (names.empty()) {
        return out + "<readers/>\r\n";
    }
    out += "<readers>\r\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += "    <reader>\r\n";
        // Ids are positions counted from 0, and alias and name are the same text, which is what a
        // list taken from attached readers looks like.
        out += "        <id>" + std::to_string(i) + "</id>\r\n";
        out += "        <alias>" + names[i] + "</alias>\r\n";
        out += "        <name>" + names[i] + "</name>\r\n";
        out += "    </reader>\r\n";
    }
    return out + "</readers>\r\n";
}

// --- a readable file --------------------------------------------------------

struct ReadCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and consist
    // of letters, digits and underscores.
    const char* behaviour;
    // Raw bytes of the file, in the encoding that its own XML declaration names.
    std::string content;
    // In the form that entries() returns, with text in UTF-8 whatever the encoding of the file.
    std::vector<std::string> expected;
};

// GoogleTest finds this through the namespace of the type. Without it a failing case would be
// printed as a dump of the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.behaviour; }

class ReaderListReadTest : public ::testing::TestWithParam<ReadCase> {};

// A file that parses is the list, even without entries, and is kept byte
// for byte although readers are attached.
TEST_P(ReaderListReadTest, IsTheListAndIsKept)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    writeText(file, GetParam().content);
    // Neither name occurs in an expected list, so a list taken from the attached readers instead
    // of the file would show up as a failure.
    const ScopedEnv readers("ZV_FAKE_READERS", attached({"Attached A", "Attached B"}));
    // Declared before the config, which gets a pointer to it, so it is destroyed after the config.
    CSignatureProvider provider;
    // The constructor below does the reading, so the capture has to be in place before it.
    const LogCapture log("Zorvalis.ReaderConfigParser");

    ReaderConfig config(&provider, file.string());

    EXPECT_EQ(entries(config), GetParam().expected);
    EXPECT_EQ(config.getReaderCount(), static_cast<int>(GetParam().expected.size()));
    EXPECT_EQ(readText(file), GetParam().content);
    // No damaged copy and no leftover of a write may stand beside the file.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"readers.xml"});
    for (const auto& [level, line] : log.lines()) {
        // Lines below WARN are allowed; a warning would mean that a readable file was treated as a
        // problem.
        EXPECT_LT(level, log4cxx::Level::WARN_INT) << line;
    }
}

// Differs from kDeclaration in encoding and line ends, so the hand-made files do not look like the
// program's own output.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Nothing is escaped here, so a case can pass references, a CDATA section or raw ISO-8859-1 bytes
// as a value.
std::string reader(const std::string& id, const std::string& alias, const std::string& name)
{
    return "<reader><id>" + id + "</id><alias>" + alias + "</alias><name>" + name + "</name></reader>";
}

// A missing id element leaves -1, while an empty one reads as 0. Ids are read as leading numbers:
// " \n+7" gives 7, "-12abc" gives -12, "x5" gives 0, and 99999999999 is capped at 2147483647. When
// a value element is repeated, the later one wins, so alias A then B gives B. Entries count from
// the readers start tag on, even after its end tag. The split literals such as "K\xFC" "che" keep
// the letter c from being taken as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Readable, ReaderListReadTest,
    ::testing::Values(
        ReadCase{"AsWritten", writtenFile({"Desk", kUmlautInFile}), {"0|Desk|Desk", "1|" + kUmlaut + "|" + kUmlaut}},
        ReadCase{"EmptyListAsWritten", writtenFile({}), {}},
        ReadCase{"ReadersWithoutEntries", kHead + "<readers>\n</readers>\n", {}},
        ReadCase{"NoReadersElement", kHead + "<list>" + reader("1", "A", "N") + "</list>", {}},
        ReadCase{"EntriesBeforeTheReadersStartTag",
                 kHead + "<list>" + reader("1", "A", "N") + reader("2", "B", "M") + "<readers/></list>", {}},
        ReadCase{"FileOrderAndDuplicatesKept",
                 kHead + "<readers>" + reader("3", "X", "N3") + reader("1", "X", "N1") + reader("3", "X", "N3") +
                     "</readers>",
                 {"3|X|N3", "1|X|N1", "3|X|N3"}},
        ReadCase{"MissingAndEmptyValueElements",
                 kHead + "<readers><reader><alias>Only alias</alias></reader><reader><id/><alias></alias><name/>"
                         "</reader><reader/></readers>",
                 {"-1|Only alias|", "0||", "-1||"}},
        ReadCase{"IdReadAsALeadingNumber",
                 kHead + "<readers>" + reader(" \n+7", "a", "") + reader("-12abc", "b", "") + reader("x5", "c", "") +
                     reader("99999999999", "d", "") + "</readers>",
                 {"7|a|", "-12|b|", "0|c|", "2147483647|d|"}},
        ReadCase{"ValuesKeptWholeAndUnescaped",
                 kHead + "<readers>" + reader("1", " Reader &amp; &lt;1&gt; ", "<![CDATA[a & <b>]]>&#x20AC;") +
                     "</readers>",
                 {"1| Reader & <1> |a & <b>\xE2\x82\xAC"}},
        ReadCase{"IsoLatin1TextArrivesAsUtf8",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<readers>" + reader("0", "K\xFC" "che", "\xC4") +
                     "</readers>",
                 {"0|K\xC3\xBC" "che|\xC3\x84"}},
        ReadCase{"NestedReaderNeitherLosesNorAddsAnEntry",
                 kHead + "<readers><reader><id>1</id><alias>A</alias><reader><name>Inner</name></reader>"
                         "<alias>B</alias></reader>" + reader("2", "C", "N") + "</readers>",
                 {"1|B|Inner", "2|C|N"}},
        ReadCase{"MarkupInsideAValueBelongsToTheValue",
                 kHead + "<readers><reader><alias>Out<b>er</b></alias><name>a<id>7</id>b</name></reader></readers>",
                 {"-1|Outer|a7b"}},
        ReadCase{"NamesCompareExactlyAndOtherMarkupIsIgnored",
                 kHead + "<readers version=\"2\"><Reader><id>5</id></Reader><reader id=\"9\">text<ID>4</ID>"
                         "<id>1</id><note>n</note><Alias>no</Alias><alias>yes</alias></reader>"
                         "<!-- <reader><id>8</id></reader> --></readers>",
                 {"1|yes|"}},
        ReadCase{"ReaderAfterTheReadersEndTagCounts",
                 kHead + "<list><readers/>" + reader("4", "Late", "L") + "</list>", {"4|Late|L"}}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.behaviour); });

// --- lookups ----------------------------------------------------------------

TEST(ReaderListLookup, ByAliasTheLastExactMatchAndByPosition)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    // Ids 1 to 3 stand at positions 0 to 2, so mixing up id and position is noticed. The alias
    // "Reader X" occurs twice, with ids 1 and 3, and the expected 3 shows that the later entry
    // wins.
    writeText(file, kHead + "<readers>" + reader("1", "Reader X", "first") + reader("2", "Other", "o") +
                        reader("3", "Reader X", "second") + "</readers>");
    CSignatureProvider provider;
    ReaderConfig config(&provider, file.string());

    struct Alias {
        const char* alias;
        // -2 is used because -1 is the id of an entry that has none set.
        int id; // -2: no entry
    };
    // Aliases must match in case and in trailing blanks, and an empty alias finds nothing here
    // because no entry has one.
    for (const Alias& c : {Alias{"Reader X", 3}, Alias{"reader x", -2}, Alias{"Reader X ", -2}, Alias{"Other", 2},
                           Alias{"", -2}}) {
        const ReaderEntry* entry = config.getReaderForAlias(c.alias);
        EXPECT_EQ(entry != nullptr ? entry->getId() : -2, c.id) << "alias '" << c.alias << "'";
    }
    struct Index {
        int index;
        int id;
    };
    // Covers both sides of the valid range 0 to 2: -1 and 3 are the nearest positions outside it,
    // and they must give null, not an entry.
    for (const Index& c : {Index{-1, -2}, Index{0, 1}, Index{2, 3}, Index{3, -2}, Index{1000, -2}}) {
        const ReaderEntry* entry = config.getReaderForIdx(c.index);
        EXPECT_EQ(entry != nullptr ? entry->getId() : -2, c.id) << "index " << c.index;
    }
}

TEST(ReaderListLookup, AnEmptyListFindsNothing)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    // The file must exist and parse. If it were missing, the constructor would build the list from
    // the attached readers instead.
    writeText(file, writtenFile({}));
    CSignatureProvider provider;
    ReaderConfig config(&provider, file.string());

    EXPECT_EQ(config.getReaderCount(), 0);
    EXPECT_EQ(config.getReaderForAlias(""), nullptr);
    EXPECT_EQ(config.getReaderForIdx(0), nullptr);
}

// --- rebuilt from the attached readers ----------------------------------------

struct RebuildCase {
    // Also serves as the test's name, under the same restrictions as in ReadCase.
    const char* behaviour;
    // The file at the path before; nullopt: none.
    std::optional<std::string> before;
};

void PrintTo(const RebuildCase& c, std::ostream* out) { *out << c.behaviour; }

class ReaderListRebuildTest : public ::testing::TestWithParam<RebuildCase> {};

// For no, one and two attached readers: the list is theirs, each with its
// reported name as alias, and the file holds exactly that list, mode 0600;
// a file that was there is kept byte for byte in a damaged copy first.
TEST_P(ReaderListRebuildTest, ListAndFileAreTheAttachedReaders)
{
    // Both vectors describe the same readers in the same order: names in UTF-8 for the list in
    // memory, inFile escaped and in ISO-8859-1 for the file.
    struct Attached {
        std::vector<std::string> names;  // as reported
        std::vector<std::string> inFile; // as written
    };
    for (const Attached& readers : {Attached{{}, {}}, Attached{{"Desk"}, {"Desk"}},
                                    Attached{{"Desk", kUmlaut}, {"Desk", kUmlautInFile}}}) {
        SCOPED_TRACE(std::to_string(readers.names.size()) + " readers");
        // Each round needs a new folder: the file written by the round before is readable, so it
        // would be used as it stands and no rebuild would happen.
        const TempDir dir;
        const fs::path file = dir / "readers.xml";
        // nullopt means no file at all, whereas an empty string creates a file of zero bytes,
        // which must end up in a damaged copy.
        if (GetParam().before) {
            writeText(file, *GetParam().before);
        }
        const ScopedEnv env("ZV_FAKE_READERS", attached(readers.names));
        CSignatureProvider provider;

        ReaderConfig config(&provider, file.string());

        std::vector<std::string> expected;
        for (std::size_t i = 0; i < readers.names.size(); ++i) {
            // The id is the position in the reported order, so Desk as the first reader gives
            // "0|Desk|Desk".
            expected.push_back(std::to_string(i) + "|" + readers.names[i] + "|" + readers.names[i]);
        }
        EXPECT_EQ(entries(config), expected);
        EXPECT_EQ(readText(file), writtenFile(readers.inFile));
        EXPECT_EQ(modeOf(file), 0600U);
        const auto copies = damagedCopies(dir.path());
        if (GetParam().before) {
            // ASSERT, because the next lines access copies[0], which does not exist when the list
            // is empty.
            ASSERT_EQ(copies.size(), 1U);
            EXPECT_EQ(readText(copies[0]), *GetParam().before);
            EXPECT_EQ(modeOf(copies[0]), 0600U);
        } else {
            EXPECT_TRUE(copies.empty());
        }
        // The total also excludes leftovers with other names: the list itself, plus the copy if
        // there was a file before.
        EXPECT_EQ(listFolder(dir.path()).size(), GetParam().before ? 2U : 1U);

        // What was written reads back as the same list.
        ReaderConfig again(&provider, file.string());
        EXPECT_EQ(entries(again), expected);
    }
}

// The truncated file is cut after 120 bytes. The declaration takes 62, the two opening lines and
// the id line bring it to 107, and eight blanks follow, so the text ends in "<alia", in the middle
// of a tag. BinaryBytes passes its length, 3 bytes plus 10 characters, because the leading zero
// byte would otherwise end the string at once.
INSTANTIATE_TEST_SUITE_P(
    Unreadable, ReaderListRebuildTest,
    ::testing::Values(RebuildCase{"MissingFile", std::nullopt}, RebuildCase{"EmptyFile", std::string()},
                      RebuildCase{"Truncated", writtenFile({"Hand-made alias"}).substr(0, 120)},
                      RebuildCase{"NotXml", "[readers]\r\n0=Desk\r\n"},
                      RebuildCase{"MismatchedTag", kHead + "<readers>" + reader("0", "A", "N") + "</reader>"},
                      RebuildCase{"BinaryBytes", std::string("\x00\xFF\xFE<readers/>", 13)}),
    [](const ::testing::TestParamInfo<RebuildCase>& p) { return std::string(p.param.behaviour); });

TEST(ReaderListRebuild, MissingFoldersAreCreated)
{
    const TempDir dir;
    // Neither home nor settings exists yet, so two levels have to be created, not just the last
    // one.
    const fs::path file = dir / "home" / "settings" / "readers.xml";
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk"}));
    CSignatureProvider provider;

    ReaderConfig config(&provider, file.string());

    EXPECT_EQ(readText(file), writtenFile({"Desk"}));
    // Checked for the innermost folder, settings: access for the owner alone.
    EXPECT_EQ(modeOf(file.parent_path()), 0700U);
}

TEST(ReaderListRebuild, APathWithoutAFolderIsWrittenInTheCurrentFolder)
{
    const TempDir dir;
    // The current folder belongs to the whole process, so it is noted here and put back before the
    // checks, or later tests would run in a folder that is deleted with dir.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk"}));
    CSignatureProvider provider;
    {
        // This path has an empty parent_path(), so there is no folder to create. The inner block
        // ends the config's life while the current folder is still the test's.
        ReaderConfig config(&provider, "readers.xml");
    }
    fs::current_path(before);

    EXPECT_EQ(readText(dir / "readers.xml"), writtenFile({"Desk"}));
}

// Something that is there but no file that can be copied is neither copied
// nor replaced: the attached readers are used in memory only.
struct KeptCase {
    const char* behaviour;
    // Makes what stands at `path`.
    void (*make)(const fs::path& path);
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.behaviour; }

class ReaderListUncopiableTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(ReaderListUncopiableTest, IsLeftAsItIs)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    GetParam().make(file);
    // symlink_status looks at the link itself. With status, a dangling link would be reported as
    // not found, and its replacement by a file could not be told from the state before.
    const auto typeBefore = fs::symlink_status(file).type();
    // The size is asked for regular files alone, as file_size has no useful answer for a folder or
    // pipe and fails on a dangling link.
    const auto sizeBefore = fs::is_regular_file(file) ? fs::file_size(file) : 0;
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk"}));
    CSignatureProvider provider;
    const LogCapture log("Zorvalis.ReaderConfig");

    // The named pipe has no writer, so an ordinary blocking open for reading would hang the test
    // here. The constructor has to recognise it without that.
    ReaderConfig config(&provider, file.string());

    EXPECT_EQ(entries(config), std::vector<std::string>{"0|Desk|Desk"});
    EXPECT_EQ(fs::symlink_status(file).type(), typeBefore);
    if (fs::is_regular_file(file)) {
        // Comparing sizes spares reading back the large file of more than 16 MiB.
        EXPECT_EQ(fs::file_size(file), sizeBefore);
    }
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"readers.xml"});
    bool traced = false;
    for (const auto& [level, line] : log.lines()) {
        // Level and text must be met by the same line; an error about something else does not
        // count.
        traced = traced || (level >= log4cxx::Level::ERROR_INT && line.find("nothing is written") != std::string::npos);
    }
    EXPECT_TRUE(traced);
}

// The makers are lambdas without captures, since they have to convert to the plain function
// pointer in KeptCase. They return void, which ASSERT_EQ in the pipe case requires.
INSTANTIATE_TEST_SUITE_P(
    Uncopiable, ReaderListUncopiableTest,
    ::testing::Values(KeptCase{"Folder", [](const fs::path& path) { fs::create_directory(path); }},
                      KeptCase{"NamedPipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
                      KeptCase{"DanglingLink",
                               [](const fs::path& path) { fs::create_symlink(path.parent_path() / "gone", path); }},
                      KeptCase{"LargerThanAnyList",
                               [](const fs::path& path) {
                                   writeText(path, "<readers>");
                                   // Extends the file with zero bytes to 16777217, one more than
                                   // 16 MiB, without the test having to build a text of that size.
                                   fs::resize_file(path, (16u << 20) + 1);
                               }}),
    [](const ::testing::TestParamInfo<KeptCase>& p) { return std::string(p.param.behaviour); });

// --- untrusted files ----------------------------------------------------------

struct EntityCase {
    const char* behaviour;
    // %SECRET% and %DTD% stand for the paths of a secret and of a DTD that
    // declares `leak` as the secret's text.
    std::string content;
};

void PrintTo(const EntityCase& c, std::ostream* out) { *out << c.behaviour; }

class ReaderListEntityTest : public ::testing::TestWithParam<EntityCase> {};

std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that contains the key is not
    // replaced again and the loop ends. The key must not be empty, as an empty one would be found
    // at each position without end.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

TEST_P(ReaderListEntityTest, NothingExternalIsRead)
{
    const TempDir dir;
    const fs::path secret = dir / "secret.txt";
    writeText(secret, "TOP-SECRET-TEXT");
    const fs::path dtd = dir / "evil.dtd";
    // The entity leak is declared here and nowhere in the cases themselves, so its text can reach
    // an entry just by way of this file being read.
    writeText(dtd, "<!ENTITY leak \"TOP-SECRET-TEXT\">\n");
    const fs::path file = dir / "readers.xml";
    // Both placeholders are replaced in each case; the one that a case does not use is simply not
    // found.
    writeText(file, replaced(replaced(GetParam().content, "%SECRET%", secret.string()), "%DTD%", dtd.string()));
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk"}));
    CSignatureProvider provider;

    ReaderConfig config(&provider, file.string());

    for (const auto& entry : entries(config)) {
        // The test leaves open whether the file is parsed or replaced by the attached readers.
        // What counts is that the text of the secret is in no entry.
        EXPECT_EQ(entry.find("TOP-SECRET"), std::string::npos) << entry;
    }
    // The constructor may have written the file anew, so a fetched text could have landed there
    // too. The paths in the content do not disturb this, since the search is for capitals.
    EXPECT_EQ(readText(file).find("TOP-SECRET"), std::string::npos);
}

// The entity is reached by a file URL, by a plain path, through a parameter entity that pulls in
// the DTD, and through an external DTD named in the DOCTYPE.
INSTANTIATE_TEST_SUITE_P(
    Untrusted, ReaderListEntityTest,
    ::testing::Values(EntityCase{"ExternalGeneralEntity",
                                 kHead + "<!DOCTYPE readers [<!ENTITY x SYSTEM \"file://%SECRET%\">]>\n"
                                         "<readers><reader><id>0</id><alias>&x;</alias></reader></readers>"},
                      EntityCase{"ExternalEntityByPlainPath",
                                 kHead + "<!DOCTYPE readers [<!ENTITY x SYSTEM \"%SECRET%\">]>\n"
                                         "<readers><reader><name>&x;</name></reader></readers>"},
                      EntityCase{"ExternalParameterEntity",
                                 kHead + "<!DOCTYPE readers [<!ENTITY % p SYSTEM \"%DTD%\"> %p;]>\n"
                                         "<readers><reader><alias>&leak;</alias></reader></readers>"},
                      EntityCase{"ExternalDtd", kHead + "<!DOCTYPE readers SYSTEM \"%DTD%\">\n"
                                                        "<readers><reader><alias>&leak;</alias></reader></readers>"}),
    [](const ::testing::TestParamInfo<EntityCase>& p) { return std::string(p.param.behaviour); });

// An external entity fails the parse: the file is kept as a damaged copy
// and replaced by the attached readers.
TEST(ReaderListEntity, AFileWithAnExternalEntityIsReplaced)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    const std::string content = kHead + "<!DOCTYPE readers [<!ENTITY x SYSTEM \"/etc/hostname\">]>\n"
                                        "<readers><reader><id>0</id><alias>&x;</alias></reader></readers>";
    writeText(file, content);
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk"}));
    CSignatureProvider provider;

    ReaderConfig config(&provider, file.string());

    // A parser that merely dropped the reference would yield "0||", so this tells a failed parse
    // from an ignored entity.
    EXPECT_EQ(entries(config), std::vector<std::string>{"0|Desk|Desk"});
    EXPECT_EQ(readText(file), writtenFile({"Desk"}));
    const auto copies = damagedCopies(dir.path());
    ASSERT_EQ(copies.size(), 1U);
    // The copy still holds the DOCTYPE and the unexpanded reference, byte for byte.
    EXPECT_EQ(readText(copies[0]), content);
}

// --- refresh, store, read again ---------------------------------------------------

TEST(ReaderListRefresh, LeavesTheCardReaderModeAsItFoundIt)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    // A readable empty list makes the constructor leave the list empty, so the entries seen later
    // can come from refresh() alone.
    writeText(file, writtenFile({}));
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk", kUmlaut}));
    // Both settings are tried, because a refresh that ended with a fixed value would pass one of
    // the rounds. The rounds can share the file, as it must remain the empty list.
    for (const bool active : {false, true}) {
        CSignatureProvider provider;
        provider.setSSLActive(active);
        ASSERT_EQ(provider.getSSLActive(), active);
        ReaderConfig config(&provider, file.string());

        config.refresh();

        EXPECT_EQ(provider.getSSLActive(), active);
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        EXPECT_EQ(entries(config), (std::vector<std::string>{"0|Desk|Desk", "1|" + kUmlaut + "|" + kUmlaut}));
        // refresh alone does not write.
        EXPECT_EQ(readText(file), writtenFile({}));
    }
}

TEST(ReaderListRefresh, StoreWritesTheListAndReadReplacesIt)
{
    const TempDir dir;
    const fs::path file = dir / "readers.xml";
    writeText(file, writtenFile({}));
    const ScopedEnv env("ZV_FAKE_READERS", attached({"Desk", kUmlaut}));
    CSignatureProvider provider;
    ReaderConfig config(&provider, file.string());
    ASSERT_EQ(config.getReaderCount(), 0);

    config.refresh();
    ASSERT_TRUE(config.storeCfgFile());
    EXPECT_EQ(readText(file), writtenFile({"Desk", kUmlautInFile}));
    EXPECT_EQ(modeOf(file), 0600U);

    // The file changed by hand: read again, the list is the file's.
    writeText(file, kHead + "<readers>" + reader("4", "Front desk", "Desk") + "</readers>");
    // The two refreshed entries are replaced, not added to, and the id 4 from the file is kept
    // although the entry stands at position 0.
    ASSERT_TRUE(config.readCfgFile());
    EXPECT_EQ(entries(config), std::vector<std::string>{"4|Front desk|Desk"});

    // A broken file is not read: the list stays.
    writeText(file, "<readers><reader>");
    // Unlike the constructor, readCfgFile() does not fall back to the attached readers: Desk is
    // still reported here, but the call returns false and changes nothing.
    EXPECT_FALSE(config.readCfgFile());
    EXPECT_EQ(entries(config), std::vector<std::string>{"4|Front desk|Desk"});
    fs::remove(file);
    // A missing file is handled like a broken one.
    EXPECT_FALSE(config.readCfgFile());
    EXPECT_EQ(entries(config), std::vector<std::string>{"4|Front desk|Desk"});
}

// A list that cannot be written leaves the file as it was and is traced.
TEST(ReaderListStore, AFailedWriteKeepsTheOldFileAndIsTraced)
{
    struct Case {
        const char* behaviour;
        std::string alias;
        // When true, the writer gets a path below a regular file, where no folder can be created.
        bool folderIsAFile;
    };
    // XML 1.0 has no way to express the character U+0001, not even as a reference, so this alias
    // cannot be written.
    for (const Case& c : {Case{"ControlCharacterInAnAlias", "Desk\x01", false},
                          Case{"FolderCannotBeCreated", "Desk", true}}) {
        SCOPED_TRACE(c.behaviour);
        const TempDir dir;
        const fs::path folder = dir / "settings";
        fs::path file = folder / "readers.xml";
        fs::create_directory(folder);
        writeText(file, writtenFile({}));
        if (c.folderIsAFile) {
            writeText(dir / "plain", "x");
            file = dir / "plain" / "readers.xml";
        }
        CSignatureProvider provider;
        const ScopedEnv env("ZV_FAKE_READERS", attached({c.alias}));
        // The config keeps the path in settings in both cases; just the writer further down uses
        // the redirected one.
        ReaderConfig config(&provider, (folder / "readers.xml").string());
        config.refresh();
        // Starts after the refresh, so that the captured lines stem from the writing alone.
        const LogCapture log("Zorvalis.ReaderConfigWriter");

        ReaderEntryList list;
        for (const auto& entry : *config.getReaderList()) {
            // Entries are copied because the list takes them as unique_ptr, while the config goes
            // on holding its own.
            list.add(std::make_unique<ReaderEntry>(*entry));
        }
        EXPECT_FALSE(ReaderConfigWriter(file.string()).writeReaderList(list));

        EXPECT_EQ(readText(folder / "readers.xml"), writtenFile({}));
        // The failed attempt must not leave a partly written file next to the old one.
        EXPECT_EQ(listFolder(folder), std::vector<std::string>{"readers.xml"});
        bool traced = false;
        for (const auto& [level, line] : log.lines()) {
            traced = traced || level >= log4cxx::Level::ERROR_INT;
        }
        EXPECT_TRUE(traced);
        // In the folder case the config's own path is writable and its alias is valid, so storing
        // through the config is no failure to test there.
        if (!c.folderIsAFile) {
            EXPECT_FALSE(config.storeCfgFile());
            EXPECT_EQ(readText(folder / "readers.xml"), writtenFile({}));
        }
    }
}

TEST(ReaderEntryTest, StartsUnsetAndTheModelIsNeverWritten)
{
    ReaderEntry entry;
    EXPECT_EQ(entry.getId(), -1);
    EXPECT_EQ(entry.getAlias(), "");
    EXPECT_EQ(entry.getName(), "");
    EXPECT_EQ(entry.getModel(), "");
    entry.setId(2);
    entry.setAlias("A");
    entry.setName("N");
    // Set to a visible text, so that the comparison of the whole output below proves its absence.
    entry.setModel("Model text");
    ReaderEntryList list;
    list.add(std::make_unique<ReaderEntry>(entry));
    // A null entry in the list must be skipped by render(), neither followed nor written as an
    // empty reader.
    list.emplace_back(nullptr);
    const std::string text = ReaderConfigWriter::render(list);
    // The substr cuts writtenFile({}) down to its declaration. The id appears as the stored 2, not
    // as the position 0, so the text is spelled out here instead of coming from writtenFile.
    EXPECT_EQ(text, writtenFile({}).substr(0, std::string(kDeclaration).size()) +
                        "<readers>\r\n    <reader>\r\n        <id>2</id>\r\n        <alias>A</alias>\r\n"
                        "        <name>N</name>\r\n    </reader>\r\n</readers>\r\n");
}

} // namespace
} // namespace Zorvalis::Configuration
