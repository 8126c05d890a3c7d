/*
 * Prepares UTF-8 text for XML output in two separate steps: escape replaces markup characters, and
 * toLatin1 decodes code points and writes them as single bytes or numeric references. Escaping has
 * to come first, because the references that toLatin1 writes start with '&': escaped afterwards,
 * "&#8364;" would become "&amp;#8364;".
 */
#include "XmlText.h"

#include <cstdint>
#include <cstdio>

namespace peltoapi::core::xmltext {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool allowedInXml(char32_t c)
{
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The code point of the UTF-8 sequence at text[i], advancing i past it; a
// byte that starts no valid sequence gives its own value and advances by one.
char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1Fu;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0Fu;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07u;
        minimum = 0x10000;
    }
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the text
    // causes no read past it.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    // Overlong forms are refused too: C0 80 decodes to 0, below the minimum 0x80, so C0 is
    // returned alone and 80 is examined next.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return lead;
    }
    i += length;
    return c;
}

// The markup characters as entity references; with `quotes` also both quote
// characters.
std::string escape(std::string_view text, bool quotes)
{
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the '&' of an inserted reference is not replaced again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += quotes ? "&quot;" : "\""; break;
        case '\'': out += quotes ? "&apos;" : "'"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string toLatin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = nextCodePoint(utf8, i);
        if (!allowedInXml(c)) c = kReplacement;
        // "é" (C3 A9) decodes to 0xE9 and gives that one byte; "€" (E2 82 AC) decodes to 0x20AC
        // and gives "&#8364;".
        if (c <= 0xFF) {
            out += static_cast<char>(static_cast<unsigned char>(c));
        } else {
            // The longest possible reference, "&#1114111;", needs 10 characters and the
            // terminator.
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(c));
            out += reference;
        }
    }
    return out;
}

std::string escapeText(std::string_view text)
{
    return escape(text, false);
}

std::string escapeAttribute(std::string_view text)
{
    return escape(text, true);
}

} // namespace peltoapi::core::xmltext
