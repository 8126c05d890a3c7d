#pragma once
// Private to the PDF component: the character classes of PDF syntax, for
// the readers that take an object from its bytes without qpdf.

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

} // namespace peltoapi::pdf::detail
