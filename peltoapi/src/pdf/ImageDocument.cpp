#include "pdf/ImageDocument.h"

#include "pdf/PdfError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdio>

namespace peltoapi::pdf {

namespace {

// The page's side in points. PDF readers accept sides of at most 14400
// points (200 inches); a page beyond that is refused rather than shown
// scaled by some readers and not at all by others.
double side(int pixels, double dpi)
{
    if (pixels <= 0 || !std::isfinite(dpi) || dpi <= 0) {
        throw PdfError(PdfErrorKind::Image, "an image of no size or no resolution");
    }
    const double points = pixels * 72.0 / dpi;
    if (points < 1.0 || points > 14400.0) {
        throw PdfError(PdfErrorKind::Image, "the image's page would be " + std::to_string(points) + " points wide or high");
    }
    return points;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s(text);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

QPDFObjectHandle imageStream(QPDF& qpdf, const std::string& data, int components, int bits, const std::string& filter,
                             int width, int height)
{
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&qpdf, data);
    QPDFObjectHandle dict = s.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                             : components == 3 ? "/DeviceRGB"
                                                                               : "/DeviceCMYK"));
    dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
    return s;
}

} // namespace

std::string imageDocument(const std::vector<PdfImage>& images)
{
    if (images.empty()) throw PdfError(PdfErrorKind::Image, "no image to convert");
    QPDF qpdf;
    qpdf.emptyPDF();
    for (const PdfImage& image : images) {
        const double width = side(image.width, image.xDpi);
        const double height = side(image.height, image.yDpi);
        QPDFObjectHandle xobject =
            imageStream(qpdf, image.data, image.components, image.bitsPerComponent, image.filter, image.width, image.height);
        if (!image.decodeParms.empty()) {
            xobject.getDict().replaceKey("/DecodeParms", QPDFObjectHandle::parse(image.decodeParms));
        }
        if (image.invertedCmyk) xobject.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
        if (image.alpha) {
            xobject.getDict().replaceKey(
                "/SMask", qpdf.makeIndirectObject(imageStream(qpdf, *image.alpha, 1, 8, "/FlateDecode", image.width,
                                                              image.height)));
        }
        const std::string content = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q\n";
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", qpdf.makeIndirectObject(xobject));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + number(width) + " " + number(height) + "]"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, content)));
        qpdf.addPage(qpdf.makeIndirectObject(page), false);
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    // The image data stays as it was made: a JPEG passed through is not
    // decoded, nor are the deflated samples deflated again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(true);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

} // namespace peltoapi::pdf
