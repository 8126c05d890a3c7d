// PNG files for image XObjects: decoded with libpng to 8-bit gray or RGB
// samples, the alpha channel apart, each deflated for the document. libpng
// is called through the table loaded by the first PNG image.

#include "ImageFile.h"

#include "PdfError.h"
#include "codecs/Libpng.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace peltoapi::pdf::detail {

namespace {

// libpng's functions once it is loaded: callbacks and everything after the
// check in readPng.
const codecs::Libpng& lib()
{
    return codecs::libpng().api;
}

// png_error, which never returns (libpng jumps back to decode); the table's
// pointer does not say so.
[[noreturn]] void raise(png_structp png, const char* text)
{
    lib().error(png, text);
    std::abort();
}

struct Reader {
    const std::string* bytes = nullptr;
    std::size_t at = 0;
    long long maxPixels = kMaxPixels;
    char message[256] = {};
};

extern "C" void onPngError(png_structp png, png_const_charp text)
{
    auto* reader = static_cast<Reader*>(lib().getErrorPtr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", text != nullptr ? text : "unknown error");
    lib().longJump(png, 1);
    std::abort(); // png_longjmp does not return
}

extern "C" void onPngWarning(png_structp, png_const_charp) {}

extern "C" void readBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<Reader*>(lib().getIoPtr(png));
    if (length > reader->bytes->size() - reader->at) raise(png, "the file ends early");
    std::memcpy(out, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

struct Decoded {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0; // after the transformations: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
    // pHYs in pixels per metre; 0 when the file gives none.
    png_uint_32 xPerMetre = 0;
    png_uint_32 yPerMetre = 0;
    unsigned char* pixels = nullptr; // malloc'd by decode, freed by the caller
};

// Decodes into `out`; false (with the reader's message) on failure. Holds no
// C++ object across the jump.
bool decode(Reader& reader, Decoded& out)
{
    const codecs::Libpng& api = lib();
    png_structp png = api.createReadStruct(PNG_LIBPNG_VER_STRING, &reader, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = api.createInfoStruct(png);
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // png_jmpbuf(png), through the table.
    if (info == nullptr || setjmp(*api.setLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf))) != 0) {
        std::free(rows);
        std::free(pixels);
        api.destroyReadStruct(&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    api.setReadFn(png, &reader, readBytes);
    api.setUserLimits(png, 1000000, 1000000);
    api.readInfo(png, info);
    const png_uint_32 width = api.getImageWidth(png, info);
    const png_uint_32 height = api.getImageHeight(png, info);
    if (static_cast<long long>(width) * height > std::min(kMaxPixels, reader.maxPixels)) {
        raise(png, "more pixels than allowed");
    }
    png_uint_32 xPerUnit = 0;
    png_uint_32 yPerUnit = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (api.getPhys(png, info, &xPerUnit, &yPerUnit, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        out.xPerMetre = xPerUnit;
        out.yPerMetre = yPerUnit;
    }
    api.setExpand(png); // palette to RGB, gray below 8 bits to 8, tRNS to alpha
    api.setStrip16(png);
    api.setInterlaceHandling(png);
    api.readUpdateInfo(png, info);
    const int channels = api.getChannels(png, info);
    const png_size_t rowBytes = api.getRowbytes(png, info);
    if (rowBytes != static_cast<png_size_t>(width) * static_cast<png_size_t>(channels)) {
        raise(png, "unexpected row layout");
    }
    if (rowBytes * height > kMaxDecodedBytes) raise(png, "the decoded samples would be too large");
    pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (pixels == nullptr || rows == nullptr) raise(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    api.readImage(png, rows);
    api.readEnd(png, nullptr);
    std::free(rows);
    api.destroyReadStruct(&png, &info, nullptr);
    out.width = width;
    out.height = height;
    out.channels = channels;
    out.pixels = pixels;
    return true;
}

} // namespace

// Pixels per inch from pixels per metre. A whole number of pixels per inch
// has no whole number per metre (100 dpi is stored as 3937): what lies
// within a twentieth of a whole number is taken as that number, so that the
// page is the size the image was made for.
double inchResolution(png_uint_32 perMetre)
{
    const double perInch = perMetre * 0.0254;
    const double whole = std::round(perInch);
    return std::fabs(perInch - whole) < 0.05 ? whole : perInch;
}

PdfImage readPng(const std::string& bytes, long long maxPixels)
{
    const auto& loaded = codecs::libpng();
    if (!loaded.ok()) throw PdfError(PdfErrorKind::Image, "the PNG image cannot be read: " + loaded.error);
    Reader reader;
    reader.bytes = &bytes;
    reader.maxPixels = maxPixels;
    Decoded decoded;
    if (!decode(reader, decoded)) {
        throw PdfError(PdfErrorKind::Image, std::string("the PNG image cannot be read: ") + reader.message);
    }
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    const std::unique_ptr<unsigned char, Free> pixels(decoded.pixels);
    const bool hasAlpha = decoded.channels == 2 || decoded.channels == 4;
    const int colours = hasAlpha ? decoded.channels - 1 : decoded.channels;
    const std::size_t count = static_cast<std::size_t>(decoded.width) * decoded.height;
    PdfImage image;
    image.width = static_cast<int>(decoded.width);
    image.height = static_cast<int>(decoded.height);
    image.components = colours;
    if (decoded.xPerMetre > 0 && decoded.yPerMetre > 0) {
        image.xDpi = inchResolution(decoded.xPerMetre);
        image.yDpi = inchResolution(decoded.yPerMetre);
    }
    image.filter = "/FlateDecode";
    if (!hasAlpha) {
        // The decoded rows are the samples as they stand.
        image.data = deflate(pixels.get(), count * static_cast<std::size_t>(colours));
        return image;
    }
    std::string samples;
    samples.reserve(count * static_cast<std::size_t>(colours));
    std::string alpha;
    alpha.reserve(count);
    bool opaque = true;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* pixel = pixels.get() + i * static_cast<std::size_t>(decoded.channels);
        samples.append(reinterpret_cast<const char*>(pixel), static_cast<std::size_t>(colours));
        alpha += static_cast<char>(pixel[colours]);
        opaque = opaque && pixel[colours] == 0xFF;
    }
    image.data = deflate(samples);
    if (!opaque) image.alpha = deflate(alpha);
    return image;
}

} // namespace peltoapi::pdf::detail
