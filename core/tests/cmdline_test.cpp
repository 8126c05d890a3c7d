/*
 * Checks how separate command-line arguments become key and value elements, and how the typed
 * getters read those elements. One table pairs argument lists with both the expected getter
 * results and the raw elements, so each row shows what was split and what was made of it. The
 * elements keep keys and values exactly as given; removal of quotes, matching without regard to
 * case and the check of the instance id show only in the getters. Two shorter tests cover lookup
 * by any key and the log line for a refused id.
 */
#include "zorvalis/core/Cmdline.h"

#include "config_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Zorvalis::Cmdline::CCmdLine;
using Elements = std::vector<std::pair<std::string, std::string>>;

// Handed to the constructor as the fallback instance id. Rows expect it both when there is no ID
// argument and when the one given is refused.
constexpr const char* kDefault = "Zorvalis";

// Flattens the elements into plain pairs so that one comparison covers order, spelling of keys and
// duplicates, none of which the getters reveal.
Elements elementsOf(const CCmdLine& line)
{
    Elements result;
    for (const auto& e : line.getElements()) {
        result.emplace_back(e.getParameter(), e.getValue());
    }
    return result;
}

TEST(CCmdLine, Arguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string config;
        std::string readers;
        std::string profiles;
        std::string id;
        bool logging;
        Elements elements;
    };
    // The split takes one leading slash and the first equals sign: /K=a=b gives K and a=b, //B=2
    // gives the key /B. The first ID decides even when it is refused, so ../x followed by ok still
    // yields the default.
    const Case cases[] = {
        {{"/CONFIGFILE=C:\\cfg\\a.xml", "/ID=Test"}, "C:\\cfg\\a.xml", "", "", "Test", false,
         {{"CONFIGFILE", "C:\\cfg\\a.xml"}, {"ID", "Test"}}},
        // One argument is one element, whatever it holds.
        {{"/CONFIGFILE=C:\\cfg\\a.xml /ID=Test"}, "C:\\cfg\\a.xml /ID=Test", "", "", kDefault, false,
         {{"CONFIGFILE", "C:\\cfg\\a.xml /ID=Test"}}},
        // A value keeps its slashes and its trailing blanks.
        {{"/CONFIGFILE=C:/cfg/a.xml"}, "C:/cfg/a.xml", "", "", kDefault, false, {{"CONFIGFILE", "C:/cfg/a.xml"}}},
        {{"/CONFIGFILE=/home/a b/c.xml"}, "/home/a b/c.xml", "", "", kDefault, false,
         {{"CONFIGFILE", "/home/a b/c.xml"}}},
        {{"/READERS=/etc/x/readers.xml", "/PROFILES=/etc/x/profiles.xml"}, "", "/etc/x/readers.xml",
         "/etc/x/profiles.xml", kDefault, false,
         {{"READERS", "/etc/x/readers.xml"}, {"PROFILES", "/etc/x/profiles.xml"}}},
        {{"/CONFIGFILE=x.xml "}, "x.xml ", "", "", kDefault, false, {{"CONFIGFILE", "x.xml "}}},
        {{"/A=1//B=2"}, "", "", "", kDefault, false, {{"A", "1//B=2"}}},
        {{"/A=1", "//B=2"}, "", "", "", kDefault, false, {{"A", "1"}, {"/B", "2"}}},
        // Keys without regard to case; the first of a key wins.
        {{"/configfile=x.xml", "/CONFIGFILE=y.xml"}, "x.xml", "", "", kDefault, false,
         {{"configfile", "x.xml"}, {"CONFIGFILE", "y.xml"}}},
        {{"/ID=first", "/ID=second"}, "", "", "", "first", false, {{"ID", "first"}, {"ID", "second"}}},
        // One pair of enclosing quotes goes; a lone leading quote stays.
        {{"/CONFIGFILE=\"/home/a b/c.xml\""}, "/home/a b/c.xml", "", "", kDefault, false,
         {{"CONFIGFILE", "\"/home/a b/c.xml\""}}},
        {{"/CONFIGFILE=\"x.xml"}, "\"x.xml", "", "", kDefault, false, {{"CONFIGFILE", "\"x.xml"}}},
        {{"/CONFIGFILE=\"\"x\"\""}, "\"x\"", "", "", kDefault, false, {{"CONFIGFILE", "\"\"x\"\""}}},
        {{"/CONFIGFILE=\""}, "", "", "", kDefault, false, {{"CONFIGFILE", "\""}}},
        // A blank after the slash belongs to the key.
        {{"/ ID=x"}, "", "", "", kDefault, false, {{" ID", "x"}}},
        {{"/LOGGING=TRUE"}, "", "", "", kDefault, true, {{"LOGGING", "TRUE"}}},
        {{"/logging=\"true\""}, "", "", "", kDefault, true, {{"logging", "\"true\""}}},
        {{"/LOGGING=1"}, "", "", "", kDefault, false, {{"LOGGING", "1"}}},
        // Not key/value: ignored.
        {{}, "", "", "", kDefault, false, {}},
        {{"", "CONFIGFILE=x.xml", "x", "/noequals", "-ID=y"}, "", "", "", kDefault, false, {}},
        {{"/=v", "/K=a=b"}, "", "", "", kDefault, false, {{"", "v"}, {"K", "a=b"}}},
        // Instance ids that cannot be part of a file name keep the default.
        {{"/ID="}, "", "", "", kDefault, false, {{"ID", ""}}},
        {{"/ID=\"\""}, "", "", "", kDefault, false, {{"ID", "\"\""}}},
        {{"/ID=../x"}, "", "", "", kDefault, false, {{"ID", "../x"}}},
        {{"/ID=a/b"}, "", "", "", kDefault, false, {{"ID", "a/b"}}},
        {{"/ID=.."}, "", "", "", kDefault, false, {{"ID", ".."}}},
        {{"/ID=a\nb"}, "", "", "", kDefault, false, {{"ID", "a\nb"}}},
        {{"/ID=a\x7F"}, "", "", "", kDefault, false, {{"ID", "a\x7F"}}},
        {{"/ID=../x", "/ID=ok"}, "", "", "", kDefault, false, {{"ID", "../x"}, {"ID", "ok"}}},
        {{"/ID=inst.1 b"}, "", "", "", "inst.1 b", false, {{"ID", "inst.1 b"}}},
    };
    for (const auto& c : cases) {
        // Brackets around each argument make empty ones and trailing blanks visible in a failure
        // message.
        std::string label;
        for (const auto& a : c.args) {
            label += "[" + a + "]";
        }
        SCOPED_TRACE(label);
        const CCmdLine line(c.args, kDefault);
        EXPECT_EQ(line.getConfigFilename(), c.config);
        EXPECT_EQ(line.getReaderList(), c.readers);
        EXPECT_EQ(line.GetProfile(), c.profiles);
        EXPECT_EQ(line.GetAppId(), c.id);
        EXPECT_EQ(line.IsExtendedLogging(), c.logging);
        EXPECT_EQ(elementsOf(line), c.elements);
    }
}

