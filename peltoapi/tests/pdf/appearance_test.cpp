// The parts of a visible appearance that need no document: texts in
// WinAnsiEncoding, their widths in the standard fonts, and where a field
// lies on a displayed page.

#include "pdf/Placement.h"
#include "pdf/PdfError.h"
#include "pdf/StandardFonts.h"

#include <gtest/gtest.h>

namespace {

using namespace peltoapi::pdf;

// Runs tables of inputs through the text, font and placement functions and compares the results
// with figures worked out by hand. A field goes through two steps: place turns an anchor and
// offsets into a rectangle on the page as displayed, and userRect turns that into corner
// coordinates in the page's own space. The tests share no state and write no files, so they can
// run in any order.
TEST(WinAnsi, KeepsWhatTheEncodingHoldsAndMarksTheRest)
{
    // Input is UTF-8, expected output is one byte per character. A malformed sequence inside the
    // text becomes a single question mark, but one cut off by the end of the text disappears. The
    // literals are split as in "a\xFF" "b" because a hex escape would otherwise swallow the b.
    const struct {
        const char* name;
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"ascii", "Max Muster", "Max Muster"},
        {"umlauts", "Jürgen Müller, Köln ß", "J\xFCrgen M\xFCller, K\xF6ln \xDF"},
        {"euro and quotes", "€ „x“", "\x80 \x84x\x93"},
        {"outside the encoding", "Ωmega 漢", "?mega ?"},
        {"control characters", "a\tb\n", "a?b?"},
        {"invalid byte", "a\xFF" "b", "a?b"},
        {"broken sequence", "a\xC3" "b", "a?b"},
        {"overlong form", "\xE0\x80\xAF", "?"},
        {"cut at the end", "Grü\xC3", "Gr\xFC"},
        {"four bytes cut", "x\xF0\x9F\x98", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toWinAnsi(c.utf8), c.expected) << c.name;
    }
}

TEST(StandardFonts, WidthsFollowFontAndStyle)
{
    // Helvetica: H 722, a 556, l 222, o 556.
    EXPECT_DOUBLE_EQ(textWidth(standardFont(0, 0), "Hallo", 10), 22.78);
    // 21.6 is three glyphs of 600 thousandths each at size 12.
    EXPECT_DOUBLE_EQ(textWidth(standardFont(2, 3), "abc", 12), 21.6);
    // The first argument picks the family, the second the style: 1 is bold, 2 italic, 3 both.
    EXPECT_STREQ(standardFont(1, 1).baseFont, "/Times-Bold");
    EXPECT_STREQ(standardFont(1, 2).baseFont, "/Times-Italic");
    EXPECT_STREQ(standardFont(0, 3).baseFont, "/Helvetica-BoldOblique");
    // A family number outside the known ones falls back to Helvetica.
    EXPECT_STREQ(standardFont(9, 0).baseFont, "/Helvetica");
    EXPECT_GT(textWidth(standardFont(0, 1), "Hallo", 10), textWidth(standardFont(0, 0), "Hallo", 10));
    // ü (252) is as wide as u.
    EXPECT_DOUBLE_EQ(textWidth(standardFont(1, 0), "\xFC", 10), textWidth(standardFont(1, 0), "u", 10));
}

TEST(Placement, EachAnchorCountsInwardFromItsCornerOfTheDisplayedPage)
{
    const PageFrame upright{{0, 0, 600, 800}, 0};
    const PageFrame turned{{0, 0, 600, 800}, 90};
    // The frame holds corners, not a size: this box is 400 wide and 700 high, so 50 per cent gives
    // 200 and 350, and the box's own origin brings that to 300 and 400 in user space.
    const PageFrame cropped{{100, 50, 500, 750}, 0};
    const struct {
        const char* name;
        PageFrame frame;
        int anchor;
        double x, y;
        DisplayedRect expected;
        std::array<double, 4> user;
    } cases[] = {
        {"relative, per cent", upright, 0, 10, 25, {60, 200, 100, 50}, {60, 200, 160, 250}},
        {"bottom left", upright, 1, 10, 20, {10, 20, 100, 50}, {10, 20, 110, 70}},
        {"top left", upright, 2, 10, 20, {10, 730, 100, 50}, {10, 730, 110, 780}},
        {"bottom right", upright, 3, 10, 20, {490, 20, 100, 50}, {490, 20, 590, 70}},
        {"top right", upright, 4, 10, 20, {490, 730, 100, 50}, {490, 730, 590, 780}},
        // Displayed 800 wide and 600 high; user x runs down the display.
        {"turned, bottom left", turned, 1, 10, 20, {10, 20, 100, 50}, {530, 10, 580, 110}},
        {"turned, top right", turned, 4, 10, 20, {690, 530, 100, 50}, {20, 690, 70, 790}},
        {"crop box", cropped, 1, 10, 20, {10, 20, 100, 50}, {110, 70, 210, 120}},
        {"crop box, per cent", cropped, 0, 50, 50, {200, 350, 100, 50}, {300, 400, 400, 450}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each field is 100 by 50. From the top left with offset 20, y is 800 - 20 - 50 = 730.
        const DisplayedRect r = place(c.frame, c.anchor, c.x, c.y, 100, 50);
        EXPECT_DOUBLE_EQ(r.x, c.expected.x);
        EXPECT_DOUBLE_EQ(r.y, c.expected.y);
        // For the page turned by 90, user x is 600 minus the displayed y: a field from 530 to 580
        // lies between 20 and 70.
        const auto u = userRect(c.frame, r);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(u[i], c.user[i]) << i;
    }
    const PageFrame half{{0, 0, 600, 800}, 180};
    EXPECT_EQ(userRect(half, place(half, 1, 10, 20, 100, 50)), (std::array<double, 4>{490, 730, 590, 780}));
    // The matrix sends the x axis to the y axis, a counterclockwise quarter turn that cancels the
    // clockwise page rotation.
    EXPECT_EQ(uprightMatrix(90), (std::array<double, 6>{0, 1, -1, 0, 0, 0}));
}

TEST(Placement, FieldsThatDoNotFitAreRefused)
{
    const PageFrame frame{{0, 0, 600, 800}, 0};
    // The sums behind the refusals: 550 + 100 passes the width of 600, 790 + 50 the height of 800,
    // and 90 per cent of 600 plus 100 makes 640.
    const struct {
        const char* name;
        int anchor;
        double x, y, width, height;
    } cases[] = {
        {"zero width", 1, 10, 10, 0, 50},      {"negative height", 1, 10, 10, 50, -1},
        {"beyond the right", 1, 550, 10, 100, 50}, {"beyond the top", 2, 10, 790, 100, 50},
        {"negative x", 3, -1, 10, 100, 50},    {"over 100 per cent", 0, 90, 0, 100, 50},
        {"anchor 5", 5, 0, 0, 10, 10},         {"anchor -1", -1, 0, 0, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            place(frame, c.anchor, c.x, c.y, c.width, c.height);
            ADD_FAILURE() << "placed";
        } catch (const PdfError& e) {
            EXPECT_EQ(e.kind(), PdfErrorKind::Placement);
        }
    }
    // A field exactly as large as the page still fits, so the limits are inclusive.
    EXPECT_NO_THROW(place(frame, 4, 0, 0, 600, 800));
}

} // namespace
