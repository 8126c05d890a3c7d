#pragma once
// The standard Type 1 fonts a visible signature writes with (Helvetica,
// Times and Courier in four styles each), their WinAnsi encoding, and the
// width of a text set in them. Readers bring these fonts along, so a
// document names them without embedding anything.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace peltoapi::pdf {

struct StandardFont {
    const char* baseFont; // /BaseFont, e.g. "/Helvetica-Bold"
    // Advance widths of the codes 32 to 255 in thousandths of the size;
    // null for Courier, whose every glyph is 600 wide.
    const std::array<std::uint16_t, 224>* widths;
};

// The font of a record's font number (0 Helvetica, 1 Times, 2 Courier;
// another number is Helvetica) and style bits (1 bold, 2 italic; other bits
// are ignored).
const StandardFont& standardFont(int font, int style);

// `utf8` in WinAnsiEncoding: each character the encoding holds becomes its
// code; every other character, an invalid byte and a control character
// becomes "?". A sequence cut off at the end of the text is dropped, so a
// text cut at a byte limit loses its last, incomplete character only.
std::string toWinAnsi(std::string_view utf8);

// The advance width in points of the WinAnsi text `text` set in `font` at
// `size` points.
double textWidth(const StandardFont& font, std::string_view text, double size);

namespace detail {
using WidthTable = std::array<std::uint16_t, 224>;
extern const WidthTable kHelvetica;
extern const WidthTable kHelveticaBold;
extern const WidthTable kTimesRoman;
extern const WidthTable kTimesBold;
extern const WidthTable kTimesItalic;
extern const WidthTable kTimesBoldItalic;
} // namespace detail

} // namespace peltoapi::pdf
