#pragma once
// Private to the PDF component and the check of PDF signatures: the
// character classes of PDF syntax and its white space, for the readers that
// take an object from its bytes without qpdf (and the check that the bytes a
// signature leaves out are its value's hexadecimal string).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace peltoapi::pdf::detail {

// White space: space, line feed, carriage return, tab, form feed, NUL.
inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

inline bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of each hexadecimal digit, -1 for every other character: the
// digits of a signature's /Contents run to tens of thousands.
inline constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < 10; ++i) values['0' + i] = static_cast<signed char>(i);
    for (std::size_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<signed char>(10 + i);
        values['A' + i] = static_cast<signed char>(10 + i);
    }
    return values;
}();

// The value of a hexadecimal digit; -1 for any other character.
inline int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

inline bool isHexDigit(char c) { return hexValue(c) >= 0; }

// Where the next token of `text` may start at or after `at`: white space
// and comments (to the end of their line) passed over; text.size() when
// nothing else follows.
inline std::size_t skipSpaceAndComments(std::string_view text, std::size_t at)
{
    for (;;) {
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '%') return at;
        while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    }
}

// A subsection header of a cross-reference table as qpdf reads it without
// a word: "FIRST COUNT" (one to ten digits each, one space between them),
// spaces, and a line end (CR LF, LF or CR), in `line` from `at`. Its numbers
// and where its entries start in `line`; nullopt for anything else.
struct SubsectionHeader {
    long long first = 0;
    long long count = 0;
    std::size_t entries = 0;
};

inline std::optional<SubsectionHeader> subsectionHeader(std::string_view line, std::size_t at)
{
    const auto number = [&line](std::size_t& i, long long& value) {
        const std::size_t start = i;
        value = 0;
        while (i < line.size() && isDigit(line[i]) && i - start < 10) value = value * 10 + (line[i++] - '0');
        return i > start && !(i < line.size() && isDigit(line[i]));
    };
    SubsectionHeader header;
    std::size_t i = at;
    if (!number(i, header.first) || i >= line.size() || line[i] != ' ') return std::nullopt;
    ++i;
    if (!number(i, header.count)) return std::nullopt;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i + 1 < line.size() && line[i] == '\r' && line[i + 1] == '\n') {
        i += 2;
    } else if (i < line.size() && (line[i] == '\n' || line[i] == '\r')) {
        ++i;
    } else {
        return std::nullopt;
    }
    header.entries = i;
    return header;
}

} // namespace peltoapi::pdf::detail
