#pragma once
// Where a visible field lies on its page. Positions are given as the page
// is displayed (its crop box, else its media box, turned by /Rotate): an
// anchor names the corner of the displayed page from which x and y count
// inward, and the field's corner at that anchor lies there. Under the
// relative anchor (0) x and y are per cent of the displayed width and
// height from the lower left corner; under the others they are points.
// Width and height are points under every anchor.

#include <array>

class QPDFObjectHandle;

namespace peltoapi::pdf {

// A page's displayed frame: the box in default user space and the turn.
struct PageFrame {
    std::array<double, 4> box{0, 0, 0, 0}; // llx, lly, urx, ury
    int rotation = 0;                       // 0, 90, 180 or 270, clockwise
    double displayedWidth() const;
    double displayedHeight() const;
};

// A rectangle as displayed: from the displayed page's lower left corner.
struct DisplayedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The frame of `page` (inherited /CropBox, /MediaBox and /Rotate
// honoured). Throws PdfError (Placement) when the page has no usable box.
PageFrame frameOf(QPDFObjectHandle page);

// The displayed rectangle of a field at `anchor`, x, y, width, height.
// Throws PdfError (Placement) for an unknown anchor, a width or height not
// above 0, or a rectangle that does not lie wholly on the displayed page.
DisplayedRect place(const PageFrame& frame, int anchor, double x, double y, double width, double height);

// Throws PdfError (Placement) unless `rect` has a size and lies wholly on
// the displayed page.
void checkOnPage(const PageFrame& frame, const DisplayedRect& rect);

// The rectangle in default user space (llx, lly, urx, ury) that the
// displayed rectangle covers.
std::array<double, 4> userRect(const PageFrame& frame, const DisplayedRect& rect);

// The /Matrix that shows an appearance drawn upright (as displayed) upright
// on a page turned by `rotation`.
std::array<double, 6> uprightMatrix(int rotation);

} // namespace peltoapi::pdf
