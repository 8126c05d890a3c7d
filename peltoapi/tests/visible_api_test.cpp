// Visible PDF signatures and form fields through the entry points as the
// layer calls them: where the appearance's text and border land (read
// from pdftoppm's rendering), which placements and backgrounds are refused
// before anything is written, and fields added in place to a signed
// document (judged by qpdf and pdfsig).

#include "peltoapi.h"

#include "PdfMaker.h"

#include "StoreTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include <zlib.h>

namespace {

using namespace peltoapi::test;

// A PDF of blank pages with the given /MediaBox sizes (and /Rotate), with a
// correct cross-reference table.
std::string blankPdf(const std::vector<std::string>& pageEntries)
{
    // The object at index i gets number i + 1: the catalogue is 1, the page tree 2 and the pages
    // start at 3. Two pages give the /Kids entries 3 0 R and 4 0 R, so inserting an object before
    // the pages breaks these references.
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < pageEntries.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageEntries.size()) + " >>");
    for (const std::string& entries : pageEntries) objects.push_back("<< /Type /Page /Parent 2 0 R " + entries + " >>");
    std::vector<NumberedObject> numbered;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        numbered.push_back({static_cast<long long>(i + 1), objects[i]});
    }
    return assemblePdf(numbered, 1);
}

// A PNG of `width` x `height` RGBA pixels all of one colour.
std::string solidPng(int width, int height, unsigned char grey, unsigned char alpha)
{
    const auto be = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // A chunk is length, type, data and CRC. The length counts the data alone, while the CRC
    // covers the type as well, which is why body is built first.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return be(static_cast<std::uint32_t>(data.size())) + body + be(crc);
    };
    std::string rows;
    for (int y = 0; y < height; ++y) {
        // Each row starts with a filter byte, 0 for unfiltered. An 8 x 4 image thus has rows of 1
        // + 8 * 4 = 33 bytes, 132 in total.
        rows += '\0';
        for (int x = 0; x < width; ++x) rows += std::string{char(grey), char(grey), char(grey), char(alpha)};
    }
    // compressBound gives an upper limit; compress then overwrites size with the real length, and
    // the string is cut to it so that no padding ends up in IDAT.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(size);
    const std::string header = be(static_cast<std::uint32_t>(width)) + be(static_cast<std::uint32_t>(height)) +
                               std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// The default box counts as empty and has two uses: as a result it means no ink, as the within
// argument of inkBox it means no restriction. With exclusive edges, right - left is the width.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1; // pixels, right and bottom exclusive
    bool empty() const { return left < 0; }
};

// The box of the non-white pixels of page `page` rendered at 72 dpi (one
// pixel per point, rows from the top of the displayed page), within the
// pixel rectangle `within` when it is given.
Box inkBox(const fs::path& pdf, int page, const Box& within = {})
{
    // The image is written beside the PDF under a fixed name, so a later call for the same
    // directory replaces it. Pages count from 1 here, as in pdftoppm, whereas sign() takes 0 for
    // the first page.
    const fs::path out = pdf.parent_path() / "render";
    const CommandResult r = run("pdftoppm -r 72 -gray -singlefile -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " " + quote(pdf.string()) + " " + quote(out.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    std::istringstream in(readFile(out.string() + ".pgm"));
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // One whitespace byte separates the PGM header from the pixels and >> leaves it unread;
    // without this get() the image would shift by one pixel.
    in.get();
    // Filled with white first, so pixels a short read doesn't deliver count as blank instead of
    // ink.
    std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\xFF');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    Box box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!within.empty() && (x < within.left || x >= within.right || y < within.top || y >= within.bottom)) {
                continue;
            }
            // The cast matters where char is signed: white, 0xFF, would be -1 and pass for ink.
            // Values from 250 up count as white.
            if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]) >= 250) continue;
            // The first ink pixel seeds a 1 x 1 box. Without it, min() would keep left at -1 and
            // the box would stay empty.
            if (box.empty()) box = {x, y, x + 1, y + 1};
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

// x and y are offsets within the signature field, not on the page; the placement test below counts
// y upwards from the field's lower edge.
PeltoFormFieldRecord record(const char* text, int x, int y, int width, int height, int position = PELTO_TEXTPOS_LEFT,
                            int border = 0, int size = 20)
{
    PeltoFormFieldRecord r{};
    r.kind = PELTO_FIELD_ELEMENT;
    std::snprintf(r.content, sizeof r.content, "%s", text);
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    r.textPosition = position;
    r.textSize = size;
    r.border = border;
    return r;
}

