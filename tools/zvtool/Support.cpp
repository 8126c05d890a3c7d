/*
 * Strict number parsing, escaping of printed text, the path of the error catalogue and the set-up
 * of tracing. outsideText handles ASCII bytes itself and passes anything from 0x80 up to
 * utf8Sequence, whose result decides whether the bytes are copied whole or written out by
 * appendHex.
 */
#include "Support.h"

#include <zvplatform/layout.h>
#include <zvplatform/line_escape.h>

#include <zvtrace/trace.h>

#include <cstdlib>

#include <charconv>

namespace zvtool {

// from_chars stops at the first character it cannot use, so "12x" is refused because ptr is not at
// the end, though value is already 12. Leading spaces and a plus sign are refused too.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool parseLong(const std::string& text, long& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string oneLine(const std::string& text) { return zv::platform::escapeLine(text); }

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (2 to
// 4 bytes, no overlong form, no surrogate, nothing above U+10FFFF), or 0.
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint)
{
    // The first byte is read without a check, so text must not be empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms, and
    // 0xF5 upwards would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    // The lead byte alone does not settle these: E0 80 80 gives 0, below least, and ED A0 80 gives
    // the surrogate 0xD800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

void appendHex(std::string& out, unsigned char byte)
{
    static const char* const kHex = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

} // namespace

std::string outsideText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            switch (c) {
            // Doubled, so that a backslash and an n in the text stay distinct from an escaped line
            // feed.
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    appendHex(out, c);
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(text.substr(at), codePoint);
        // C2 9B is well-formed but decodes to the control U+009B, so it comes out as \xc2\x9b.
        if (length == 0 || codePoint < 0xA0) {
            // A stray byte, or a C1 control: each byte on its own.
            const std::size_t count = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < count; ++i) appendHex(out, static_cast<unsigned char>(text[at + i]));
            at += count;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::filesystem::path catalogueFile()
{
    // The result is only a path; whether the file exists is not checked here.
    const std::filesystem::path home = zv::platform::applicationHome(reinterpret_cast<const void*>(&catalogueFile));
    if (home.empty()) return {};
    return home / "xml" / "ERRORCODES-DE.xml";
}

// Tracing: the property file named by $ZV_LOG4CXX_CONFIG, else warnings and
// worse to stderr, escaped for the terminal.
void configureTracing()
{
    // An empty variable counts as unset.
    if (const char* config = std::getenv("ZV_LOG4CXX_CONFIG"); config != nullptr && *config != '\0') {
        zv::trace::configure(config);
        return;
    }
    zv::trace::configureTerminalOnFirstUse(zv::trace::Level::Warn);
}

} // namespace zvtool
