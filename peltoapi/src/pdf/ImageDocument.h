#pragma once
// A new PDF document that shows images, one page per image, each page the
// image's size at its own resolution.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::pdf {

// One page's image as the document declares it; its data is asked for
// while the document is written.
struct ImagePage {
    int width = 0; // pixels
    int height = 0;
    int components = 0;       // 1 gray, 3 RGB, 4 CMYK
    int bitsPerComponent = 8; // 1, 2, 4, 8 or 16; below 8 only for gray
    std::string filter;       // "/DCTDecode", "/FlateDecode" or "/CCITTFaxDecode"
    std::string decodeParms;  // the filter's parameters, PDF text; empty for none
    double xDpi = 72;         // pixels per inch
    double yDpi = 72;
    // An Adobe JPEG in CMYK stores its samples inverted.
    bool invertedCmyk = false;
    // A soft mask of deflated 8-bit gray samples comes with the image.
    bool softMask = false;
    // An earlier page whose image (with its mask) this page shows as it is,
    // at the same size: its data is not asked for again. kOwnImage: the
    // page has its own.
    static constexpr std::size_t kOwnImage = SIZE_MAX;
    std::size_t sameImageAs = kOwnImage;
};

// The data of page `page`'s image, encoded as its filter says, or with
// `mask` that of its soft mask. Asked for once for each while the page's
// objects are written, the image first; never for a page that shows an
// earlier page's image.
using ImageData = std::function<std::string(std::size_t page, bool mask)>;

// Where the document's bytes go, in order, as they are made.
using DocumentSink = std::function<void(std::span<const unsigned char>)>;

// Writes the whole document to `sink`. Only one page's data is held at a
// time. Throws PdfError (Image) when there is no page or a page's size or
// resolution is out of range, before anything reaches the sink; what
// `data` or `sink` throw passes through.
void writeImageDocument(const std::vector<ImagePage>& pages, const ImageData& data, const DocumentSink& sink);

} // namespace peltoapi::pdf
