/*
 * Builds a new PDF with one page per image, each page as large as its image at the given
 * resolution, and streams it to a sink. The document's structure is put together first, with image
 * streams that only remember which page's data they need. The data is requested from the caller
 * when the writer reaches each stream. All page checks are therefore over before the first byte
 * reaches the sink, but an error raised while image data is made can come after part of the
 * output.
 */
#include "pdf/ImageDocument.h"

#include "pdf/PdfError.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace peltoapi::pdf {

namespace {

// The page's side in points. PDF readers accept sides of at most 14400
// points (200 inches); a page beyond that is refused rather than shown
// scaled by some readers and not at all by others.
double side(int pixels, double dpi)
{
    // The resolution is the divisor below, so zero, negative and non-finite values have to be
    // stopped here.
    if (pixels <= 0 || !std::isfinite(dpi) || dpi <= 0) {
        throw PdfError(PdfErrorKind::Image, "an image of no size or no resolution");
    }
    // A point is 1/72 inch: 2480 pixels at 300 dpi give 595.2 points.
    const double points = pixels * 72.0 / dpi;
    if (points < 1.0 || points > 14400.0) {
        throw PdfError(PdfErrorKind::Image, "the image's page would be " + std::to_string(points) + " points wide or high");
    }
    return points;
}

// Uses fixed notation because PDF numbers have no exponent form. 595.2 is first printed as
// "595.2000" and cut to "595.2".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s(text);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Trimming zeros stops at the point, so "100.0000" becomes "100." and then "100", keeping the
    // zeros of the whole part.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The data of one image or mask stream, made when the writer reaches it.
class PageData : public QPDFObjectHandle::StreamDataProvider {
public:
    // Only a reference to the callback is kept, so it has to outlive the writing of the document.
    PageData(const ImageData& data, std::size_t page, bool mask) : data_(data), page_(page), mask_(mask) {}

    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        // The bytes must already be encoded as the stream's /Filter says; nothing is compressed
        // here.
        const std::string bytes = data_(page_, mask_);
        pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        // Tells the pipeline that the stream's data is complete; it has to follow the last write.
        pipeline->finish();
    }

private:
    const ImageData& data_;
    std::size_t page_;
    bool mask_;
};

// Last stage of the writer's output, with no next pipeline: each block goes straight to the sink,
// which must use the bytes during the call. There is nothing buffered that finish would have to
// flush.
class SinkPipeline : public Pipeline {
public:
    explicit SinkPipeline(const DocumentSink& sink) : Pipeline("image document", nullptr), sink_(sink) {}
    void write(unsigned char const* data, size_t length) override { sink_({data, length}); }
    void finish() override {}

private:
    const DocumentSink& sink_;
};

QPDFObjectHandle imageStream(QPDF& qpdf, const ImageData& data, std::size_t page, bool mask, const ImagePage& image)
{
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&qpdf);
    QPDFObjectHandle dict = s.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    // A mask is always 8-bit gray and deflated, whatever the format of its image. For images, any
    // component count other than 1 or 3 is taken as CMYK.
    const int components = mask ? 1 : image.components;
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(mask ? 8 : image.bitsPerComponent));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                             : components == 3 ? "/DeviceRGB"
                                                                               : "/DeviceCMYK"));
    const std::string filter = mask ? "/FlateDecode" : image.filter;
    const std::string parms = mask ? "" : image.decodeParms;
    s.replaceStreamData(std::make_shared<PageData>(data, page, mask), QPDFObjectHandle::newName(filter),
                        parms.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(parms));
    return s;
}

} // namespace

void writeImageDocument(const std::vector<ImagePage>& pages, const ImageData& data, const DocumentSink& sink)
{
    if (pages.empty()) throw PdfError(PdfErrorKind::Image, "no image to convert");
    QPDF qpdf;
    qpdf.emptyPDF();
    // Indexed by page. Entries of pages that reuse another page's image stay unset.
    std::vector<QPDFObjectHandle> images(pages.size());
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const ImagePage& image = pages[n];
        // Computed for reused images too, since two pages may show the same image at different
        // resolutions and so differ in size.
        const double width = side(image.width, image.xDpi);
        const double height = side(image.height, image.yDpi);
        QPDFObjectHandle xobject;
        if (image.sameImageAs != ImagePage::kOwnImage) {
            const std::size_t first = image.sameImageAs;
            // The page named must come earlier and own its image, as only such pages have an entry
            // in images. If page index 1 reuses 0, page index 2 has to name 0 as well, not 1.
            if (first >= n || pages[first].sameImageAs != ImagePage::kOwnImage || pages[first].width != image.width ||
                pages[first].height != image.height || pages[first].softMask != image.softMask) {
                throw PdfError(PdfErrorKind::Image, "this is a bug: page " + std::to_string(n + 1) +
                                                        " names no earlier image of its kind");
            }
            // Both pages refer to the same stream object, so the image data is stored once.
            xobject = images[first];
        } else {
            xobject = imageStream(qpdf, data, n, false, image);
            if (image.invertedCmyk) {
                // Maps each of the four components from 0..1 to 1..0, so the viewer undoes the
                // inversion and the samples stay untouched.
                xobject.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
            }
            if (image.softMask) xobject.getDict().replaceKey("/SMask", imageStream(qpdf, data, n, true, image));
            images[n] = xobject;
        }
        // PDF draws an image into a unit square, which the matrix scales to the page: "q 595.2 0 0
        // 841.92 0 0 cm /Im0 Do Q". The page box below uses the same formatted numbers, so the
        // image covers it exactly.
        const std::string content = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", xobject);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + number(width) + " " + number(height) + "]"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&qpdf, content));
        // The false argument appends the page at the end, which keeps the order of the input.
        qpdf.addPage(qpdf.makeIndirectObject(page), false);
    }
    SinkPipeline output(sink);
    QPDFWriter writer(qpdf);
    writer.setOutputPipeline(&output);
    // The image data stays as it was made: a JPEG passed through is not
    // decoded, nor are the deflated samples deflated again.
    writer.setDecodeLevel(qpdf_dl_none);
    // Affects streams without a filter, here the short page contents.
    writer.setCompressStreams(true);
    // Samples of 16 bits came with PDF 1.5.
    if (std::any_of(pages.begin(), pages.end(), [](const ImagePage& p) { return p.bitsPerComponent == 16; })) {
        writer.setMinimumPDFVersion("1.5");
    }
    // The providers run inside this call, so the callback, the sink and the output pipeline must
    // all still exist.
    writer.write();
}

} // namespace peltoapi::pdf
