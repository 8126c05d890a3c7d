/*
 * Turns the pages of an open TIFF file into Raster values in two passes. The RasterReader
 * constructor walks the directory chain and has describe() choose one of three forms for each
 * page: the G4 strip as stored, gray samples, or RGB through libtiff's RGBA reader. read() later
 * goes back to one page, describes it afresh, compares the two descriptions and runs the decoder
 * for that form. The libtiff calls act on the handle's current directory, so a directory must be
 * selected before its page is described or decoded. Failed checks leave through fail().
 */
#include "tiff/TiffImages.h"

#include "Error.h"
#include "peltoapi.h"
#include "tiff/TiffOpen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace peltoapi::tiff {

namespace {

// The RGBA path needs 4 bytes a pixel and so meets kMaxBytes first, at 67,108,864 pixels. 16-bit
// gray at this limit takes about 200 million bytes and still fits.
constexpr long long kMaxPixels = 100'000'000;
// The same cap that openTiff() sets on libtiff's own allocations, so the buffers made here and
// those inside libtiff obey one limit.
constexpr auto kMaxBytes = static_cast<std::size_t>(detail::kMaxSingleAllocation);

// Being noreturn, it lets the code after a failed check rely on the condition that was tested.
[[noreturn]] void fail(const std::string& what)
{
    throw Error(PELTO_E_IMAGE, what);
}

// T must be the exact type libtiff stores for the tag, because the library writes through an
// untyped variadic pointer: a wrong width would leave part of the value unset or write past it.
// The fallback counts only when libtiff has neither a value nor a default of its own.
template <class T>
T field(TIFF* t, ttag_t tag, T fallback)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    T value{};
    return lib.getFieldDefaulted(t, tag, &value) == 1 ? value : fallback;
}

// Pixels per inch from the resolution tags: 72 when they are missing or
// have no unit; centimetres converted.
void resolution(TIFF* t, Raster& r)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    float x = 0;
    float y = 0;
    const bool hasX = lib.getField(t, TIFFTAG_XRESOLUTION, &x) == 1;
    const bool hasY = lib.getField(t, TIFFTAG_YRESOLUTION, &y) == 1;
    const uint16_t unit = field<uint16_t>(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Returning here leaves the 72 dpi that Raster starts with, even if both resolution tags hold
    // numbers, since without a unit they give only a ratio.
    if (unit == RESUNIT_NONE) return;
    // Dots per centimetre times 2.54 gives dots per inch: 100 per centimetre becomes 254 dpi.
    const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    const auto usable = [](float v) { return std::isfinite(v) && v > 0; };
    if (hasX && usable(x)) r.xDpi = x * factor;
    if (hasY && usable(y)) r.yDpi = y * factor;
    // One resolution given: square pixels.
    if (!(hasX && usable(x)) && hasY && usable(y)) r.xDpi = r.yDpi;
    // The mirror case. At most one of these two lines takes effect, as each needs one usable value
    // and one unusable one.
    if (!(hasY && usable(y)) && hasX && usable(x)) r.yDpi = r.xDpi;
}

// Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes. The component count is
// not part of the sum, so this holds for gray pages only.
std::size_t rowBytes(const Raster& r)
{
    return (static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.bits) + 7) / 8;
}

