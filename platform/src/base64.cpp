/*
 * Converts between bytes and Base64 text in the standard alphabet with '=' padding. Both
 * directions gather three bytes, or four characters of 6 bits, in one 24-bit group and shift it
 * out from the top. A table derived from the encoder's alphabet serves both decoders: the strict
 * one refuses a text that differs from what the encoder would write for the same bytes, while the
 * prefix one takes what it can from the front and has no failure result.
 */
#include "zvplatform/base64.h"

#include <array>

namespace zv::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Inverts kAlphabet at compile time. '=' gets no entry of its own and stays kInvalid, which is how
// base64Decode refuses misplaced padding and base64DecodePrefix stops at it.
constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (std::uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

} // namespace

std::string base64Encode(const std::uint8_t* data, std::size_t length)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                                    std::uint32_t{data[i + 2]};
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(kAlphabet[(group >> 6) & 0x3F]);
        out.push_back(kAlphabet[group & 0x3F]);
    }
    const std::size_t rest = length - i;
    if (rest == 1) {
        // One byte fills 8 of the 12 bits that two characters carry; the other four stay zero, as
        // base64Decode demands. The byte 0x41 becomes "QQ==".
        const std::uint32_t group = std::uint32_t{data[i]} << 16;
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(kAlphabet[(group >> 6) & 0x3F]);
        out.push_back('=');
    }
    return out;
}

std::string base64Encode(std::string_view data)
{
    return base64Encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // The length is a nonzero multiple of 4 here, so the second last character exists.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }

    // Reserved exactly, so that a decoded key is never left behind in a
    // buffer abandoned by a reallocation.
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 - padding);

    const std::size_t dataChars = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < dataChars; ++i) {
        const std::uint8_t value = kDecode[static_cast<unsigned char>(text[i])];
        if (value == kInvalid) {
            return std::nullopt; // also a '=' before the end
        }
        group = (group << 6) | value;
        if (i % 4 == 3) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }

    // The bits below the last whole byte must be zero: otherwise two texts
    // would decode to the same bytes, and a changed character of a protected
    // value could go unnoticed.
    if (padding == 1) {
        if ((group & 0x3) != 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    } else if (padding == 2) {
        // For "QQ==" the group is 0x410: the low four bits are zero and the shift gives 0x41.
        // "QR==" leaves 0x411 and is refused.
        if ((group & 0xF) != 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    }
    return out;
}

// Ends at the first character outside the alphabet, so a line break or '=' cuts the text there.
// Padding is not needed: "QUI" yields the two bytes of "AB".
std::vector<std::uint8_t> base64DecodePrefix(std::string_view text)
{
    std::size_t length = 0;
    while (length < text.size() && kDecode[static_cast<unsigned char>(text[length])] != kInvalid) {
        ++length;
    }
    std::vector<std::uint8_t> out;
    out.reserve(length / 4 * 3 + 2);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < length; ++i) {
        group = (group << 6) | kDecode[static_cast<unsigned char>(text[i])];
        if (i % 4 == 3) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // Leftover bits below the last whole byte are dropped, not judged.
    switch (length % 4) {
    case 2:
        out.push_back(static_cast<std::uint8_t>(group >> 4));
        break;
    case 3:
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
        break;
    // Nothing is left over, or a single character whose 6 bits make no whole byte.
    default:
        break;
    }
    return out;
}

} // namespace zv::platform