// Gives each test an open session for kQualified and a one-page blank.pdf of 300 x 200 points, the
// size the expected pixel positions are computed from.
class VisibleSigning : public StoreTest {
protected:
    void SetUp() override
    {
        session = OpenSignSessionWithPINEx(kQualified, PELTO_HASH_SHA256);
        ASSERT_NE(session, nullptr);
        writeFile(scratch / "blank.pdf", blankPdf({"/MediaBox [0 0 300 200]"}));
    }
    void TearDown() override { EXPECT_EQ(CloseSignSession(session), PELTO_OK); }

    int sign(const fs::path& in, const fs::path& out, int page, int anchor, int x, int y, int width, int height,
             const std::vector<PeltoFormFieldRecord>& records, const char* background = "")
    {
        // The background flag is derived from the path: 0 for an empty string, otherwise 1, so
        // background must not be null. An empty record list goes in as a null pointer with count
        // 0. The hash is the one the session was opened with.
        return SignPDFDocumentVisible2008(in.c_str(), out.c_str(), page, anchor, x, y, width, height, kQualified,
                                          nullptr, "Freigabe", "Köln", "Erika Mustermann", nullptr, session, 0,
                                          *background != '\0' ? 1 : 0, background,
                                          records.empty() ? nullptr : records.data(),
                                          static_cast<int>(records.size()), PELTO_HASH_SHA256);
    }

    PELTO_SESSION session = nullptr;
};

