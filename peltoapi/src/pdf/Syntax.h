#pragma once
// Private to the PDF component and the check of PDF signatures: the
// character classes of PDF syntax and its white space, for the readers that
// take an object from its bytes without qpdf (and the check that the bytes a
// signature leaves out are its value's hexadecimal string).

#include <array>
#include <cstddef>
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

} // namespace peltoapi::pdf::detail
