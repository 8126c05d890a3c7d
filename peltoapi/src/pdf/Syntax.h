#pragma once
// Private to the PDF component: the character classes of PDF syntax and its
// white space, for the readers that take an object from its bytes without
// qpdf.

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

inline bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
