// The DER reader: what it takes apart, and every way bytes that are no
// element of its kind are refused (never read past their end).

#include "zvplatform/der.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace der = zv::platform::der;

std::vector<unsigned char> bytes(std::initializer_list<int> list)
{
    std::vector<unsigned char> out;
    for (int b : list) out.push_back(static_cast<unsigned char>(b));
    return out;
}

TEST(Der, ReadsElementsAndTheirChildren)
{
    // SEQUENCE { INTEGER 5, OCTET STRING "ab" } followed by a byte that is
    // not the element's.
    const auto input = bytes({0x30, 0x07, 0x02, 0x01, 0x05, 0x04, 0x02, 'a', 'b', 0xFF});
    const der::Element outer = der::read(input);
    EXPECT_EQ(outer.tag, 0x30);
    EXPECT_EQ(outer.whole.size(), 9u);
    const auto kids = der::children(outer);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].tag, 0x02);
    EXPECT_EQ(kids[0].content[0], 5);
    EXPECT_EQ(std::string(kids[1].content.begin(), kids[1].content.end()), "ab");

    std::vector<unsigned char> longForm = der::header(0x04, 300);
    EXPECT_EQ(longForm, bytes({0x04, 0x82, 0x01, 0x2C}));
    longForm.resize(longForm.size() + 300, 0x41);
    EXPECT_EQ(der::read(longForm).content.size(), 300u);
    EXPECT_EQ(der::header(0x31, 0x7F), bytes({0x31, 0x7F}));
    EXPECT_EQ(der::header(0x31, 0x80), bytes({0x31, 0x81, 0x80}));
}

TEST(Der, RefusesWhatIsNoElementOfItsKind)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> input;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a tag alone", bytes({0x30})},
        {"a multi-octet tag", bytes({0x1F, 0x01, 0x00})},
        {"an indefinite length", bytes({0x30, 0x80, 0x00, 0x00})},
        {"length octets cut short", bytes({0x04, 0x82, 0x01})},
        {"more length octets than a size holds", bytes({0x04, 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"content past the end", bytes({0x04, 0x05, 'a', 'b'})},
        {"a long length past the end", bytes({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(der::read(c.input), der::Malformed);
    }
    // A child running past its parent's end, and children of a primitive.
    const auto broken = bytes({0x30, 0x03, 0x02, 0x05, 0x01});
    EXPECT_THROW(der::children(der::read(broken)), der::Malformed);
    const auto primitive = bytes({0x04, 0x02, 0x02, 0x00});
    EXPECT_THROW(der::children(der::read(primitive)), der::Malformed);
}

} // namespace
