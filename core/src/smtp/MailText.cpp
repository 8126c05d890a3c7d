/*
 * Turns outside text into the forms a mail's header lines, MIME parameters and body need. Header
 * values pass through asUtf8 and then headerSafe before the choice between plain ASCII and an
 * encoded form, so the encoders get valid UTF-8 without line ends. A body should already have CR
 * LF line ends when needsQuotedPrintable and quotedPrintable see it, as both follow lines by them.
 * The functions share no state, and each returns a new value.
 */
#include "smtp/MailText.h"

#include <zvplatform/base64.h>
#include <zvplatform/encoding.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace zv::smtp {
namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const char kHex[] = "0123456789ABCDEF";

// Encoded words of at most 75 characters: 45 bytes of UTF-8 make 60 Base64
// characters plus the 12 of "=?UTF-8?B?" and "?=". Characters are never
// split between words.
std::string encodedWords(std::string_view utf8)
{
    std::string out;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = std::min(start + 45, utf8.size());
        // Moves the cut back until it stands before a byte that starts a character. If byte 45 is
        // the second byte of an "é" that begins at 44, end becomes 44 and the whole character
        // opens the next word. The bound start + 1 leaves at least one byte per word, so the outer
        // loop makes progress.
        while (end < utf8.size() && end > start + 1 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
            --end;
        }
        // CR LF and a blank fold the header line. Mail readers ignore the blank between adjacent
        // encoded words, so the text joins up again.
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + zv::platform::base64Encode(utf8.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

} // namespace

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string headerSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The CR of a pair is dropped and its LF becomes the blank, so "a\r\nb" gives "a b" with
        // one blank, not two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += (c < 0x20 && c != '\t') || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    return out;
}

std::string asUtf8(std::string_view text)
{
    return zv::platform::isValidUtf8(text) ? std::string(text) : zv::platform::latin1ToUtf8(text);
}

std::string crlfLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string unstructured(std::string_view text)
{
    const std::string safe = headerSafe(asUtf8(text));
    // The limit leaves room for the field name within the 998 characters a mail line may have:
    // "Subject: " and 900 make 909.
    if (isAscii(safe) && safe.size() <= 900) {
        return safe;
    }
    return encodedWords(safe);
}

std::string displayName(std::string_view text)
{
    const std::string safe = headerSafe(asUtf8(text));
    if (!isAscii(safe)) {
        return encodedWords(safe);
    }
    // Without any of these characters the name needs no quotes. Inside quotes only the quote and
    // the backslash must be escaped.
    if (safe.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) {
        return safe;
    }
    std::string quoted = "\"";
    for (const char c : safe) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string parameter(std::string_view name, std::string_view value)
{
    const std::string safe = headerSafe(asUtf8(value));
    if (isAscii(safe)) {
        std::string out = std::string(name) + "=\"";
        for (const char c : safe) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        return out + "\"";
    }
    std::string out = std::string(name) + "*=UTF-8''";
    for (const char c : safe) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes outside this set become %XX, so "é" (C3 A9) is written as %C3%A9.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
            u == '_') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

bool needsQuotedPrintable(std::string_view body)
{
    std::size_t lineLength = 0;
    for (const char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || u == 0) {
            return true;
        }
        lineLength = c == '\n' ? 0 : lineLength + 1;
        if (lineLength > 998) {
            return true;
        }
    }
    return false;
}

std::string quotedPrintable(std::string_view body)
{
    std::string out;
    out.reserve(body.size() * 3 / 2);
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto u = static_cast<unsigned char>(body[i]);
        if (u == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            out += "\r\n";
            ++i;
            lineLength = 0;
            continue;
        }
        // A blank or tab that ends a line is written as =20 or =09, because mail systems may strip
        // trailing blanks.
        const bool lineEnds = i + 1 == body.size() || body[i + 1] == '\r';
        const bool literal = (u >= 33 && u <= 126 && u != '=') || ((u == ' ' || u == '\t') && !lineEnds);
        const std::size_t width = literal ? 1 : 3;
        // A soft break keeps every line at 76 characters with its "=".
        if (lineLength + width > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        if (literal) {
            out += static_cast<char>(u);
        } else {
            out += '=';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
        lineLength += width;
    }
    return out;
}

std::string freshBoundary(std::string_view body)
{
    std::random_device device;
    for (;;) {
        // The start "=_" cannot occur in quoted-printable text, where "=" stands before two hex
        // digits or a line break. The search below covers a body that is sent as it is.
        std::string boundary = "=_zv_";
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t value = device();
            for (int shift = 28; shift >= 0; shift -= 4) {
                boundary += kHex[(value >> shift) & 0x0F];
            }
        }
        if (body.find(boundary) == std::string_view::npos) {
            return boundary;
        }
    }
}

} // namespace zv::smtp
