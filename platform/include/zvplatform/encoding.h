#pragma once
// Texts are UTF-8 inside the system; files that declare ISO-8859-1 are
// written and read through these conversions.

#include <string>
#include <string_view>

namespace zv::platform {

// UTF-8 to ISO-8859-1. A character outside ISO-8859-1 becomes the XML
// character reference "&#N;" (N decimal). Bytes that are not valid UTF-8 are
// taken as ISO-8859-1 characters already, so that nothing is lost.
std::string utf8ToLatin1(std::string_view utf8);

// ISO-8859-1 to UTF-8; every byte is one character.
std::string latin1ToUtf8(std::string_view latin1);

bool isValidUtf8(std::string_view text);

// `text` as valid UTF-8: its well-formed UTF-8 sequences as they are, and
// every other byte taken as the ISO-8859-1 character of that value, so that
// a Latin-1 name (or a mixture) reads as it was meant and no byte is lost.
std::string repairUtf8(std::string_view text);

} // namespace zv::platform
