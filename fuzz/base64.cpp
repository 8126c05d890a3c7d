// The De-Mail reader's Base64: encoding is undone by decoding, and any text
// decodes to the bytes of its longest prefix of alphabet characters.

#include "FuzzSupport.h"

#include <peltodemail/CBase64.h>

#include <string>

namespace {

// '=' is not in the alphabet, so padding ends the prefix just as a line break or any other foreign
// character does.
bool inAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // encode takes its length as an int, so a larger input skips this half.
    if (size <= 0x7FFFFFFF) {
        const std::string text = CBase64::encode(data, static_cast<int>(size));
        // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
        ZV_FUZZ_CHECK(text.size() == (size + 2) / 3 * 4, "wrong encoded length");
        ZV_FUZZ_CHECK(CBase64::decode(text) == input, "Base64 does not round-trip");
    }

    const std::string decoded = CBase64::decode(input);
    std::size_t prefix = 0;
    while (prefix < input.size() && inAlphabet(input[prefix])) ++prefix;
    // Bytes held by an incomplete last group: one character has only 6 bits and gives none, two
    // give one, three give two. A prefix of 7 decodes to 3 + 2 = 5 bytes.
    const std::size_t rest[] = {0, 0, 1, 2};
    ZV_FUZZ_CHECK(decoded.size() == prefix / 4 * 3 + rest[prefix % 4], "decoded length is not that of the prefix");
    ZV_FUZZ_CHECK(CBase64::decode(input.substr(0, prefix)) == decoded, "text after the prefix changed the bytes");
    const std::string again = CBase64::encode(reinterpret_cast<const unsigned char*>(decoded.data()),
                                              static_cast<int>(decoded.size()));
    ZV_FUZZ_CHECK(CBase64::decode(again) == decoded, "decoded bytes do not round-trip");
    return 0;
}