// A G4 page that a PDF reader can decode from the bytes as stored: one
// strip, the first bit of a byte first, no uncompressed mode.
bool g4AsStored(TIFF* t)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    // The caller has already made sure that the page is 1-bit gray. A page that fails any of these
    // tests is not refused; it is decoded as ordinary gray samples instead.
    return field<uint16_t>(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_CCITTFAX4 && !lib.isTiled(t) &&
           lib.numberOfStrips(t) == 1 &&
           field<uint16_t>(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == FILLORDER_MSB2LSB &&
           (field<uint32_t>(t, TIFFTAG_GROUP4OPTIONS, 0) & GROUP4OPT_UNCOMPRESSED) == 0;
}

// Whether the gray samples can be copied as stored: strips, or tiles whose
// rows end on a whole byte (the tile width a multiple of 16, as TIFF asks;
// other tiles go through the RGBA reader).
bool grayAsStored(TIFF* t, uint16_t bits)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return false;
    if (!lib.isTiled(t)) return true;
    const uint32_t tileWidth = field<uint32_t>(t, TIFFTAG_TILEWIDTH, 0);
    // At 1 bit, a tile 20 pixels wide ends in the middle of a byte, so its right neighbour could
    // not be placed with memcpy; one 16 wide fills exactly 2 bytes.
    return tileWidth > 0 && (static_cast<uint64_t>(tileWidth) * bits) % 8 == 0;
}

// The entries of the current directory as they stand in the file (classic
// TIFF: a 16-bit count and 12 bytes an entry; BigTIFF: a 64-bit count and
// 20 bytes an entry), without the offset of the next directory.
std::string directoryEntries(TIFF* t)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    // Bounds the buffer that a count taken from the file can ask for: at most 8 + 1024 * 20 =
    // 20,488 bytes.
    constexpr uint64_t kMostEntries = 1024;
    const int fd = lib.fileNumber(t);
    const uint64_t at = lib.currentDirOffset(t);
    const bool big = lib.isBigTiff(t) != 0;
    const std::size_t countSize = big ? 8 : 2;
    const std::size_t entrySize = big ? 20 : 12;
    // Fills the whole string or reports failure. pread may return less than asked, hence the loop;
    // it also leaves the descriptor's file position alone, which libtiff uses for its own reads.
    // End of file counts as failure.
    const auto readAt = [fd](std::string& into, uint64_t offset) {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t got = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    std::string count(countSize, '\0');
    if (fd < 0 || at == 0 || !readAt(count, at)) return {};
    uint64_t entries = 0;
    if (big) {
        uint64_t n = 0;
        std::memcpy(&n, count.data(), sizeof n);
        // The count was copied in the file's byte order. libtiff reports the file as swapped when
        // that order differs from the machine's, and only then must it be turned.
        if (lib.isByteSwapped(t)) lib.swabLong8(&n);
        entries = n;
    } else {
        uint16_t n = 0;
        std::memcpy(&n, count.data(), sizeof n);
        if (lib.isByteSwapped(t)) lib.swabShort(&n);
        entries = n;
    }
    if (entries == 0 || entries > kMostEntries) return {};
    // Reads from the start of the directory again, so the result begins with the count and the
    // entries follow, all in the file's byte order.
    std::string bytes(countSize + static_cast<std::size_t>(entries) * entrySize, '\0');
    if (!readAt(bytes, at)) return {};
    return bytes;
}

