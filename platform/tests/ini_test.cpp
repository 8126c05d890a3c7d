/*
 * Checks that what IniFile accepts can be written as text and read back unchanged, and that what
 * cannot is refused. Most tests stay in memory: they feed text to parse or values to the setters,
 * then compare the serialized text, single lookups or, through shapeOf, the order of all sections
 * and entries. Lookups ignore case while shapes compare exact spelling, so the two together tell a
 * found entry from a preserved one. The tests on the IniFileOnDisk fixture take the same content
 * through save and load in a temporary folder, where a failed save must leave the old content in
 * place.
 */
#include "zvplatform/ini.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace zv::platform {
namespace {

using test::listFolder;
using test::modeOf;
using test::readText;
using test::ScopedFileSizeLimit;
using test::TempDir;
using test::writeText;

// A file as people and older tools write it: byte order mark, CRLF,
// comments, blanks around names and values, a nameless head.
const char* const kSample = "\xEF\xBB\xBF"
                            "; written by hand\r\n"
                            "Version = 3\r\n"
                            "\r\n"
                            "[Server]\r\n"
                            "  Url =  https://example.invalid/a?b=c  \r\n"
                            "# a comment\r\n"
                            "Timeout=dword:0000001e\r\n"
                            "Empty=\r\n"
                            "[ Paths ]\r\n"
                            "In=/var/in\r\n"
                            "Name=Gr\xC3\xBC\xC3\x9F" "e\r\n";

TEST(IniFile, ParsesCommentsBlanksAndCaseInsensitiveNames)
{
    std::string error;
    const auto ini = IniFile::parse(kSample, &error);
    ASSERT_TRUE(ini) << error;
    // The empty section name addresses the entries above the first head. That this one is found
    // also shows the byte order mark and the comment before it did not become part of a name.
    EXPECT_EQ(ini->getString("", "version"), "3");
    EXPECT_EQ(ini->getString("server", "URL"), "https://example.invalid/a?b=c");
    // A key with nothing after '=' exists and holds an empty string, unlike the lookup in a
    // missing section at the end, which yields no value.
    EXPECT_EQ(ini->getString("SERVER", "empty"), "");
    // The digits are hexadecimal: 0000001e is 16 + 14 = 30.
    EXPECT_EQ(ini->getDword("Server", "timeout"), 30u);
    EXPECT_EQ(ini->getString("paths", "name"), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_TRUE(ini->hasSection("pAtHs"));
    EXPECT_TRUE(ini->has("Paths", "IN"));
    EXPECT_FALSE(ini->has("Paths", "Url"));
    EXPECT_FALSE(ini->getString("Missing", "In"));
}

TEST(IniFile, RoundTripKeepsOrder)
{
    const auto ini = IniFile::parse(kSample);
    ASSERT_TRUE(ini);
    const std::string text = ini->serialize();
    // Writing normalizes: the mark, the comments and the blanks around names and values are gone,
    // line ends are a bare LF, and one empty line stands before a head that follows other content.
    // Spelling and order stay as read.
    EXPECT_EQ(text, "Version=3\n"
                    "\n"
                    "[Server]\n"
                    "Url=https://example.invalid/a?b=c\n"
                    "Timeout=dword:0000001e\n"
                    "Empty=\n"
                    "\n"
                    "[Paths]\n"
                    "In=/var/in\n"
                    "Name=Gr\xC3\xBC\xC3\x9F" "e\n");
    const auto again = IniFile::parse(text);
    ASSERT_TRUE(again);
    // The normalized text is a fixed point, so loading and saving again does not alter it further.
    EXPECT_EQ(again->serialize(), text);
}

TEST(IniFile, DwordValues)
{
    IniFile ini;
    ASSERT_TRUE(ini.setDword("Registry", "Count", 10));
    ASSERT_TRUE(ini.setDword("Registry", "Max", 0xFFFFFFFFu));
    EXPECT_EQ(ini.getString("Registry", "Count"), "dword:0000000a");
    EXPECT_EQ(ini.serialize(), "[Registry]\nCount=dword:0000000a\nMax=dword:ffffffff\n");

    // A number needs the prefix, in either case, and exactly eight hex digits. "dword:a" has too
    // few and "dword:000000000" has nine; "dword:-0000001" has eight characters, but the sign is
    // not a digit.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {"dword:0000000a", 10u},  {"dword:0000000A", 10u},      {"DWORD:00000001", 1u},
        {"dword:ffffffff", 0xFFFFFFFFu}, {"dword:00000000", 0u}, {"dword:a", std::nullopt},
        {"dword:0000000g", std::nullopt}, {"dword:000000000", std::nullopt}, {"dword:-0000001", std::nullopt},
        {"0000000a", std::nullopt}, {"10", std::nullopt}, {"dword: 0000000a", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        // Storing succeeds even for text that is no number, since to setString it is plain text;
        // getDword alone judges the form, and answers with no value instead of a partial number.
        ASSERT_TRUE(ini.setString("Values", "V", value));
        EXPECT_EQ(ini.getDword("Values", "v"), expected) << value;
    }
}

TEST(IniFile, MalformedLinesAreNamed)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[a]\nx=1\nno value here\n", "line 3"},
        {"[unterminated\nx=1\n", "line 1"},
        {"[a]\r\n\r\n=value\r\n", "line 3"},
        {"[a]\n  \t = x\n", "line 2"},
    };
    for (const auto& [text, where] : cases) {
        std::string error;
        EXPECT_FALSE(IniFile::parse(text, &error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << error;
    }
}

TEST(IniFile, SetReplacesInPlaceIgnoringCase)
{
    auto ini = IniFile::parse("[S]\nFirst=1\nSecond=2\nThird=3\n");
    ASSERT_TRUE(ini);
    // The existing entry keeps its place and its spelling: "SECOND" in "s" changes the value of
    // Second in [S]. A section not seen before goes to the end.
    ASSERT_TRUE(ini->setString("s", "SECOND", "two"));
    ASSERT_TRUE(ini->setString("New", "Key", "padded"));
    EXPECT_EQ(ini->serialize(), "[S]\nFirst=1\nSecond=two\nThird=3\n\n[New]\nKey=padded\n");

    // The result says whether an entry was there to remove, hence false on the second call.
    EXPECT_TRUE(ini->remove("S", "first"));
    EXPECT_FALSE(ini->remove("S", "first"));
    EXPECT_FALSE(ini->remove("Nowhere", "x"));
    ini->removeSection("NEW");
    // An existing section in another case counts as present, so no second [s] appears in the text
    // below. A new one is created without entries and is still written as a bare head.
    EXPECT_TRUE(ini->ensureSection("s"));
    EXPECT_TRUE(ini->ensureSection("Last"));
    EXPECT_FALSE(ini->ensureSection("Bad\rSection"));
    EXPECT_FALSE(ini->ensureSection(" Padded"));
    EXPECT_EQ(ini->serialize(), "[S]\nSecond=two\nThird=3\n\n[Last]\n");
}

TEST(IniFile, UnstorableNamesAndValuesChangeNothing)
{
    auto ini = IniFile::parse("[S]\nKey=old\n");
    ASSERT_TRUE(ini);
    const std::string before = ini->serialize();
    // Padded names are refused, not trimmed: "Key " would otherwise silently overwrite Key.
    // Strings with a zero byte are given their length, 8 for "nul\0name", because construction
    // from the bare literal would stop at the zero.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"S", "", "v"},        {"S", "  ", "v"},        {"S", "a=b", "v"},      {"S", "a\nb", "v"},
        {"S", "Key", "line\nbreak"}, {"S", "Key", "carriage\rreturn"}, {"S", ";comment", "v"},
        {"S", "#comment", "v"}, {"S", "[section]", "v"}, {"Bad\nSection", "k", "v"},
        {"S", "Key", "  padded  "}, {" S", "Key", "v"}, {"S", "Key ", "v"}, {"Bad\rSection", "k", "v"},
        {"S", std::string("nul\0name", 8), "v"}, {"S", "Key", std::string("nul\0value", 9)},
        {"S", "\xEF\xBB\xBF", "v"}, {"S", "Key", "ends in CR\r"},
    };
    for (const auto& [section, name, value] : cases) {
        EXPECT_FALSE(ini->setString(section, name, value)) << name << " / " << value;
    }
    EXPECT_EQ(ini->serialize(), before);
}

TEST(IniFile, NamelessEntriesStayInFront)
{
    auto ini = IniFile::parse("[S]\nx=1\n");
    ASSERT_TRUE(ini);
    // The nameless entry is set after [S] exists, yet must be written above it: below that head,
    // it would read back as an entry of S.
    ASSERT_TRUE(ini->setString("", "Head", "h"));
    const std::string text = ini->serialize();
    EXPECT_EQ(text, "Head=h\n\n[S]\nx=1\n");
    const auto again = IniFile::parse(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getString("", "head"), "h");
    EXPECT_FALSE(again->has("S", "Head"));
}

// Sections, names and values in order: what a round trip must keep.
using Shape = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Shape shapeOf(const IniFile& ini)
{
    Shape shape;
    for (const auto& section : ini.sections()) {
        // The section is added before its entries, so one without entries still shows in the
        // shape, and back() has an element to refer to.
        shape.emplace_back(section.name, std::vector<std::pair<std::string, std::string>>{});
        for (const auto& entry : section.entries) shape.back().second.emplace_back(entry.name, entry.value);
    }
    return shape;
}

// Whatever a setter accepts reads back exactly as it was set, also from the
// very start of the file; whatever cannot is refused and changes nothing.
TEST(IniFile, SetValuesReadBackExactlyOrAreRefused)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string section;
        std::string name;
        std::string value;
        bool stored;
    };
    // A leading byte order mark matters only where it would start a line. Before a name it is
    // refused, but in a value or a section name, '=' or '[' comes first and it is kept. Brackets
    // inside section names also survive, so "a]b" must not end at its first ']'.
    const std::vector<Case> cases = {
        {"", "Head", "h", true},
        {"S", "Key", "inner  blanks and = signs", true},
        {"S", "Key", "", true},
        {"a]b", "Key", "v", true},
        {"[nested]", "Key", "v", true},
        {"S", "Key", "\t", false},
        {"S", "Key", "ends in CR\r", false},
        {"S", "Key", "two\nlines", false},
        {"S", "Key", std::string("nul\0inside", 10), false},
        {"S", "Key", " leading", false},
        {"S", "Key", "trailing\t", false},
        {"S", "Key", bom + "value", true},
        {"", bom, "x", false},
        {"", bom + "Name", "x", false},
        {"", "Name" + bom, "x", true},
        {"S", bom, "x", false},
        {"a\rb", "Key", "v", false},
        {"a\nb", "Key", "v", false},
        {" S ", "Key", "v", false},
        {"S", "a=b", "v", false},
        {"S", ";c", "v", false},
        {"S", "", "v", false},
        {"S", std::string("n\0", 2), "v", false},
        {"S", "K\r", "v", false},
        {bom + "S", "Key", "v", true},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Schl\xC3\xBCssel", "W\xC3\xA4rt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.section) + " " + ::testing::PrintToString(c.name) + " " +
                     ::testing::PrintToString(c.value));
        IniFile ini;
        EXPECT_EQ(ini.setString(c.section, c.name, c.value), c.stored);
        // refusal() judges the same three strings without storing them; an empty answer means
        // storable and has to agree with setString.
        EXPECT_EQ(IniFile::refusal(c.section, c.name, c.value).empty(), c.stored);
        if (!c.stored) {
            // The object was new for this case, so a section left behind would show that the
            // setter created it before it had checked the name and the value.
            EXPECT_TRUE(ini.sections().empty());
            continue;
        }
        std::string error;
        const auto again = IniFile::parse(ini.serialize(), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(shapeOf(*again), shapeOf(ini));
        EXPECT_EQ(again->getString(c.section, c.name), c.value);
    }
}

