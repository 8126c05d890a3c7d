/*
 * Checks the conversions between UTF-8 and Latin-1, the UTF-8 validator and the repair of mixed
 * text, by comparing whole byte strings. Most cases are table rows, and a failing row prints its
 * own description or input. The validator has its own table and also judges what latin1ToUtf8 and
 * repairUtf8 return.
 */
#include "zvplatform/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::platform {
namespace {

struct Conversion {
    std::string utf8;
    std::string latin1;
    const char* what;
};

TEST(Encoding, Utf8ToLatin1)
{
    // Literals are split where a hex digit follows an escape, because "\x9Fe" would be read as one
    // escape. The euro sign shows the numeric form: E2 82 AC carries the bits of 0x20AC, which is
    // 8364 in decimal.
    const std::vector<Conversion> cases = {
        {"plain & <ascii>", "plain & <ascii>", "ASCII unchanged, '&' not escaped"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xC3\x84\xC3\x96\xC3\x9C", "Gr\xFC\xDF" "e \xC4\xD6\xDC", "umlauts"},
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF", "ends of the Latin-1 range"},
        {"\xC4\x80", "&#256;", "first character above Latin-1"},
        {"5 \xE2\x82\xAC", "5 &#8364;", "euro sign"},
        {"\xF0\x9F\x98\x80!", "&#128512;!", "four-byte sequence"},
        {"\xFC" "ber", "\xFC" "ber", "lone Latin-1 byte kept"},
        {"ab\xC3", "ab\xC3", "sequence cut at the end"},
        {"\xC3(", "\xC3(", "lead byte without continuation"},
        {"\xC0\xAF", "\xC0\xAF", "overlong form"},
        {"\xE0\x80\xAF", "\xE0\x80\xAF", "overlong three-byte form"},
        {"\xED\xA0\x80", "\xED\xA0\x80", "surrogate"},
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", "above U+10FFFF"},
        {"\x80\xC3\xA4", "\x80\xE4", "stray continuation byte, then a valid character"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1) << c.what;
    }
}

TEST(Encoding, EveryLatin1ByteRoundTripsThroughUtf8)
{
    std::string all;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    const std::string utf8 = latin1ToUtf8(all);
    EXPECT_TRUE(isValidUtf8(utf8));
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    EXPECT_EQ(utf8ToLatin1(utf8), all);
    // A round trip alone would pass if both directions shared a mistake, so one fixed pair pins
    // the encoding.
    EXPECT_EQ(latin1ToUtf8("\xE4"), "\xC3\xA4");
}

TEST(Encoding, IsValidUtf8)
{
    // The valid rows include the edges U+10FFFF (F4 8F BF BF) and U+D7FF, the last value before
    // the surrogates.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"ascii", true},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xED\x9F\xBF", true},
        {"\xE4", false},
        {"\xC3", false},
        {"\xC1\xBF", false},
        {"\xED\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},
        {"\xBF", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
    }
}

TEST(Encoding, RepairUtf8KeepsValidSequencesAndTakesOtherBytesAsLatin1)
{
    struct Repair {
        std::string expected;
        std::string input;
        const char* what;
    };
    // Each byte of a broken sequence is converted by itself: C0 AF becomes C3 80 and C2 AF.
    const std::vector<Repair> cases = {
        {"plain", "plain", "ASCII unchanged"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", "valid UTF-8 unchanged"},
        {"Pr\xC3\xBC" "fung", "Pr\xFC" "fung", "a Latin-1 name"},
        {"Pr\xC3\xBC" "fung \xC3\xBC", "Pr\xFC" "fung \xC3\xBC", "UTF-8 and Latin-1 mixed"},
        {"ab\xC3\x83", "ab\xC3", "sequence cut at the end"},
        {"\xC3\x80\xC2\xAF", "\xC0\xAF", "overlong form"},
        {"\xC3\xAD\xC2\xA0\xC2\x80", "\xED\xA0\x80", "surrogate"},
    };
    for (const auto& c : cases) {
        const std::string repaired = repairUtf8(c.input);
        EXPECT_EQ(repaired, c.expected) << c.what;
        EXPECT_TRUE(isValidUtf8(repaired)) << c.what;
    }
}

} // namespace
} // namespace zv::platform
