#pragma once
// One line of text for line-based exchanges between programs (the station's
// commands and answers, the mails a test peer stored): backslash, carriage
// return, line feed and tab travel as "\\", "\r", "\n" and "\t".

#include <string>
#include <string_view>

namespace zv::platform {

// The text on one line: every backslash, CR, LF and tab escaped.
std::string escapeLine(std::string_view text);

// The inverse of escapeLine. A backslash before any other character stands
// for that character, and one at the very end for itself, so that no input
// is refused.
std::string unescapeLine(std::string_view line);

} // namespace zv::platform