// What the current directory's page is and how it will be read; nothing of
// its samples is read or allocated.
Raster describe(TIFF* t)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    Raster r;
    const uint32_t width = field<uint32_t>(t, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = field<uint32_t>(t, TIFFTAG_IMAGELENGTH, 0);
    if (width == 0 || height == 0 || static_cast<long long>(width) * height > kMaxPixels) {
        fail("the page's size is out of range");
    }
    r.width = static_cast<int>(width);
    r.height = static_cast<int>(height);
    resolution(t, r);
    r.directory = directoryEntries(t);
    const uint16_t bits = field<uint16_t>(t, TIFFTAG_BITSPERSAMPLE, 1);
    const uint16_t samples = field<uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The fallback equals neither gray value, so a page without this tag takes the RGBA path.
    const uint16_t photometric = field<uint16_t>(t, TIFFTAG_PHOTOMETRIC, UINT16_MAX);
    const bool gray =
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) && samples == 1;
    if (gray && bits == 1 && g4AsStored(t)) {
        r.components = 1;
        r.bits = 1;
        r.g4 = true;
        r.blackIs1 = photometric == PHOTOMETRIC_MINISBLACK;
        // Strip 0 is the page's only strip, as g4AsStored() has checked.
        const uint64_t size = lib.getStrileByteCount(t, 0);
        if (size == 0) fail("the page's strip is empty");
        if (size > kMaxBytes) fail("the page's strip is too large");
        r.g4Bytes = size;
        return r;
    }
    if (gray && grayAsStored(t, bits)) {
        r.components = 1;
        r.bits = bits;
        if (rowBytes(r) * static_cast<std::size_t>(r.height) > kMaxBytes) fail("the page's samples are too large");
        return r;
    }
    // Four bytes a pixel, although the result keeps three: readRgba() first needs the whole page
    // as 32-bit words.
    if (static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4 > kMaxBytes) {
        fail("the page's samples are too large");
    }
    char message[1024] = {};
    TIFFRGBAImage image{};
    // The set-up is run here only to learn whether the reader accepts the page and whether it
    // finds alpha, so that the description agrees with what readRgba() will deliver.
    if (lib.rgbaImageOk(t, message) != 1 || lib.rgbaImageBegin(&image, t, 0, message) != 1) {
        fail(std::string("the page cannot be read: ") + message);
    }
    // Associated alpha and unassociated (which the reader premultiplies)
    // alike; libtiff takes an unspecified extra sample of a colour page as
    // associated alpha.
    r.hasAlpha = image.alpha != 0;
    // Releases what the set-up allocated; the structure has no destructor to do it.
    lib.rgbaImageEnd(&image);
    r.components = 3;
    r.bits = 8;
    return r;
}

// Compares what fixes the size and meaning of the samples. The resolution is left out because it
// does not affect how they are decoded.
bool sameForm(const Raster& a, const Raster& b)
{
    return a.width == b.width && a.height == b.height && a.components == b.components && a.bits == b.bits &&
           a.g4 == b.g4 && a.blackIs1 == b.blackIs1 && a.hasAlpha == b.hasAlpha;
}

// Copies the compressed bytes without decoding them. The size is asked for again and checked
// again, so the allocation does not depend on an earlier description.
void readG4(TIFF* t, Raster& r)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    const uint64_t size = lib.getStrileByteCount(t, 0);
    if (size == 0 || size > kMaxBytes) fail("the page's strip is empty or too large");
    r.samples.assign(static_cast<std::size_t>(size), '\0');
    const tmsize_t got = lib.readRawStrip(t, 0, r.samples.data(), static_cast<tmsize_t>(size));
    // The sign is tested first, because a negative error result would turn into a huge number in
    // the cast.
    if (got < 0 || static_cast<uint64_t>(got) != size) fail("the page's strip cannot be read");
}

// Expects r.samples to have its full size already, as readGray() arranges; strips are decoded
// straight into their final place.
void readGrayStrips(TIFF* t, Raster& r)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    const std::size_t row = rowBytes(r);
    const std::size_t total = row * static_cast<std::size_t>(r.height);
    // A missing tag means one strip for the whole page, expressed as UINT32_MAX. Clamping to the
    // height turns that into a real row count.
    const uint32_t rowsPerStrip = std::min<uint32_t>(field<uint32_t>(t, TIFFTAG_ROWSPERSTRIP, UINT32_MAX),
                                                     static_cast<uint32_t>(r.height));
    if (rowsPerStrip == 0) fail("a page of strips without rows");
    const uint32_t strips = lib.numberOfStrips(t);
    std::size_t offset = 0;
    for (uint32_t strip = 0; strip < strips && offset < total; ++strip) {
        // The last strip may be shorter: 100 rows in strips of 32 are read as 32, 32, 32 and 4.
        const std::size_t want = std::min(total - offset, row * rowsPerStrip);
        const tmsize_t got = lib.readEncodedStrip(t, strip, r.samples.data() + offset, static_cast<tmsize_t>(want));
        // A short strip is refused, since its missing rows would otherwise stay zero and pass for
        // real samples.
        if (got < 0 || static_cast<std::size_t>(got) != want) fail("a strip of the page cannot be read");
        offset += want;
    }
    if (offset != total) fail("the page's strips hold fewer rows than the page");
}