TEST(CCmdLine, OtherKeysAreReadByGetValue)
{
    // Lookup ignores case and strips the enclosing quotes. An absent key gives an empty string, so
    // a caller cannot tell it from an empty value.
    const CCmdLine line({"/Custom=\"v w\"", "/other=1"}, kDefault);
    EXPECT_EQ(line.getValue("CUSTOM"), "v w");
    EXPECT_EQ(line.getValue("Other"), "1");
    EXPECT_EQ(line.getValue("missing"), "");
}

TEST(CCmdLine, RejectedInstanceIdIsTracedWithoutItsControlCharacters)
{
    // Must exist before the command lines below, because the refusal is logged while they are
    // constructed.
    Zorvalis::Configuration::test::LogCapture log("Zorvalis.Cmdline");
    // The line feed becomes a question mark, so the id a, LF, b is logged as a?b between bars. The
    // second object has no ID at all and must stay silent, which is why exactly one warning is
    // expected.
    const CCmdLine kept({"/ID=a\nb"}, kDefault);
    const CCmdLine absent({"/CONFIGFILE=x"}, kDefault);
    int warnings = 0;
    for (const auto& [level, text] : log.lines()) {
        if (level == log4cxx::Level::WARN_INT) {
            ++warnings;
            EXPECT_NE(text.find("|a?b|"), std::string::npos) << text;
        }
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    EXPECT_EQ(warnings, 1);
}

} // namespace
