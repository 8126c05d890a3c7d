/*
 * Checks message texts from the table to the finished string: the tables must agree between the
 * languages, a lookup picks the text by the current language, and numbered inserts are then filled
 * in. The language is the static CMsg::m_iLanguage, shared by the whole program, so tests that
 * depend on it set it through a guard object that puts 1 back at the end of its scope. Formatting
 * is tested first on bare patterns and then together with the table lookup. The last test covers
 * reading a revision number out of a keyword string.
 */
#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/core/CMsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The text expected for an id that has no entry, the same in both languages and for CMsg,
// GetRessString and CFMsg.
constexpr const char* kNotInTable = "----Error in Stringtable----";

// Sets the language switch for one test and restores the value at load.
class Language {
public:
    // The previous value is not saved; the destructor sets 1 whatever was there. Guards should
    // therefore not be nested, as the end of the inner one would leave 1 and not the value of the
    // outer.
    explicit Language(int language) { CMsg::m_iLanguage = language; }
    ~Language() { CMsg::m_iLanguage = 1; }
    // A copy would run the destructor a second time and reset the language while the first guard
    // is still in use.
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;
};

// Collects the ids in table order. The table carries no length, so the walk relies on the closing
// entry with kMessageTableEnd, whose id is not collected.
std::vector<std::uint32_t> idsOf(const MessageTableEntry* table)
{
    std::vector<std::uint32_t> ids;
    for (const MessageTableEntry* e = table; e->id != kMessageTableEnd; ++e) {
        ids.push_back(e->id);
    }
    return ids;
}

TEST(MessageTables, HoldTheSameIdsOnceEachInBothLanguages)
{
    const auto english = idsOf(GetMessageTable(0));
    const auto german = idsOf(GetMessageTable(1));
    // Comparing vectors covers order and repeats as well, so the checks on the English ids below
    // hold for the German ones too.
    EXPECT_EQ(english, german);
    // A repeated id would make the set smaller than the list.
    EXPECT_EQ(std::set<std::uint32_t>(english.begin(), english.end()).size(), english.size());

    // The ranges of ids the station uses; a lost or stray line in a text file
    // shows here.
    std::vector<std::uint32_t> expected;
    // Both ends of a range belong to it, and a single id is written as a range such as 10390 to
    // 10390. The gaps count as well: 10088 or 10096 turning up in a table fails the test, so
    // adding or removing a message means changing this list.
    const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
        {10000, 10087}, {10089, 10095}, {10097, 10111}, {10113, 10145}, {10147, 10197},
        {10206, 10289}, {10291, 10325}, {10330, 10376}, {10378, 10387}, {10390, 10390},
        {10393, 10393}, {10600, 10601}, {10995, 11031}, {11033, 11038}, {11040, 11046}, {11050, 11051}, {11055, 11057}, {11060, 11060}};
    for (const auto& [first, last] : ranges) {
        for (std::uint32_t id = first; id <= last; ++id) {
            expected.push_back(id);
        }
    }
    EXPECT_EQ(std::set<std::uint32_t>(english.begin(), english.end()),
              std::set<std::uint32_t>(expected.begin(), expected.end()));
}

TEST(MessageTables, LookUpByTheSwitchAtTheTimeOfTheCall)
{
    struct Case {
        int language;
        unsigned int id;
        const char* cmsg;
        const char* ress;
    };
    // Language 0 selects English; 1 and the values outside the pair, 2 and -1, are expected to
    // give German.
    const Case cases[] = {
        {0, 10115, "Ready", "Ready"},
        {1, 10115, "Bereit", "Bereit"},
        {2, 10115, "Bereit", "Bereit"},
        {-1, 10115, "Bereit", "Bereit"},
        {0, 10000, "Halvorn Pelto Zorvalis", "Halvorn Pelto Zorvalis"},
        {1, 10000, "Halvorn Pelto Zorvalis", "Halvorn Pelto Zorvalis"},
        {0, 9999, kNotInTable, kNotInTable},
        {1, 0, kNotInTable, kNotInTable},
        // The end mark's id is not an entry.
        {1, kMessageTableEnd, kNotInTable, kNotInTable},
        // No text: "???" as a text, empty (not null) as the table's text.
        {0, 10001, "???", ""},
        {1, 10001, "???", ""},
        // Trailing blank and line feed, UTF-8, CR LF: as the texts hold them.
        {0, 10094, "Examining the signature directory failed. Please examine your configuration. \n", nullptr},
        {1, 10218, "Das \xC3\x9C" "berpr\xC3\xBC" "fen Ihres Signaturzertifikates schlug fehl.", nullptr},
        {0, 10235, "Welcome on Host %s.\r\nYou are connected to %s %s.\r\nSystem ready.\r\n", nullptr},
        {0, 10075, "Zorvalis", nullptr},
        {1, 10075, "Zorvalis", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + "/" + std::to_string(c.id));
        // Has to be set before the lookups below, which read the language when they are called. It
        // ends with the loop body, so each row starts from 1 again.
        const Language language(c.language);
        EXPECT_EQ(CMsg(c.id), c.cmsg);
        const char* ress = CMsg::GetRessString(c.id);
        // An unknown id must give the error text and not null. A failure here ends the whole test,
        // not just this row.
        ASSERT_NE(ress, nullptr);
        EXPECT_STREQ(ress, c.ress != nullptr ? c.ress : c.cmsg);
        // The table's own text: the same pointer every time.
        EXPECT_EQ(ress, CMsg::GetRessString(c.id));
    }
}

