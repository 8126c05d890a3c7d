#pragma once
// The appearance of a visible field: a form XObject the size of the field,
// drawn upright as the page is displayed, with an optional background image
// filling it and lines of text in the standard fonts. Fonts and images live
// in the appearance's own /Resources; the form's /DR is never touched, so a
// later appearance only adds objects to the document.

#include "IncrementalUpdate.h"

#include <filesystem>
#include <string>
#include <vector>

namespace peltoapi::pdf {

// One line of text. Position and size are points from the appearance's
// lower left corner (as displayed).
struct AppearanceText {
    std::string text; // UTF-8; written in WinAnsiEncoding
    double x = 0;
    double y = 0;
    // The element's box: with both above 0 the text is clipped to it, aligned
    // within it and framed by the border; otherwise the text is aligned in
    // the appearance's width right of x and has no border.
    double width = 0;
    double height = 0;
    int textPosition = 0; // 0 left, 1 centre, 2 right
    double textSize = 8;  // points; outside 1 to 150 it is 8
    int font = 0;         // see standardFont()
    int fontStyle = 0;
    double border = 0; // points, drawn inside the element's box; 0 none
};

struct AppearanceRequest {
    double width = 0;
    double height = 0;
    int rotation = 0; // the page's /Rotate: the appearance is turned to stand upright
    // A JPEG or PNG file stretched over the whole appearance; empty: none.
    std::filesystem::path background;
    std::vector<AppearanceText> texts;
};

// The content stream of the appearance; `fonts` receives the resource
// name and /BaseFont of each font used, in order of first use, and the
// background (if any) is drawn as /Im1.
struct FontUse {
    std::string resource; // "/F1"
    std::string baseFont; // "/Helvetica"
};
std::string appearanceContent(const AppearanceRequest& request, std::vector<FontUse>& fonts);

// Adds the appearance (and its image) to `update` and returns the form
// XObject for a widget's /AP /N. Throws PdfError (Image) when the background
// cannot be read.
QPDFObjectHandle addAppearance(IncrementalUpdate& update, const AppearanceRequest& request);

} // namespace peltoapi::pdf