// Every text the reader accepts serializes to one that reads back the
// same; a line the writer could not reproduce is refused on reading.
TEST(IniFile, ParseAndSerializeAreInverse)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        bool readable;
    };
    // One mark at the very start is dropped, so a doubled one leaves the second in front of a
    // name, which is refused. Likewise a single CR belongs to the line end, even at the end of the
    // text, while "v\r\r\n" leaves one in the value.
    const std::vector<Case> cases = {
        {kSample, true},
        {"", true},
        {"[]\n", true},
        {"[S]\nx=1\n[]\nhead=h\n", true},
        {"[S]\nx=1\n[ ]\n", true},
        {"[a]b]\nk=v\n", true},
        {"[A]\nk=1\n[a]\nK=2\n", true},
        {bom + "[S]\n" + bom + "k=v\n", false},
        {bom + bom + "k=v\n", false},
        {bom + "[" + bom + "]\nk=v\n", true},
        {"[a\rb]\nk=v\n", false},
        {"[S]\nk=v\r\r\n", false},
        {"[S]\nk=v\rw\n", false},
        {std::string("[S]\nk=v\0w\n", 11), false},
        {"[S]\r\nk = v \r\n; comment\r\n", true},
        {"[S]\nk=v\r", true},
        {"k==v=\n", true},
        {"[S]\nk=\t\x0b\f\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::string error;
        const auto ini = IniFile::parse(c.text, &error);
        EXPECT_EQ(ini.has_value(), c.readable) << error;
        if (!ini) {
            EXPECT_NE(error.find("line "), std::string::npos) << error;
            continue;
        }
        const std::string text = ini->serialize();
        const auto again = IniFile::parse(text, &error);
        ASSERT_TRUE(again) << error << "\n" << text;
        EXPECT_EQ(shapeOf(*again), shapeOf(*ini));
        // Compared with the first serialized text, not with the input, which may hold comments,
        // blanks or CRLF that writing does not reproduce.
        EXPECT_EQ(again->serialize(), text);
    }
}

