/*
 * Converts a field position given on the page as displayed into the rectangle in user space that
 * the PDF stores. frameOf reduces a page to its visible box and turn; place resolves an anchor
 * against that frame and checks the result; userRect turns the rectangle back into the page's own
 * coordinates. uprightMatrix supplies the matching turn for the appearance, so both must be given
 * the same rotation.
 */
#include "Placement.h"

#include "PdfError.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>

namespace peltoapi::pdf {

namespace {

// Slack for the rounding of per cent positions.
constexpr double kEpsilon = 1e-6;

// Corners may come in either order: [612 792 0 0] becomes {0, 0, 612, 792}. On false, `out` may
// already hold a box without area, so callers must go by the result.
bool boxOf(QPDFObjectHandle box, std::array<double, 4>& out)
{
    if (!box.isArray() || box.getArrayNItems() != 4) return false;
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = box.getArrayItem(i);
        if (!item.isNumber()) return false;
        v[static_cast<std::size_t>(i)] = item.getNumericValue();
        if (!std::isfinite(v[static_cast<std::size_t>(i)])) return false;
    }
    out = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    return out[2] > out[0] && out[3] > out[1];
}

} // namespace

// A quarter turn swaps the sides: a 612 by 792 box turned by 90 is displayed 792 wide.
double PageFrame::displayedWidth() const
{
    return rotation % 180 == 0 ? box[2] - box[0] : box[3] - box[1];
}

double PageFrame::displayedHeight() const
{
    return rotation % 180 == 0 ? box[3] - box[1] : box[2] - box[0];
}

PageFrame frameOf(QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    PageFrame frame;
    std::array<double, 4> media{};
    // The false argument asks qpdf not to copy an inherited value into the page, so looking does
    // not change the document.
    if (!boxOf(helper.getAttribute("/MediaBox", false), media)) {
        throw PdfError(PdfErrorKind::Placement, "the page has no usable media box");
    }
    std::array<double, 4> crop{};
    if (boxOf(helper.getAttribute("/CropBox", false), crop)) {
        // Readers show the part of the crop box that lies on the media box.
        crop = {std::max(crop[0], media[0]), std::max(crop[1], media[1]), std::min(crop[2], media[2]),
                std::min(crop[3], media[3])};
        // A crop box that misses the media box leaves an empty or inverted intersection; the media
        // box is then used whole.
        frame.box = crop[2] > crop[0] && crop[3] > crop[1] ? crop : media;
    } else {
        frame.box = media;
    }
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    if (rotate.isInteger()) {
        // The remainder keeps its sign in C++, hence the added 360: -90 becomes 270, and 450
        // becomes 90.
        const long long r = rotate.getIntValue() % 360;
        // Readers ignore a /Rotate that is no multiple of 90.
        if (r % 90 == 0) frame.rotation = static_cast<int>((r + 360) % 360);
    }
    return frame;
}

void checkOnPage(const PageFrame& frame, const DisplayedRect& r)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(r.width > 0) || !(r.height > 0)) {
        throw PdfError(PdfErrorKind::Placement, "the field has no size");
    }
    if (r.x < -kEpsilon || r.y < -kEpsilon || r.x + r.width > frame.displayedWidth() + kEpsilon ||
        r.y + r.height > frame.displayedHeight() + kEpsilon) {
        throw PdfError(PdfErrorKind::Placement, "the field does not lie on the page");
    }
}

// Anchors 0 and 1 count from the lower left, 2 from the upper left, 3 from the lower right and 4
// from the upper right. With anchor 4 on a 612 by 792 page, x = y = 36 and a 200 by 50 field give
// the lower left corner (376, 706).
DisplayedRect place(const PageFrame& frame, int anchor, double x, double y, double width, double height)
{
    const double w = frame.displayedWidth();
    const double h = frame.displayedHeight();
    DisplayedRect r{0, 0, width, height};
    switch (anchor) {
    case 0:
        r.x = x * w / 100.0;
        r.y = y * h / 100.0;
        break;
    case 1:
        r.x = x;
        r.y = y;
        break;
    case 2:
        r.x = x;
        r.y = h - y - height;
        break;
    case 3:
        r.x = w - x - width;
        r.y = y;
        break;
    case 4:
        r.x = w - x - width;
        r.y = h - y - height;
        break;
    default: throw PdfError(PdfErrorKind::Placement, "no anchor " + std::to_string(anchor));
    }
    // x and y count inward: a negative one would put the field's corner
    // beyond the page's.
    if (x < 0 || y < 0) throw PdfError(PdfErrorKind::Placement, "the field does not lie on the page");
    checkOnPage(frame, r);
    return r;
}

// Undoes the page's clockwise turn. On a 612 by 792 box turned by 90, the displayed rectangle at
// (100, 50), 200 by 40, has its corners at (562, 100) and (522, 300), so the result is {522, 100,
// 562, 300}.
std::array<double, 4> userRect(const PageFrame& frame, const DisplayedRect& r)
{
    const double bw = frame.box[2] - frame.box[0];
    const double bh = frame.box[3] - frame.box[1];
    // A displayed point as a point of user space relative to the box.
    const auto toUser = [&](double dx, double dy) -> std::array<double, 2> {
        switch (frame.rotation) {
        case 90: return {bw - dy, dx};
        case 180: return {bw - dx, bh - dy};
        case 270: return {dy, bh - dx};
        default: return {dx, dy};
        }
    };
    // Two opposite corners are enough for quarter turns, but the turn can exchange which is lower
    // or further left, hence min and max below. The box's origin is added last because it need not
    // be (0, 0).
    const auto a = toUser(r.x, r.y);
    const auto b = toUser(r.x + r.width, r.y + r.height);
    return {frame.box[0] + std::min(a[0], b[0]), frame.box[1] + std::min(a[1], b[1]),
            frame.box[0] + std::max(a[0], b[0]), frame.box[1] + std::max(a[1], b[1])};
}

// The same turns as in userRect without the shifts: at 90, (x, y) goes to (-y, x). No translation
// is needed, because a PDF viewer fits the transformed bounding box of an appearance into the
// annotation's rectangle.
std::array<double, 6> uprightMatrix(int rotation)
{
    switch (rotation) {
    case 90: return {0, 1, -1, 0, 0, 0};
    case 180: return {-1, 0, 0, -1, 0, 0};
    case 270: return {0, -1, 1, 0, 0, 0};
    default: return {1, 0, 0, 1, 0, 0};
    }
}

} // namespace peltoapi::pdf
