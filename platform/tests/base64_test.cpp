#include "zvplatform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zv::platform {
namespace {

std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, KnownVectorsEncodeAndDecode)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xFB\xEF\xFF", "++//"}, {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& [clear, encoded] : cases) {
        EXPECT_EQ(base64Encode(clear), encoded) << clear;
        const auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(asText(*decoded), clear) << encoded;
    }
}

TEST(Base64, EveryLengthAndByteValueRoundTrips)
{
    std::vector<std::uint8_t> data;
    for (std::size_t length = 0; length <= 300; ++length) {
        const auto encoded = base64Encode(data.data(), data.size());
        EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
        const auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded) << "length " << length;
        EXPECT_EQ(*decoded, data) << "length " << length;
        data.push_back(static_cast<std::uint8_t>((length * 167 + 13) & 0xFF));
    }
}

TEST(Base64, MalformedTextIsRefusedWhole)
{
    const std::vector<std::string> cases = {
        "Zg",         // length not a multiple of four
        "Zg=",        // same, with padding
        "Z===",       // three padding characters
        "====",       // padding only
        "=Zg=",       // padding in front
        "Zg==Zg==",   // padding in the middle
        "Zm=v",       // padding inside a group
        "Zm9v\n",     // line break
        " Zm9v",      // blank
        "Zm9 v",      // blank inside
        "Zm-v",       // URL alphabet
        "Zm_v",       // URL alphabet
        "Zm9v\xC3\xA4", // not ASCII
        std::string("Zm\0v", 4),
        "Zh==",       // bits below the last byte not zero
        "Zm9=",       // same with one padding character
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(base64Decode(text)) << "'" << text << "'";
    }
}

TEST(Base64Prefix, DecodesUpToTheFirstPadOrForeignCharacter)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9v\nYmFy", "foo"},      // a line end stops it
        {"Zm9v YmFy", "foo"},       // so does a blank
        {"QUJD=QUJD", "ABC"},       // and a pad character inside
        {"Zm9v-YmFy", "foo"},       // and the URL alphabet
        {std::string("Zm9v\0YmFy", 9), "foo"},
        {"Q", ""},                  // one leftover character: nothing
        {"QQ", "A"},
        {"QUI", "AB"},
        {"Zh", "f"},                // non-zero leftover bits are dropped
        {"=Zm9v", ""},
        {"++//", "\xFB\xEF\xFF"},
    };
    for (const auto& [text, clear] : cases) {
        EXPECT_EQ(asText(base64DecodePrefix(text)), clear) << "'" << text << "'";
    }
}

TEST(Base64Prefix, UndoesTheEncoderForEveryLength)
{
    std::vector<std::uint8_t> data;
    for (std::size_t length = 0; length <= 64; ++length) {
        EXPECT_EQ(base64DecodePrefix(base64Encode(data.data(), data.size())), data) << "length " << length;
        data.push_back(static_cast<std::uint8_t>((length * 89) & 0xFF));
    }
}

} // namespace
} // namespace zv::platform