void readGrayTiles(TIFF* t, Raster& r)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    const uint32_t tileWidth = field<uint32_t>(t, TIFFTAG_TILEWIDTH, 0);
    const uint32_t tileHeight = field<uint32_t>(t, TIFFTAG_TILELENGTH, 0);
    const tmsize_t tileSize = lib.tileSize(t);
    const tmsize_t tileRow = lib.tileRowSize(t);
    // The last condition guarantees that tileHeight rows of tileRow bytes lie inside one decoded
    // tile, which the memcpy below relies on.
    if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 || tileRow <= 0 ||
        static_cast<std::size_t>(tileSize) > kMaxBytes ||
        static_cast<uint64_t>(tileRow) * tileHeight > static_cast<uint64_t>(tileSize)) {
        fail("the page's tiles are out of range");
    }
    const std::size_t row = rowBytes(r);
    // One buffer serves all tiles. A tile that is not decoded in full ends the read, so bytes left
    // from the previous tile are never copied.
    std::string tile(static_cast<std::size_t>(tileSize), '\0');
    const auto width = static_cast<uint32_t>(r.width);
    const auto height = static_cast<uint32_t>(r.height);
    for (uint32_t y0 = 0; y0 < height; y0 += tileHeight) {
        for (uint32_t x0 = 0; x0 < width; x0 += tileWidth) {
            const tmsize_t got = lib.readEncodedTile(t, lib.computeTile(t, x0, y0, 0, 0), tile.data(), tileSize);
            if (got != tileSize) fail("a tile of the page cannot be read");
            // Whole bytes: the tile width times the depth is a multiple of 8.
            const std::size_t at = static_cast<std::size_t>(x0) * static_cast<std::size_t>(r.bits) / 8;
            // Cuts off the padding of the rightmost tiles. For a 1-bit page 20 pixels wide with
            // tiles of 16, a row has 3 bytes; the second tile starts at byte 2 and gives 1 of its
            // 2 bytes.
            const std::size_t bytes = std::min(static_cast<std::size_t>(tileRow), row - at);
            // Bottom tiles are padded too: with 100 rows and tiles of 64, the second row of tiles
            // supplies 36.
            const uint32_t rows = std::min(tileHeight, height - y0);
            for (uint32_t y = 0; y < rows; ++y) {
                std::memcpy(r.samples.data() + (static_cast<std::size_t>(y0) + y) * row + at,
                            tile.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(tileRow), bytes);
            }
        }
    }
}

// Gray samples as stored, then made what PDF's DeviceGray takes: 0 black,
// 16-bit samples with their high byte first.
void readGray(TIFF* t, Raster& r)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    // Both readers write into this buffer by offset and never grow it, so it must have the page's
    // full size first.
    r.samples.assign(rowBytes(r) * static_cast<std::size_t>(r.height), '\0');
    if (lib.isTiled(t)) {
        readGrayTiles(t, r);
    } else {
        readGrayStrips(t, r);
    }
    if (field<uint16_t>(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == PHOTOMETRIC_MINISWHITE) {
        // Flipping all bits turns a sample v into the maximum minus v at every depth: a 4-bit 3
        // becomes 12. It works on packed samples and in either byte order, so it may come before
        // the swap below.
        for (char& c : r.samples) c = static_cast<char>(~static_cast<unsigned char>(c));
    }
    // libtiff hands 16-bit samples over in the machine's order.
    if (r.bits == 16 && std::endian::native == std::endian::little) {
        // A sample 0x1234 lies in memory as 34 12 and leaves as 12 34.
        for (std::size_t i = 0; i + 1 < r.samples.size(); i += 2) std::swap(r.samples[i], r.samples[i + 1]);
    }
}

