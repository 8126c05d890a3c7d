#include "tiff/TiffImages.h"

#include "Error.h"
#include "peltoapi.h"
#include "tiff/TiffOpen.h"

#include <zvplatform/files.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace peltoapi::tiff {

namespace {

constexpr long long kMaxPixels = 100'000'000;

[[noreturn]] void fail(const std::string& what)
{
    throw Error(PELTO_E_IMAGE, what);
}

template <class T>
T field(TIFF* t, ttag_t tag, T fallback)
{
    T value{};
    return TIFFGetFieldDefaulted(t, tag, &value) == 1 ? value : fallback;
}

// Pixels per inch from the resolution tags: 72 when they are missing or
// have no unit; centimetres converted.
void resolution(TIFF* t, Raster& r)
{
    float x = 0;
    float y = 0;
    const bool hasX = TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) == 1;
    const bool hasY = TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) == 1;
    const uint16_t unit = field<uint16_t>(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (unit == RESUNIT_NONE) return;
    const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    const auto usable = [](float v) { return std::isfinite(v) && v > 0; };
    if (hasX && usable(x)) r.xDpi = x * factor;
    if (hasY && usable(y)) r.yDpi = y * factor;
    // One resolution given: square pixels.
    if (!(hasX && usable(x)) && hasY && usable(y)) r.xDpi = r.yDpi;
    if (!(hasY && usable(y)) && hasX && usable(x)) r.yDpi = r.xDpi;
}

// Gray of 1 or 8 bits in strips, one sample per pixel: read as stored.
void readGray(TIFF* t, Raster& r, uint16_t bits, bool minIsWhite)
{
    const std::size_t rowBytes = (static_cast<std::size_t>(r.width) * bits + 7) / 8;
    const std::size_t total = rowBytes * static_cast<std::size_t>(r.height);
    if (total > static_cast<std::size_t>(detail::kMaxSingleAllocation)) fail("the page's samples are too large");
    r.samples.assign(total, '\0');
    const uint32_t rowsPerStrip = std::min<uint32_t>(field<uint32_t>(t, TIFFTAG_ROWSPERSTRIP, UINT32_MAX),
                                                     static_cast<uint32_t>(r.height));
    if (rowsPerStrip == 0) fail("a page of strips without rows");
    const uint32_t strips = TIFFNumberOfStrips(t);
    std::size_t offset = 0;
    for (uint32_t strip = 0; strip < strips && offset < total; ++strip) {
        const std::size_t want = std::min(total - offset, rowBytes * rowsPerStrip);
        const tmsize_t got = TIFFReadEncodedStrip(t, strip, r.samples.data() + offset, static_cast<tmsize_t>(want));
        if (got < 0 || static_cast<std::size_t>(got) != want) fail("a strip of the page cannot be read");
        offset += want;
    }
    if (offset != total) fail("the page's strips hold fewer rows than the page");
    if (minIsWhite) {
        for (char& c : r.samples) c = static_cast<char>(~static_cast<unsigned char>(c));
    }
}

// Anything else, through libtiff's RGBA reader.
void readRgba(TIFF* t, Raster& r)
{
    const std::size_t pixels = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (pixels * 4 > static_cast<std::size_t>(detail::kMaxSingleAllocation)) fail("the page's samples are too large");
    std::vector<uint32_t> rgba(pixels);
    if (TIFFReadRGBAImageOriented(t, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), rgba.data(),
                                  ORIENTATION_TOPLEFT, 0) != 1) {
        fail("the page cannot be read");
    }
    r.components = 3;
    r.bits = 8;
    r.samples.resize(pixels * 3);
    std::string alpha(pixels, '\0');
    bool opaque = true;
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint32_t p = rgba[i];
        r.samples[3 * i] = static_cast<char>(TIFFGetR(p));
        r.samples[3 * i + 1] = static_cast<char>(TIFFGetG(p));
        r.samples[3 * i + 2] = static_cast<char>(TIFFGetB(p));
        alpha[i] = static_cast<char>(TIFFGetA(p));
        opaque = opaque && TIFFGetA(p) == 255;
    }
    if (!opaque) r.alpha = std::move(alpha);
}

// A G4 page that a PDF reader can decode from the bytes as stored: one
// strip, the first bit of a byte first, no uncompressed mode.
bool readG4AsStored(TIFF* t, Raster& r, uint16_t photometric)
{
    if (field<uint16_t>(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) != COMPRESSION_CCITTFAX4 || TIFFIsTiled(t) ||
        TIFFNumberOfStrips(t) != 1 || field<uint16_t>(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) != FILLORDER_MSB2LSB ||
        (field<uint32_t>(t, TIFFTAG_GROUP4OPTIONS, 0) & GROUP4OPT_UNCOMPRESSED) != 0) {
        return false;
    }
    const uint64_t size = TIFFGetStrileByteCount(t, 0);
    if (size == 0) fail("the page's strip is empty");
    if (size > static_cast<uint64_t>(detail::kMaxSingleAllocation)) fail("the page's strip is too large");
    r.samples.assign(static_cast<std::size_t>(size), '\0');
    const tmsize_t got = TIFFReadRawStrip(t, 0, r.samples.data(), static_cast<tmsize_t>(size));
    if (got < 0 || static_cast<uint64_t>(got) != size) fail("the page's strip cannot be read");
    r.components = 1;
    r.bits = 1;
    r.g4 = true;
    r.blackIs1 = photometric == PHOTOMETRIC_MINISBLACK;
    return true;
}

Raster readPage(TIFF* t)
{
    Raster r;
    const uint32_t width = field<uint32_t>(t, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = field<uint32_t>(t, TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxPixels) {
        fail("the page's size is out of range");
    }
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(height);
    resolution(t, r);
    const uint16_t bits = field<uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 1);
    const uint16_t samples = field<uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    const uint16_t photometric = field<uint16_t>(t, TIFFTAG_PHOTOMETRIC, UINT16_MAX);
    const bool gray = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    if (gray && samples == 1 && bits == 1 && readG4AsStored(t, r, photometric)) return r;
    if (gray && samples == 1 && (bits == 1 || bits == 8) && !TIFFIsTiled(t)) {
        r.components = 1;
        r.bits = bits;
        readGray(t, r, bits, photometric == PHOTOMETRIC_MINISWHITE);
    } else {
        readRgba(t, r);
    }
    return r;
}

} // namespace

void readRasters(const std::filesystem::path& file, const std::function<void(Raster&&)>& page)
{
    zv::platform::UniqueFd fd = zv::platform::openRegularFile(file);
    if (!fd.valid()) fail("the image " + file.string() + " cannot be opened");
    detail::TiffHandle tiff = detail::openTiff(std::move(fd), file);
    if (!tiff) fail(file.string() + " is no TIFF file libtiff can read");
    do {
        page(readPage(tiff.get()));
    } while (TIFFReadDirectory(tiff.get()) == 1);
}

} // namespace peltoapi::tiff
