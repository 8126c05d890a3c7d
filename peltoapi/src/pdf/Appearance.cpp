/*
 * Turns a field's background image and text lines into a form XObject held in an incremental
 * update. addAppearance first reads and embeds the image, then has appearanceContent write the
 * drawing operators and collect the fonts they name, and last fills in the form's dictionary. Both
 * sides must agree on resource names: /Im1 for the image, and /F1, /F2 and so on for the fonts.
 */
#include "Appearance.h"

#include "ImageFile.h"
#include "Placement.h"
#include "StandardFonts.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace peltoapi::pdf {

namespace {

// Where a line's baseline stands above the bottom of its box, in units of
// the size: room for the descenders of the standard fonts.
constexpr double kDescent = 0.23;

std::string number(double value)
{
    // A tiny negative such as -0.0004 would otherwise come out as -0.
    if (std::fabs(value) < 0.0005) return "0";
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out(text);
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') out.pop_back();
    return out;
}

// A PDF literal string of the WinAnsi bytes.
std::string literal(const std::string& bytes)
{
    std::string out = "(";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c > 126) {
            // Three digits are written even for small values, so that a digit following in the
            // text is not read as part of the escape: byte 0xE9 becomes \351.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += ch;
        }
    }
    return out + ")";
}

std::string rect(double x, double y, double w, double h)
{
    return number(x) + " " + number(y) + " " + number(w) + " " + number(h) + " re";
}

// 200.0002 becomes the integer 200, 12.3456 the real 12.346.
QPDFObjectHandle numberObject(double value)
{
    const double whole = std::round(value);
    if (std::fabs(value - whole) < 0.0005) return QPDFObjectHandle::newInteger(static_cast<long long>(whole));
    return QPDFObjectHandle::newReal(value, 3, true);
}

QPDFObjectHandle imageXObject(IncrementalUpdate& update, const PdfImage& image)
{
    // Streams of the update: a reference to the dictionary is a reference
    // to the stream.
    const auto stream = [&](const std::string& data, int components, int bits, const std::string& filter) {
        QPDFObjectHandle dict = update.addStream(data);
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                                 : components == 3 ? "/DeviceRGB"
                                                                                   : "/DeviceCMYK"));
        dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
        return dict;
    };
    QPDFObjectHandle xobject = stream(image.data, image.components, image.bitsPerComponent, image.filter);
    // Swaps the ends of the four ink ranges, so that a sample of 0 paints as full ink.
    if (image.invertedCmyk) xobject.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    // The mask takes its width and height from the same image, so the alpha data must have one
    // 8-bit sample per pixel.
    if (image.alpha) xobject.replaceKey("/SMask", stream(*image.alpha, 1, 8, "/FlateDecode"));
    return xobject;
}

} // namespace

std::string appearanceContent(const AppearanceRequest& request, std::vector<FontUse>& fonts)
{
    std::string c = "q\n" + rect(0, 0, request.width, request.height) + " W n\n";
    if (!request.background.empty()) {
        // An image occupies the unit square, so this matrix stretches it to the full size whatever
        // its proportions. Drawn first, it lies beneath the text.
        c += "q " + number(request.width) + " 0 0 " + number(request.height) + " 0 0 cm /Im1 Do Q\n";
    }
    for (const AppearanceText& t : request.texts) {
        const double size = t.textSize >= 1 && t.textSize <= 150 ? t.textSize : 8;
        const StandardFont& font = standardFont(t.font, t.fontStyle);
        auto used = std::find_if(fonts.begin(), fonts.end(),
                                 [&](const FontUse& f) { return f.baseFont == font.baseFont; });
        if (used == fonts.end()) {
            fonts.push_back({"/F" + std::to_string(fonts.size() + 1), font.baseFont});
            // The push may have moved the vector's storage, so the old iterator cannot be used.
            used = fonts.end() - 1;
        }
        const bool boxed = t.width > 0 && t.height > 0;
        // Capped at half the shorter side, so that the frame rectangle below never gets a negative
        // size: a border of 15 in a 100 by 20 box becomes 10.
        const double border = boxed && t.border > 0 ? std::min({t.border, t.width / 2, t.height / 2}) : 0;
        const std::string text = toWinAnsi(t.text);
        // Measured on the same WinAnsi bytes that are drawn, not on the UTF-8 input.
        const double textW = textWidth(font, text, size);
        const double room = boxed ? t.width : request.width - t.x;
        double tx = t.x + border;
        if (t.textPosition == 1) {
            // With x 0, room 200 and a text 80 wide, the line starts at 60. The border is left out
            // because it takes the same from both sides.
            tx = t.x + (room - textW) / 2;
        } else if (t.textPosition == 2) {
            tx = t.x + room - border - textW;
        }
        // For y 5, border 2 and size 10 the baseline is at 5 + 2 + 2.3 = 9.3.
        const double ty = t.y + border + kDescent * size;

        // Each line has its own saved state, so its clip and border settings end before the next
        // one.
        c += "q\n";
        if (boxed) c += rect(t.x, t.y, t.width, t.height) + " W n\n";
        if (border > 0) {
            // A stroke is centred on its path, so the path is inset by half the border: for x 10,
            // width 100 and border 4 it runs from 12 to 108, and the ink covers 10 to 110.
            c += "0 G " + number(border) + " w " +
                 rect(t.x + border / 2, t.y + border / 2, t.width - border, t.height - border) + " S\n";
        }
        if (!text.empty()) {
            c += "BT 0 g " + used->resource + " " + number(size) + " Tf " + number(tx) + " " + number(ty) + " Td " +
                 literal(text) + " Tj ET\n";
        }
        c += "Q\n";
    }
    return c + "Q\n";
}

QPDFObjectHandle addAppearance(IncrementalUpdate& update, const AppearanceRequest& request)
{
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (!request.background.empty()) {
        // Read before anything is added, so an unreadable image throws with the update still
        // untouched by this call.
        const PdfImage image = readImage(request.background);
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", imageXObject(update, image));
        resources.replaceKey("/XObject", xobjects);
    }
    std::vector<FontUse> fonts;
    // Must run before the font dictionary is built, because it fills `fonts`.
    const std::string content = appearanceContent(request, fonts);
    if (!fonts.empty()) {
        QPDFObjectHandle fontDict = QPDFObjectHandle::newDictionary();
        for (const FontUse& f : fonts) {
            QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
            font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
            font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
            font.replaceKey("/BaseFont", QPDFObjectHandle::newName(f.baseFont));
            font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
            fontDict.replaceKey(f.resource, font);
        }
        resources.replaceKey("/Font", fontDict);
    }
    QPDFObjectHandle dict = update.addStream(content);
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
    for (double v : {0.0, 0.0, request.width, request.height}) bbox.appendItem(numberObject(v));
    dict.replaceKey("/BBox", bbox);
    const auto m = uprightMatrix(request.rotation);
    QPDFObjectHandle matrix = QPDFObjectHandle::newArray();
    // The cast drops fractions, so this relies on uprightMatrix giving whole numbers, as quarter
    // turns do.
    for (double v : m) matrix.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(v)));
    dict.replaceKey("/Matrix", matrix);
    dict.replaceKey("/Resources", resources);
    return dict;
}

} // namespace peltoapi::pdf
