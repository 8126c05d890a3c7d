#pragma once
// Text for the XML documents the layer writes itself.

#include <string>
#include <string_view>

namespace peltoapi::core::xmltext {

// UTF-8 text as ISO-8859-1 bytes, for a document that declares that
// encoding: characters above U+00FF become character references. A byte
// that starts no valid UTF-8 sequence is taken as the ISO-8859-1 character
// of that value (texts of single-byte origin stay readable). Characters XML
// 1.0 does not allow (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF) become a reference to U+FFFD, so the
// document stays well-formed.
std::string toLatin1(std::string_view utf8);

// Text as the content of an element: '&', '<' and '>' as entity references.
std::string escapeText(std::string_view text);

// Text as the value of a double- or single-quoted attribute (also a
// pseudo-attribute of a processing instruction): '&', '<', '>', '"' and '\''
// as entity references.
std::string escapeAttribute(std::string_view text);

} // namespace peltoapi::core::xmltext
