#pragma once
// Values read from the text of XML elements and attributes.

#include <string>

namespace zv::xml {

// The whole number at the start of `text` after leading white space: an
// optional sign, then decimal digits up to the first other character. No
// digits give 0; a value outside int is clamped to INT_MIN or INT_MAX.
int decodeInt(const std::string& text);

} // namespace zv::xml