// The field lies at (20, 30) from the lower left corner of a 300 x 200
// page, 200 x 100 points: rows 70 to 170 from the top, columns 20 to 220.
TEST_F(VisibleSigning, TextAndBorderLandWhereTheRecordSays)
{
    struct Case {
        const char* name;
        PeltoFormFieldRecord element;
        // Expectations in pixels of the page (columns from the left, rows
        // from the top).
        std::function<void(const Box&)> check;
    };
    const Case cases[] = {
        {"border", record("", 10, 10, 180, 80, PELTO_TEXTPOS_LEFT, 3),
         [](const Box& b) {
             // The field's left edge is column 20 and its lower edge row 170. An element at (10,
             // 10) of 180 x 80 spans columns 20 + 10 = 30 to 210 and rows 170 - 10 - 80 = 80 to
             // 160. The text is empty, so the ink is the border alone.
             EXPECT_NEAR(b.left, 30, 1);
             EXPECT_NEAR(b.right, 210, 1);
             EXPECT_NEAR(b.top, 80, 1);
             EXPECT_NEAR(b.bottom, 160, 1);
         }},
        {"centred", record("MMM", 0, 40, 200, 30, PELTO_TEXTPOS_CENTER),
         [](const Box& b) {
             // The element is as wide as the field, so its middle is column 20 + 100 = 120. It
             // starts 40 above the lower edge and is 30 high: rows 170 - 70 = 100 to 130.
             EXPECT_NEAR((b.left + b.right) / 2.0, 120, 2);
             EXPECT_GE(b.top, 100);
             EXPECT_LE(b.bottom, 130);
         }},
        {"right", record("MMM", 0, 40, 200, 30, PELTO_TEXTPOS_RIGHT),
         [](const Box& b) {
             EXPECT_NEAR(b.right, 220, 3);
             EXPECT_GT(b.left, 120);
         }},
        {"left", record("MMM", 10, 40, 190, 30, PELTO_TEXTPOS_LEFT),
         [](const Box& b) {
             EXPECT_NEAR(b.left, 30, 3);
             EXPECT_LT(b.right, 120);
         }},
        // Clipped to its element: the long text ends at the element's right.
        {"clipped", record("MMMMMMMMMMMMMMMMMMMM", 0, 40, 100, 30),
         [](const Box& b) {
             // The element ends at column 20 + 100 = 120. The lower limit of 115 makes sure the
             // text really runs up to that edge, so text cut off well before it would fail too.
             EXPECT_LE(b.right, 120);
             EXPECT_GE(b.right, 115);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = scratch / (std::string(c.name) + ".pdf");
        ASSERT_EQ(sign(scratch / "blank.pdf", out, 0, PELTO_ANCHOR_BOTTOM_LEFT, 20, 30, 200, 100, {c.element}),
                  PELTO_OK);
        const Box ink = inkBox(out, 1);
        // Stops here, because the -1 edges of an empty box would satisfy upper limits such as
        // b.right < 120.
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, 20);
        EXPECT_LE(ink.right, 220);
        EXPECT_GE(ink.top, 70);
        EXPECT_LE(ink.bottom, 170);
        c.check(ink);
    }
}

TEST_F(VisibleSigning, BackgroundsFillTheFieldWithTheirTransparency)
{
    // Both images are black and differ just in alpha, so any ink from clear.png means its
    // transparency was ignored.
    writeFile(scratch / "solid.png", solidPng(8, 4, 0, 255));
    writeFile(scratch / "clear.png", solidPng(8, 4, 0, 0));
    const CommandResult jpeg = run("cd " + quote(scratch.path().string()) +
                                   " && pdftoppm -jpeg -r 10 -singlefile blank.pdf solid && test -s solid.jpg");
    ASSERT_EQ(jpeg.status, 0) << jpeg.output;

    ASSERT_EQ(sign(scratch / "blank.pdf", scratch / "png.pdf", 0, PELTO_ANCHOR_TOP_RIGHT, 10, 20, 100, 50, {},
                   (scratch / "solid.png").c_str()),
              PELTO_OK);
    const Box ink = inkBox(scratch / "png.pdf", 1);
    // From the top right corner the offsets run inwards: right edge 300 - 10 = 290, left edge 290
    // - 100 = 190, rows 20 to 20 + 50 = 70.
    EXPECT_NEAR(ink.left, 190, 1);
    EXPECT_NEAR(ink.right, 290, 1);
    EXPECT_NEAR(ink.top, 20, 1);
    EXPECT_NEAR(ink.bottom, 70, 1);

    ASSERT_EQ(sign(scratch / "blank.pdf", scratch / "clear.pdf", 0, PELTO_ANCHOR_TOP_RIGHT, 10, 20, 100, 50, {},
                   (scratch / "clear.png").c_str()),
              PELTO_OK);
    EXPECT_TRUE(inkBox(scratch / "clear.pdf", 1).empty()) << "a transparent image shows";
    EXPECT_NE(readFile(scratch / "clear.pdf").find("/SMask"), std::string::npos);

    // A JPEG is passed through as it stands; a white one leaves the page white.
    ASSERT_EQ(sign(scratch / "blank.pdf", scratch / "jpeg.pdf", 0, PELTO_ANCHOR_BOTTOM_LEFT, 0, 0, 300, 200, {},
                   (scratch / "solid.jpg").c_str()),
              PELTO_OK);
    const std::string signedJpeg = readFile(scratch / "jpeg.pdf");
    EXPECT_NE(signedJpeg.find("/DCTDecode"), std::string::npos);
    EXPECT_NE(signedJpeg.find(readFile(scratch / "solid.jpg")), std::string::npos);
    const CommandResult check = run("qpdf --check " + quote((scratch / "jpeg.pdf").string()));
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(VisibleSigning, RefusedBeforeAnythingIsWritten)
{
    writeFile(scratch / "letter.png", "Sehr geehrte Damen und Herren");
    // 40 bytes keep the 8 byte signature and the 25 byte IHDR chunk, plus 7 bytes of the IDAT
    // chunk: a valid header without pixel data.
    writeFile(scratch / "cut.png", solidPng(8, 4, 0, 255).substr(0, 40));
    const std::string missing = (scratch / "missing.png").string();
    const std::string letter = (scratch / "letter.png").string();
    const std::string cut = (scratch / "cut.png").string();
    struct Case {
        const char* name;
        int page, anchor, x, y, width, height;
        std::string background;
        int expected;
    };
    // The page is 300 x 200 and the only one, index 0. 260 + 50 = 310 passes the right edge, 160 +
    // 50 = 210 the height, and 90 per cent of 300 is 270, which leaves no room for 50 more. Page
    // -2 is refused although -1 means the last page.
    const Case cases[] = {
        {"page beyond the count", 1, 1, 10, 10, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"page before the first", -2, 1, 10, 10, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"beyond the right edge", 0, 1, 260, 10, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"beyond the top, from the top", 0, 2, 10, 160, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"negative offset", 0, 3, -5, 10, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"per cent beyond the page", 0, 0, 90, 10, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"zero width", 0, 1, 10, 10, 0, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"negative height", 0, 1, 10, 10, 50, -5, "", PELTO_E_FIELD_PLACEMENT},
        {"unknown anchor", 0, 5, 10, 10, 50, 50, "", PELTO_E_FIELD_PLACEMENT},
        {"missing background", 0, 1, 10, 10, 50, 50, missing, PELTO_E_IMAGE},
        {"background of no image format", 0, 1, 10, 10, 50, 50, letter, PELTO_E_IMAGE},
        {"truncated PNG", 0, 1, 10, 10, 50, 50, cut, PELTO_E_IMAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = scratch / "out.pdf";
        EXPECT_EQ(sign(scratch / "blank.pdf", out, c.page, c.anchor, c.x, c.y, c.width, c.height,
                       {record("x", 0, 0, 10, 10)}, c.background.c_str()),
                  c.expected);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(strayFiles(scratch.path(), {"blank.pdf", "letter.png", "cut.png", "peltoapi.conf"}),
                  std::vector<std::string>{});
    }
    // The whole page, exactly, fits; so does the last page by -1.
    EXPECT_EQ(sign(scratch / "blank.pdf", scratch / "whole.pdf", -1, 4, 0, 0, 300, 200, {}), PELTO_OK);
}

TEST_F(VisibleSigning, FormFieldsAddedToASignedDocumentLeaveItsSignatureValid)
{
    const fs::path doc = scratch / "doc.pdf";
    writeFile(scratch / "logo.png", solidPng(4, 4, 40, 255));
    ASSERT_EQ(SignPDFDocument2008((scratch / "blank.pdf").c_str(), doc.c_str(), kQualified, "Freigabe", "Köln",
                                  "Erika Mustermann", nullptr, session, PELTO_HASH_SHA256),
              PELTO_OK);
    const std::string before = readFile(doc);

    std::vector<PeltoFormFieldRecord> records;
    PeltoFormFieldRecord logo{};
    logo.kind = PELTO_FIELD_BACKGROUND;
    std::snprintf(logo.name, sizeof logo.name, "formbgimage");
    std::snprintf(logo.content, sizeof logo.content, "%s", (scratch / "logo.png").c_str());
    logo.width = 150;
    logo.height = 60;
    records.push_back(logo);
    PeltoFormFieldRecord name = record("Jürgen Müller", 5, 30, 140, 20, PELTO_TEXTPOS_LEFT, 0, 10);
    std::snprintf(name.name, sizeof name.name, "formname");
    records.push_back(name);

    // A field outside the page leaves the document as it was.
    std::vector<PeltoFormFieldRecord> outside = records;
    // The box starts at column 100, so this field would span 100 + 200 = 300 to 440 on a page 300
    // wide. The first record is still valid, which shows that one bad record stops the whole call.
    outside[1].x = 200;
    EXPECT_EQ(AddFormFields(doc.c_str(), outside.data(), 2, PELTO_ANCHOR_BOTTOM_LEFT, 100, 100, 150, 60),
              PELTO_E_FIELD_PLACEMENT);
    EXPECT_EQ(readFile(doc), before);

    ASSERT_EQ(AddFormFields(doc.c_str(), records.data(), 2, PELTO_ANCHOR_BOTTOM_LEFT, 100, 100, 150, 60), PELTO_OK);
    const std::string after = readFile(doc);
    ASSERT_GT(after.size(), before.size());
    // A signature covers fixed byte ranges of the file, so additions have to be appended after the
    // old bytes; rewriting one of them could invalidate it.
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the signed revision changed";

    const CommandResult check = run("qpdf --check " + quote(doc.string()));
    EXPECT_EQ(check.status, 0) << check.output;
    const CommandResult sig = run("pdfsig " + quote(doc.string()));
    EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
    // Our own check holds the fields against the revision rule too.
    fs::create_directories(scratch / "trust");
    fs::copy_file(pki.dir / "root" / "ca.crt", scratch / "trust" / "root.pem");
    ScopedEnv trust{"PELTOAPI_TRUST", (scratch / "trust").string()};
    char desc[4096] = {};
    EXPECT_EQ(CheckSignatureExt(doc.c_str(), 0, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, 0), PELTO_OK)
        << desc;
    const CommandResult json = run("qpdf --json --json-key=acroform " + quote(doc.string()));
    ASSERT_EQ(json.status, 0) << json.output;
    // Both fields, read-only (bit 1 of /Ff); the button a push button.
    EXPECT_NE(json.output.find("\"fullname\": \"formbgimage\""), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"fullname\": \"formname\""), std::string::npos) << json.output;
    // 65537 is 65536 + 1: the push button bit (17) and the read-only bit (1). The text field has 1
    // alone, and the comma in the next search keeps longer numbers starting with 1 from matching.
    EXPECT_NE(json.output.find("\"fieldflags\": 65537"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"fieldflags\": 1,"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"fieldtype\": \"/Btn\""), std::string::npos) << json.output;
    const CommandResult text = run("pdftotext " + quote(doc.string()) + " -");
    EXPECT_NE(text.output.find("Jürgen Müller"), std::string::npos) << text.output;

    // The box lies at (100, 100): the button's image fills it.
    const Box ink = inkBox(doc, 1);
    // Columns 100 to 100 + 150 = 250; the lower edge is row 200 - 100 = 100, the upper one 100 -
    // 60 = 40. The name lies inside the button, so it doesn't widen the box.
    EXPECT_NEAR(ink.left, 100, 1);
    EXPECT_NEAR(ink.right, 250, 1);
    EXPECT_NEAR(ink.top, 40, 1);
    EXPECT_NEAR(ink.bottom, 100, 1);
}

} // namespace