// The text is chosen when the CMsg is made. The first object still reads "Ready" after the
// language has changed, and an assignment takes over the finished text without a new lookup.
TEST(MessageTables, TextsKeepTheLanguageTheyWereMadeIn)
{
    Language language(0);
    const CMsg english(10115);
    CMsg::m_iLanguage = 1;
    const CMsg german(10115);
    EXPECT_EQ(english, "Ready");
    EXPECT_EQ(german, "Bereit");
    CMsg copy = english;
    copy = german;
    EXPECT_EQ(copy, "Bereit");
}

// Four threads look up the same id while this one flips the language 2000 times. Either language
// is a correct answer; anything else counts as wrong.
TEST(MessageTables, SwitchMayChangeWhileOtherThreadsLookUp)
{
    const Language language(1);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // The lambda captures by reference, so the threads must be joined before stop and wrong go
        // out of scope.
        readers.emplace_back([&] {
            while (!stop) {
                const CMsg text(10115);
                if (text != "Ready" && text != "Bereit") {
                    ++wrong;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        CMsg::m_iLanguage = i % 2;
    }
    // Must come before the joins, as the readers loop until they see it.
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(wrong, 0);
}

// An insert is %n, optionally followed by a printf-like type between exclamation marks; without
// one it takes a text. The number is read as far as it goes, so "%10" is the tenth argument and
// not the first followed by a zero.
TEST(MessageFormat, NumberedInserts)
{
    struct Case {
        const char* pattern;
        std::vector<FormatArgument> args;
        const char* expected;
    };
    // The %0 row passes no arguments and still must not throw: the text ends at %0, so the %1
    // after it is never looked at. A percent sign before a letter that is no known escape stays as
    // written, as in "%d and %s stay".
    const Case cases[] = {
        {"%1 and %2", {"a", "b"}, "a and b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1%1 %1", {"x"}, "xx x"},
        {"%1!d! files", {42}, "42 files"},
        {"%1!d!/%2!u!", {-7, 7u}, "-7/7"},
        {"%1!ld! %1!I64d!", {1234567890123LL}, "1234567890123 1234567890123"},
        {"[%1!5d!] [%1!-5d!] [%1!05d!]", {42}, "[   42] [42   ] [00042]"},
        {"%1!x! %1!X! %1!o!", {255}, "ff FF 377"},
        {"%1!.2f! %1!e!", {3.14159}, "3.14 3.141590e+00"},
        {"%1!s!|%1!.2s!|%1!4s!", {"abc"}, "abc|ab| abc"},
        {"%10 %1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten 1"},
        {"line\nnext %1", {"x"}, "line\nnext x"},
        {"100%% %n%t%b%.%!", {}, "100% \n\t .!"},
        {"kept %0 dropped %1", {}, "kept "},
        {"%d and %s stay", {}, "%d and %s stay"},
        {"trailing %", {}, "trailing %"},
        {"Gr\xC3\xBC\xC3\x9F" "e %1", {"\xC3\xA4"}, "Gr\xC3\xBC\xC3\x9F" "e \xC3\xA4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatMessageText(c.pattern, c.args), c.expected);
    }
}

TEST(MessageFormat, FailuresThrowOurError)
{
    struct Case {
        const char* pattern;
        std::vector<FormatArgument> args;
    };
    // Types are matched strictly, with no conversion between text, whole number and real number: 5
    // is refused for !f! just as 2.5 is for !d!.
    const Case cases[] = {
        {"%3", {"a", "b"}},             // beyond the arguments
        {"%1", {}},                     // none given
        {"%1!d!", {"text"}},            // a text where a number is wanted
        {"%1!s!", {5}},                 // and the other way round
        {"%1", {5}},                    // an untyped insert takes a text
        {"%1!f!", {5}},                 // a whole number is not a real one
        {"%1!d!", {2.5}},
        {"%1!q!", {5}},                 // unknown type
        {"%1!n!", {5}},                 // writes memory in printf: refused
        {"%1!*d!", {5}},                // width from the arguments
        {"%1!99999d!", {5}},            // too wide
        {"%1!d", {5}},                  // no closing mark
        {"%1!!", {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_THROW(FormatMessageText(c.pattern, c.args), MessageFormatError);
    }
    // The cast selects the const char* constructor. A null text is refused as soon as the argument
    // is made, before any pattern is involved.
    EXPECT_THROW(FormatArgument(static_cast<const char*>(nullptr)), MessageFormatError);
}

TEST(CFMsg, FormatsTheTableTextOfTheCurrentLanguage)
{
    {
        // The inner block ends this guard before the English one below is made; otherwise its
        // destructor would matter to the second half.
        const Language language(1);
        const CFMsg tip(10092, "Name", "Art", "0A", "ff", "1.1.2024", "2.2.2025", "Org", "- a\n- b");
        EXPECT_EQ(tip, "Zertifikat Name\nArt\n\nSeriennummer: 0A\nFingerprint: ff\nG\xC3\xBCltigkeit: von 1.1.2024 "
                       "bis 2.2.2025\nAussteller: Org\n\nVerwendung:\n- a\n- b");
        // The text has eight inserts, and one argument does not yield a partly filled text but an
        // exception.
        EXPECT_THROW(CFMsg(10092, "only one"), MessageFormatError);
        // For an entry without text and for an unknown id the substitute text comes back as it is,
        // and the surplus argument is ignored.
        EXPECT_EQ(CFMsg(10001, "x"), "???");
        EXPECT_EQ(CFMsg(9999, "x"), kNotInTable);
    }
    const Language language(0);
    const std::string serial = "0A";
    // Mixes a CMsg, a string_view, a std::string and literals. The inner CMsg is looked up while
    // the language is 0, so it is English like the text around it.
    const CFMsg tip(10092, CMsg(10101), std::string_view("Art"), serial, "ff", "a", "b", "Org", "");
    EXPECT_EQ(tip.substr(0, tip.find('\n')), "Certificate Owner");
    // A CMsg argument, and text arguments of every kind, are texts.
    EXPECT_NE(tip.find("Serial number: 0A\n"), std::string::npos);
    // The text "%s" of a printf-style message is not an insert.
    EXPECT_EQ(CFMsg(10074), "The application was started.");
}

TEST(CMsg, GetSvnRev)
{
    struct Case {
        const char* keyword;
        const char* expected;
    };
    // The 250 letters and the blank take up 251 characters, so the first 255 end with "$Rev", just
    // before the colon. The keyword is then incomplete and the expected result is empty.
    const std::string longPrefix(250, 'x');
    const std::string cut = longPrefix + " $Rev: 17 $";
    // A null keyword gives "988", the same as the call without an argument below, whereas an empty
    // string gives an empty result.
    const Case cases[] = {
        {"$Rev: 1203 $", "1203"},
        {"$Revision: 4711 $", "4711"},
        {nullptr, "988"},
        {"$Rev:1203$", "1203"},
        {"   $Rev: 12 $   ", "12"},
        // Neither keyword: no revision.
        {"1203", ""},
        {"$Rev$", ""},
        {"", ""},
        {"$Rev: $", ""},
        // Only the first 255 characters count.
        {cut.c_str(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword != nullptr ? c.keyword : "(none)");
        EXPECT_EQ(CMsg::GetSvnRev(c.keyword), c.expected);
    }
    // Ties the constant in CSetup to the parser; changing the constant means changing the number
    // expected here.
    EXPECT_EQ(CMsg::GetSvnRev(CSetup::SVN_REVISION), "1203");
    EXPECT_EQ(CMsg::GetSvnRev(), "988");
}

} // namespace
