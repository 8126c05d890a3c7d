/*
 * Turns UTF-8 text into one-byte WinAnsi codes and adds up the advance widths of such codes in a
 * chosen font. Text has to pass through toWinAnsi before textWidth measures it, because textWidth
 * takes each byte as one character. The font entries are constants with static storage, so a
 * reference from standardFont stays valid and no call changes any state.
 */
#include "StandardFonts.h"

#include <utility>

namespace peltoapi::pdf {

namespace {

// Characters of WinAnsiEncoding's codes 128 to 159 (0: none).
constexpr char32_t kHighCodes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Codes 0x20 to 0x7E and 0xA0 to 0xFF equal their Unicode values; the others are found by their
// position in kHighCodes, so U+20AC at index 0 becomes 0x80.
char winAnsiOf(char32_t c)
{
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(c);
    for (std::size_t i = 0; i < std::size(kHighCodes); ++i) {
        // Without the test for 0, U+0000 would match the first empty slot and come out as 0x81.
        if (kHighCodes[i] != 0 && kHighCodes[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

const StandardFont& standardFont(int font, int style)
{
    static constexpr StandardFont kFonts[3][4] = {
        {{"/Helvetica", &detail::kHelvetica},
         {"/Helvetica-Bold", &detail::kHelveticaBold},
         {"/Helvetica-Oblique", &detail::kHelvetica},
         {"/Helvetica-BoldOblique", &detail::kHelveticaBold}},
        {{"/Times-Roman", &detail::kTimesRoman},
         {"/Times-Bold", &detail::kTimesBold},
         {"/Times-Italic", &detail::kTimesItalic},
         {"/Times-BoldItalic", &detail::kTimesBoldItalic}},
        {{"/Courier", nullptr},
         {"/Courier-Bold", nullptr},
         {"/Courier-Oblique", nullptr},
         {"/Courier-BoldOblique", nullptr}},
    };
    const int family = font >= 0 && font <= 2 ? font : 0;
    // The mask keeps the column within 0 to 3 for any style: font 1 with style 7 gives column 3,
    // Times-BoldItalic.
    return kFonts[family][style & 3];
}

std::string toWinAnsi(std::string_view utf8)
{
    std::string out;
    // Each sequence yields at most one byte, so the result never outgrows the input.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            // A stray continuation byte, or a lead that no valid sequence has (C0, C1, F5 and up),
            // costs one byte and one "?".
            out += '?';
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (n < length && i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + n]) & 0x3F);
            ++n;
        }
        if (n < length) {
            // Cut off by the end of the text: dropped; broken inside: one "?".
            if (i + n == utf8.size()) break;
            out += '?';
            // Only the bytes that matched are skipped, so the one that broke the sequence is read
            // again as a lead: E2 82 41 becomes "?A".
            i += n;
            continue;
        }
        // Two-byte sequences need no such test, since leads below C2 are refused above.
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        const bool invalid = overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
        out += invalid ? '?' : winAnsiOf(c);
        i += length;
    }
    return out;
}

double textWidth(const StandardFont& font, std::string_view text, double size)
{
    long units = 0;
    for (const char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (font.widths == nullptr) {
            // 600 counts for every byte here, control codes included, while the table fonts give
            // codes below 32 no width. Two characters at size 10 measure 1200 * 10 / 1000 = 12
            // points.
            units += 600;
        } else if (code >= 32) {
            units += (*font.widths)[code - 32];
        }
    }
    return static_cast<double>(units) * size / 1000.0;
}

} // namespace peltoapi::pdf
