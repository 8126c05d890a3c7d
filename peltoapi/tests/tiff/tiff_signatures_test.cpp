// The TIFF signature format on files built here byte by byte: the
// numbering of signatures, what the signed bytes of a page depend on, the
// file with signatures added, and what the reader refuses.

#include "tiff/TiffSignatures.h"

#include "Error.h"
#include "peltoapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tiff = peltoapi::tiff;

namespace {

using Buffer = std::vector<unsigned char>;

struct TestPage {
    std::uint32_t width = 8;
    std::uint32_t height = 2;
    Buffer pixels = Buffer(2, 0xF0);
};

// A classic TIFF of bilevel pages, one uncompressed strip each: the data of
// a page, then its directory.
class TiffBuilder {
public:
    explicit TiffBuilder(bool little) : little_(little) {}

    Buffer build(const std::vector<TestPage>& pages)
    {
        out_.clear();
        out_.push_back(little_ ? 'I' : 'M');
        out_.push_back(little_ ? 'I' : 'M');
        put(42, 2);
        std::size_t link = out_.size();
        put(0, 4);
        for (const TestPage& page : pages) {
            const auto data = static_cast<std::uint32_t>(out_.size());
            out_.insert(out_.end(), page.pixels.begin(), page.pixels.end());
            if (out_.size() % 2 != 0) out_.push_back(0);
            patch(link, static_cast<std::uint32_t>(out_.size()));
            const std::vector<std::array<std::uint32_t, 4>> entries = {
                {256, 4, 1, page.width}, {257, 4, 1, page.height}, {258, 3, 1, 1}, {259, 3, 1, 1},
                {262, 3, 1, 0},          {273, 4, 1, data},        {278, 4, 1, page.height},
                {279, 4, 1, static_cast<std::uint32_t>(page.pixels.size())}};
            put(static_cast<std::uint32_t>(entries.size()), 2);
            for (const auto& e : entries) {
                put(e[0], 2);
                put(e[1], 2);
                put(e[2], 4);
                if (e[1] == 3) {
                    put(e[3], 2);
                    put(0, 2);
                } else {
                    put(e[3], 4);
                }
            }
            link = out_.size();
            put(0, 4);
        }
        return out_;
    }

private:
    void put(std::uint32_t value, unsigned bytes)
    {
        for (unsigned i = 0; i < bytes; ++i) {
            const unsigned shift = little_ ? 8 * i : 8 * (bytes - 1 - i);
            out_.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    void patch(std::size_t at, std::uint32_t value)
    {
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned shift = little_ ? 8 * i : 8 * (3 - i);
            out_[at + i] = static_cast<unsigned char>(value >> shift);
        }
    }

    bool little_;
    Buffer out_;
};

Buffer signedBytesOf(const Buffer& file, std::size_t page)
{
    const tiff::Layout layout = tiff::readLayout(file);
    Buffer out;
    tiff::signedBytes(file, layout, page,
                      [&out](tiff::Bytes chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); });
    return out;
}

// A stand-in for a CMS value: a DER SEQUENCE holding `tag`, `length` bytes
// long in all (long form from 128 on).
Buffer fakeSignature(unsigned char tag, std::size_t length = 5)
{
    Buffer der;
    const std::size_t body = length - (length > 129 ? 4 : 2);
    der.push_back(0x30);
    if (length > 129) {
        der.push_back(0x82);
        der.push_back(static_cast<unsigned char>(body >> 8));
        der.push_back(static_cast<unsigned char>(body));
    } else {
        der.push_back(static_cast<unsigned char>(body));
    }
    der.resize(length, tag);
    return der;
}

Buffer signAll(const Buffer& file, unsigned char tag, std::size_t length = 5)
{
    const tiff::Layout layout = tiff::readLayout(file);
    std::vector<Buffer> added;
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        added.push_back(fakeSignature(static_cast<unsigned char>(tag + i), length));
    }
    return tiff::withSignatures(file, layout, added);
}

int codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const peltoapi::Error& e) {
        return e.code();
    }
    return 0;
}

} // namespace

// Signatures run page by page, and by signing round within a page, also
// when pages hold different numbers of them.
TEST(TiffSignatures, NumberingRunsPageByPageThenByRound)
{
    tiff::Layout layout;
    layout.pages.resize(3);
    const Buffer blob = fakeSignature(1);
    const std::vector<std::size_t> perPage = {2, 0, 3};
    for (std::size_t p = 0; p < perPage.size(); ++p) {
        layout.pages[p].signatures.assign(perPage[p], tiff::Bytes(blob));
    }
    ASSERT_EQ(layout.signatureCount(), 5u);
    const struct {
        std::size_t n, page, round;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 2, 0}, {3, 2, 1}, {4, 2, 2}};
    for (const auto& c : cases) {
        std::size_t page = 99, round = 99;
        ASSERT_TRUE(layout.locate(c.n, page, round)) << c.n;
        EXPECT_EQ(page, c.page) << c.n;
        EXPECT_EQ(round, c.round) << c.n;
    }
    std::size_t page = 0, round = 0;
    EXPECT_FALSE(layout.locate(5, page, round));
}

// Two rounds over three pages, in both byte orders: each page holds its
// signatures oldest first, and adding them changes no page's signed bytes.
TEST(TiffSignatures, SigningRoundsAppendWithoutChangingWhatIsSigned)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const Buffer plain = TiffBuilder(little).build({TestPage{}, TestPage{}, TestPage{}});
        const Buffer once = signAll(plain, 0x10);
        const Buffer twice = signAll(once, 0x20, 300);
        // Only the header's offset of the first directory changes.
        Buffer kept(twice.begin(), twice.begin() + static_cast<long>(plain.size()));
        std::copy(plain.begin() + 4, plain.begin() + 8, kept.begin() + 4);
        ASSERT_EQ(kept, plain) << "the original bytes stay as they are";
        const tiff::Layout layout = tiff::readLayout(twice);
        ASSERT_EQ(layout.pages.size(), 3u);
        EXPECT_EQ(layout.signatureCount(), 6u);
        for (std::size_t p = 0; p < 3; ++p) {
            ASSERT_EQ(layout.pages[p].signatures.size(), 2u);
            EXPECT_EQ(Buffer(layout.pages[p].signatures[0].begin(), layout.pages[p].signatures[0].end()),
                      fakeSignature(static_cast<unsigned char>(0x10 + p)));
            EXPECT_EQ(Buffer(layout.pages[p].signatures[1].begin(), layout.pages[p].signatures[1].end()),
                      fakeSignature(static_cast<unsigned char>(0x20 + p), 300));
            EXPECT_EQ(signedBytesOf(twice, p), signedBytesOf(plain, p));
        }
    }
}

// What the signed bytes of a page depend on, and what they do not.
TEST(TiffSignatures, SignedBytesFollowPixelsGeometryAndPageNumbers)
{
    const TestPage page;
    const Buffer base = TiffBuilder(true).build({page, page, page});
    const Buffer reference = signedBytesOf(base, 1);

    EXPECT_EQ(signedBytesOf(TiffBuilder(false).build({page, page, page}), 1), reference)
        << "the byte order of the file";
    EXPECT_NE(signedBytesOf(base, 0), reference) << "the page number";

    TestPage pixel = page;
    pixel.pixels[1] ^= 0x01;
    EXPECT_NE(signedBytesOf(TiffBuilder(true).build({page, pixel, page}), 1), reference) << "a pixel";
    EXPECT_EQ(signedBytesOf(TiffBuilder(true).build({pixel, page, page}), 1), reference)
        << "a pixel of another page";
    TestPage wider = page;
    wider.width = 16;
    EXPECT_NE(signedBytesOf(TiffBuilder(true).build({page, wider, page}), 1), reference) << "the geometry";
    EXPECT_NE(signedBytesOf(TiffBuilder(true).build({page, page, page, page}), 1), reference) << "a page added";
    EXPECT_NE(signedBytesOf(TiffBuilder(true).build({page, page}), 1), reference) << "a page removed";
}

