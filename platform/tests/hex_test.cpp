/*
 * Runs hexEncode over a table of byte lists, letter cases and separators and compares the whole
 * text, with the expected text doubling as the failure message.
 */
#include "zvplatform/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::platform {
namespace {

TEST(Hex, EncodesEveryNibbleInTheCaseAndWithTheSeparatorAsked)
{
    struct Case {
        std::vector<unsigned char> bytes;
        HexCase letters;
        // '\0' asks for no separator at all; another character goes between bytes but not after
        // the last, so FF 00 with ':' gives "ff:00".
        char separator;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, HexCase::Lower, '\0', ""},
        {{}, HexCase::Upper, ' ', ""},
        {{0x00}, HexCase::Upper, ':', "00"},
        {{0x0F, 0xF0}, HexCase::Lower, '\0', "0ff0"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, HexCase::Lower, '\0', "0123456789abcdef"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, HexCase::Upper, '\0', "0123456789ABCDEF"},
        {{0xDE, 0xAD, 0xBE, 0xEF}, HexCase::Upper, ' ', "DE AD BE EF"},
        {{0xFF, 0x00}, HexCase::Lower, ':', "ff:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexEncode(c.bytes, c.letters, c.separator), c.text) << c.text;
    }
}

} // namespace
} // namespace zv::platform
