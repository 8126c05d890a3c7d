// JPEG files for image XObjects: the header is read with libjpeg to learn
// the size and colour model; the file itself becomes the stream's data.
// libjpeg is called through the table loaded by the first JPEG image.

#include "ImageFile.h"

#include "PdfError.h"
#include "codecs/Libjpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace peltoapi::pdf::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void onJpegError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

extern "C" void onJpegMessage(j_common_ptr, int) {}

struct Header {
    int width = 0;
    int height = 0;
    int components = 0;
    bool adobe = false;
    // JFIF density: unit 1 per inch, 2 per centimetre, 0 only an aspect ratio.
    int densityUnit = 0;
    int xDensity = 0;
    int yDensity = 0;
};

// Reads the header; false (with `message`) when libjpeg refuses it. Holds
// no C++ object across the jump.
bool readHeader(const codecs::Libjpeg& api, const std::string& bytes, Header& header, ErrorManager& errors)
{
    jpeg_decompress_struct info{};
    info.err = api.stdError(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = onJpegMessage;
    if (setjmp(errors.jump) != 0) {
        api.destroyDecompress(&info);
        return false;
    }
    // jpeg_create_decompress(&info), through the table.
    api.createDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    api.memSrc(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    api.readHeader(&info, TRUE);
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.components = info.num_components;
    header.adobe = info.saw_Adobe_marker != 0;
    header.densityUnit = info.density_unit;
    header.xDensity = info.X_density;
    header.yDensity = info.Y_density;
    const bool eightBits = info.data_precision == 8;
    api.destroyDecompress(&info);
    if (!eightBits) {
        std::snprintf(errors.message, sizeof errors.message, "samples of other than 8 bits");
        return false;
    }
    return true;
}

} // namespace

PdfImage readJpeg(std::string bytes)
{
    const auto& loaded = codecs::libjpeg();
    if (!loaded.ok()) throw PdfError(PdfErrorKind::Image, "the JPEG image cannot be read: " + loaded.error);
    ErrorManager errors{};
    Header header;
    if (!readHeader(loaded.api, bytes, header, errors)) {
        throw PdfError(PdfErrorKind::Image, std::string("the JPEG image cannot be read: ") + errors.message);
    }
    if (header.components != 1 && header.components != 3 && header.components != 4) {
        throw PdfError(PdfErrorKind::Image,
                       "a JPEG image of " + std::to_string(header.components) + " colour components");
    }
    if (header.width <= 0 || header.height <= 0 ||
        static_cast<long long>(header.width) * header.height > kMaxPixels) {
        throw PdfError(PdfErrorKind::Image, "the JPEG image's size is out of range");
    }
    PdfImage image;
    image.width = header.width;
    image.height = header.height;
    image.components = header.components;
    if ((header.densityUnit == 1 || header.densityUnit == 2) && header.xDensity > 0 && header.yDensity > 0) {
        const double perInch = header.densityUnit == 2 ? 2.54 : 1.0;
        image.xDpi = header.xDensity * perInch;
        image.yDpi = header.yDensity * perInch;
    }
    image.filter = "/DCTDecode";
    image.invertedCmyk = header.components == 4 && header.adobe;
    image.data = std::move(bytes);
    return image;
}

} // namespace peltoapi::pdf::detail