// GoogleTest builds a new fixture object for each test, so files of one test are not in the folder
// of another.
class IniFileOnDisk : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(IniFileOnDisk, SaveAndLoad)
{
    const auto file = dir / "registry.ini";
    std::string error;
    // A file that does not exist loads as empty settings, not as an error, so a first start needs
    // no file.
    const auto missing = IniFile::load(file, &error);
    ASSERT_TRUE(missing) << error;
    EXPECT_TRUE(missing->sections().empty());

    IniFile ini;
    ASSERT_TRUE(ini.setString("Paths", "Out", "/var/out"));
    ASSERT_TRUE(ini.setDword("Paths", "Mode", 2));
    ASSERT_TRUE(ini.save(file, 0600, &error)) << error;
    EXPECT_EQ(modeOf(file), 0600u);
    const auto loaded = IniFile::load(file, &error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->serialize(), ini.serialize());
}

TEST_F(IniFileOnDisk, DamagedOrUnreadableFileIsAnError)
{
    const auto damaged = dir / "damaged.ini";
    writeText(damaged, "[S]\nfine=1\ngarbage\n");
    std::string error;
    EXPECT_FALSE(IniFile::load(damaged, &error));
    EXPECT_NE(error.find("damaged.ini"), std::string::npos) << error;
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;

    // Cleared so that the check below sees the message of this load and not the one left by the
    // damaged file.
    error.clear();
    EXPECT_FALSE(IniFile::load(dir.path(), &error)); // a folder
    EXPECT_FALSE(error.empty());

    // Below a regular file: not a missing file, so no empty settings.
    EXPECT_FALSE(IniFile::load(damaged / "sub.ini", &error));
}

TEST_F(IniFileOnDisk, FailedSaveKeepsOldFile)
{
    const auto file = dir / "peltoapi.conf";
    writeText(file, "[Old]\nKeep=1\n");
    IniFile big;
    // An entry such as "Value0=dword:00000000" takes 22 bytes with its line end, so 300 of them
    // come to about 7 KB, far above the limit of 1024, and the write fails partway.
    for (std::uint32_t i = 0; i < 300; ++i) {
        ASSERT_TRUE(big.setDword("Big", "Value" + std::to_string(i), i));
    }
    std::string error;
    {
        ScopedFileSizeLimit limit(1024);
        EXPECT_FALSE(big.save(file, 0600, &error));
    }
    EXPECT_FALSE(error.empty());
    // A save that truncated or wrote into the target directly would have lost this text by the
    // time the limit was hit.
    EXPECT_EQ(readText(file), "[Old]\nKeep=1\n");
    // The exact listing also catches a partly written temporary file left beside the old one.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"peltoapi.conf"});

    // A parent that is a regular file fails even for root.
    EXPECT_FALSE(big.save(file / "child.ini", 0600, &error));
    EXPECT_EQ(readText(file), "[Old]\nKeep=1\n");
}

} // namespace
} // namespace zv::platform
