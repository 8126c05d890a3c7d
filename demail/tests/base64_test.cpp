/*
 * Tests CBase64 on fixed pairs, on round trips of 0 to 39 bytes, and on text that is cut short or
 * holds foreign characters. Encoding must pad to groups of four, and decoding must keep what came
 * before the first character it cannot use.
 */
#include "peltodemail/CBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(CBase64, EncodesAsRfc4648AndDecodesBack)
{
    // The explicit lengths keep the zero bytes, at which a string built from a plain literal would
    // end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0", 1), "AA=="},
        {std::string("\0\0", 2), "AAA="},
        {std::string("a\0b\0", 4), "YQBiAA=="},
    };
    for (const auto& [clear, text] : cases) {
        EXPECT_EQ(CBase64::encode(reinterpret_cast<const unsigned char*>(clear.data()),
                                  static_cast<int>(clear.size())),
                  text);
        EXPECT_EQ(CBase64::decode(text), clear) << text;
    }
}

TEST(CBase64, EveryLengthRoundTripsWithItsPadding)
{
    std::string bytes;
    for (int length = 0; length < 40; ++length) {
        const std::string text = CBase64::encode(reinterpret_cast<const unsigned char*>(bytes.data()), length);
        const std::size_t pads = text.size() - text.find_last_not_of('=') - 1;
        // Lengths 1, 2 and 3 expect 2, 1 and 0 pads. For the empty text the search gives npos, and
        // 0 - npos - 1 wraps round to 0.
        EXPECT_EQ(pads, length == 0 ? 0u : (3 - static_cast<std::size_t>(length) % 3) % 3) << length;
        EXPECT_EQ(CBase64::decode(text), bytes) << length;
        // Appended after the checks, so that bytes holds exactly length bytes at the top of each
        // round.
        bytes.push_back(static_cast<char>(length * 37 % 256));
    }
}

TEST(CBase64, DecodingStopsAtTheFirstPadOrForeignCharacter)
{
    // A single leftover character carries six bits, too few for a byte, so "Q" gives nothing,
    // while "QQ" gives one byte and "QUI" two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zm9v\nYmFy", "foo"},
        {"Zm9v\r\nYmFy", "foo"},
        {"QUJD=QUJD", "ABC"},
        {"Q", ""},
        {"QQ", "A"},
        {"QUI", "AB"},
        {"", ""},
        {" Zm9v", ""},
    };
    for (const auto& [text, clear] : cases) {
        EXPECT_EQ(CBase64::decode(text), clear) << "'" << text << "'";
    }
}

TEST(CBase64, NothingToEncodeGivesTheEmptyText)
{
    const unsigned char byte = 'x';
    EXPECT_EQ(CBase64::encode(&byte, 0), "");
    EXPECT_EQ(CBase64::encode(&byte, -1), "");
    EXPECT_EQ(CBase64::encode(nullptr, 5), "");
}

} // namespace