// Through libtiff's RGBA reader, which gives every pixel premultiplied by
// its alpha; PDF's soft mask wants the colour itself, so it is divided out.
void readRgba(TIFF* t, Raster& r)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    const std::size_t pixels = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    std::vector<uint32_t> rgba(pixels);
    // The orientation is asked for explicitly because libtiff's plain RGBA call puts the first row
    // at the bottom, while Raster wants rows from the top.
    if (lib.readRgbaImageOriented(t, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), rgba.data(),
                                  ORIENTATION_TOPLEFT, 0) != 1) {
        fail("the page cannot be read");
    }
    r.samples.resize(pixels * 3);
    if (r.hasAlpha) r.alpha.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const uint32_t p = rgba[i];
        const uint32_t a = TIFFGetA(p);
        uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        if (r.hasAlpha) {
            r.alpha[i] = static_cast<char>(a);
            if (a != 255 && a != 0) {
                // Divides with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
                // Alpha 0 is excluded because it would divide by zero, and 255 would change
                // nothing. The minimum keeps a colour larger than its alpha from exceeding a byte.
                for (uint32_t& c : rgb) c = std::min<uint32_t>(255, (c * 255 + a / 2) / a);
            }
        }
        for (int c = 0; c < 3; ++c) r.samples[3 * i + static_cast<std::size_t>(c)] = static_cast<char>(rgb[c]);
    }
}

} // namespace

// The handle carries the current directory, which read() moves, so two reads on one reader must
// not run at the same time. The pages hold descriptions only, with empty samples.
struct RasterReader::Impl {
    detail::TiffHandle tiff;
    std::vector<Raster> pages;
};

// If a page is refused midway, the exception destroys impl_, and with it the handle and its
// descriptor.
RasterReader::RasterReader(zv::platform::UniqueFd fd, const std::filesystem::path& name) : impl_(new Impl)
{
    impl_->tiff = detail::openTiff(std::move(fd), name, PELTO_E_IMAGE);
    if (!impl_->tiff) fail(name.string() + " is no TIFF file libtiff can read");
    const codecs::Libtiff& lib = detail::tiffLibrary();
    TIFF* t = impl_->tiff.get();
    for (;;) {
        // Describing comes before the test for the last directory, because opening the file has
        // already made the first one current. This is also why pages() is never empty.
        impl_->pages.push_back(describe(t));
        if (lib.lastDirectory(t) != 0) break;
        // Tested only when another directory follows, so a file of exactly kMaxPages pages is
        // accepted.
        if (impl_->pages.size() == kMaxPages) fail("the file has more than " + std::to_string(kMaxPages) + " pages");
        // A page that is named but cannot be read is not left out quietly.
        if (lib.readDirectory(t) != 1) fail("page " + std::to_string(impl_->pages.size() + 1) + " cannot be read");
    }
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
RasterReader::~RasterReader() = default;

const std::vector<Raster>& RasterReader::pages() const noexcept
{
    return impl_->pages;
}

Raster RasterReader::read(std::size_t page)
{
    const codecs::Libtiff& lib = detail::tiffLibrary();
    TIFF* t = impl_->tiff.get();
    // The index counts from 0 while the messages count from 1. The range is tested before the cast
    // to libtiff's directory type.
    if (page >= impl_->pages.size() || lib.setDirectory(t, static_cast<tdir_t>(page)) != 1) {
        fail("page " + std::to_string(page + 1) + " cannot be found again");
    }
    Raster r = describe(t);
    // The document already declares the page as first described.
    if (!sameForm(r, impl_->pages[page])) fail("page " + std::to_string(page + 1) + " changed while it was read");
    // G4 must be tested first: such a page also has one component and would otherwise be taken for
    // plain gray.
    if (r.g4) {
        readG4(t, r);
    } else if (r.components == 1) {
        readGray(t, r);
    } else {
        readRgba(t, r);
    }
    return r;
}

} // namespace peltoapi::tiff