// What the reader refuses: no TIFF and BigTIFF as of another format, a
// structure it cannot follow as damaged.
TEST(TiffSignatures, ReaderRefusesWhatItCannotFollow)
{
    const Buffer good = TiffBuilder(true).build({TestPage{}, TestPage{}});
    const auto edited = [&good](std::size_t at, std::vector<unsigned char> bytes) {
        Buffer b = good;
        for (std::size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
        return b;
    };
    const std::size_t firstDirectory = good[4];
    const std::size_t firstLink = firstDirectory + 2 + 12 * 8;
    const std::size_t secondDirectory = good[firstLink];
    const struct {
        const char* name;
        Buffer file;
        int code;
    } cases[] = {
        {"empty", {}, PELTO_E_FORMAT},
        {"text", Buffer{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, PELTO_E_FORMAT},
        {"BigTIFF", edited(2, {43, 0}), PELTO_E_FORMAT},
        {"version 41", edited(2, {41, 0}), PELTO_E_FORMAT},
        {"no page", edited(4, {0, 0, 0, 0}), PELTO_E_DAMAGED},
        {"page past the end", edited(firstLink, {0xF0, 0xFF, 0, 0}), PELTO_E_DAMAGED},
        {"chain in a loop", edited(secondDirectory + 2 + 12 * 8, {static_cast<unsigned char>(firstDirectory), 0, 0, 0}),
         PELTO_E_DAMAGED},
        {"cut short", Buffer(good.begin(), good.end() - 6), PELTO_E_DAMAGED},
        {"entries past the end", edited(firstDirectory, {0xFF, 0x7F}), PELTO_E_DAMAGED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { tiff::readLayout(c.file); }), c.code) << c.name;
    }
    // What a page signs outside the file, or in the header, whose offset of
    // the first directory every signing round rewrites.
    const std::size_t stripOffset = firstDirectory + 2 + 12 * 5 + 8;
    const std::size_t stripCount = firstDirectory + 2 + 12 * 7 + 8;
    const struct {
        const char* name;
        Buffer file;
    } unsignable[] = {
        {"strip past the end", edited(stripOffset, {0xFF, 0xFF, 0, 0})},
        {"strip longer than the file", edited(stripCount, {0xFF, 0xFF, 0, 0})},
        {"strip in the header", edited(stripOffset, {2, 0, 0, 0})},
        {"width of three shorts in the header", edited(firstDirectory + 2 + 2, {3, 0, 3, 0, 0, 0, 1, 0, 0, 0})},
    };
    for (const auto& c : unsignable) {
        EXPECT_EQ(codeOf([&] { signedBytesOf(c.file, 0); }), PELTO_E_DAMAGED) << c.name;
    }
}

// The signature tag's value: DER sequences one after another, nothing else.
TEST(TiffSignatures, SignatureTagHoldsOnlyWholeDerSequences)
{
    const Buffer two = [] {
        Buffer b = fakeSignature(1);
        const Buffer second = fakeSignature(2, 300);
        b.insert(b.end(), second.begin(), second.end());
        return b;
    }();
    EXPECT_EQ(tiff::splitSignatures(two).size(), 2u);
    const struct {
        const char* name;
        Buffer value;
    } bad[] = {
        {"not a sequence", {0x31, 0x00}},
        {"cut short", Buffer(two.begin(), two.end() - 1)},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}},
        {"five length bytes", {0x30, 0x85, 0, 0, 0, 0, 1, 0}},
        {"trailing byte", [&two] { Buffer b = two; b.push_back(0x30); return b; }()},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(codeOf([&] { tiff::splitSignatures(c.value); }), PELTO_E_DAMAGED) << c.name;
    }
}
