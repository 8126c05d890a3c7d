/*
 * Writes each byte as two hex digits, high half first; a '\0' separator means none.
 */
#include "zvplatform/hex.h"

namespace zv::platform {

std::string hexEncode(std::span<const unsigned char> bytes, HexCase letters, char separator)
{
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // With a separator this is one more than needed: two bytes reserve 6, "0A:FF" fills 5.
    text.reserve(bytes.size() * (separator != '\0' ? 3 : 2));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0 && separator != '\0') text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace zv::platform
