/*
 * Checks the pair that packs a text into one line and unpacks it again. The first test runs one
 * table in both directions; the second gives unescapeLine lines that escapeLine does not produce.
 */
#include "zvplatform/line_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::platform {
namespace {

TEST(LineEscape, EscapedTextStaysOnOneLineAndComesBackUnchanged)
{
    struct Case {
        std::string text;
        std::string line;
    };
    // Backslashes are doubled, or C:\in\n.pdf would come back with a line break. The explicit
    // length 8 keeps the text after the NUL.
    const std::vector<Case> cases = {
        {"", ""},
        {"plain Grüße", "plain Grüße"},
        {"a\tb", "a\\tb"},
        {"two\r\nlines\n", "two\\r\\nlines\\n"},
        {"C:\\in\\n.pdf", "C:\\\\in\\\\n.pdf"},
        {"\\", "\\\\"},
        {"\\t is not a tab", "\\\\t is not a tab"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeLine(c.text), c.line) << c.line;
        EXPECT_EQ(unescapeLine(c.line), c.text) << c.line;
    }
}

// Lines written by hand or by another program: nothing is refused.
TEST(LineEscape, UnknownEscapesAndATrailingBackslashAreKept)
{
    struct Case {
        std::string line;
        std::string text;
    };
    // Of three backslashes the first two make one and the unpaired third stays, which leaves two.
    const std::vector<Case> cases = {
        {"\\x\\\"", "x\""},
        {"end\\", "end\\"},
        {"\\\\\\", "\\\\"},
        {"\\R\\N\\T", "RNT"},
        {"100%\\", "100%\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(unescapeLine(c.line), c.text) << c.line;
}

} // namespace
} // namespace zv::platform
