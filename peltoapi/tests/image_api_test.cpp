// Image2Pdf through the entry point, on images that poppler and libtiff's
// tools make at test time from a small PDF; the converted documents judged
// by pdfinfo, qpdf --check and by rendering them back to pixels.

#include "peltoapi.h"

#include "PdfMaker.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, std::size_t),
                                                         void (*free)(const volatile void*));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using peltoapi::test::assemblePdf;
using peltoapi::test::NumberedObject;

namespace fs = std::filesystem;

// The largest single allocation of the process since recordAllocations(),
// and the most bytes allocated at once, where the address sanitizer reports
// allocations (the test build).
std::atomic<std::size_t> largestAllocation{0};
std::atomic<std::size_t> mostAllocated{0};

#if defined(__SANITIZE_ADDRESS__)
void raise(std::atomic<std::size_t>& most, std::size_t value)
{
    std::size_t seen = most.load(std::memory_order_relaxed);
    while (value > seen && !most.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

void onMalloc(const volatile void*, std::size_t size)
{
    raise(largestAllocation, size);
    raise(mostAllocated, __sanitizer_get_current_allocated_bytes());
}
void onFree(const volatile void*) {}
#endif

// The bytes allocated now; 0 where nothing is recorded.
std::size_t allocatedNow()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

// Starts recording anew; false where nothing is recorded.
bool recordAllocations()
{
    largestAllocation = 0;
    mostAllocated = 0;
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
#else
    return false;
#endif
}

// Shapes in black, grey and colour on a 200 x 100 point page.
std::string sourcePdf()
{
    const std::string content = "0 0 0 rg 10 10 50 30 re f 1 0 0 rg 80 20 40 60 re f 0 0 1 rg 130 5 60 20 re f "
                                "0.5 g 20 60 40 30 re f\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::vector<NumberedObject> numbered;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        numbered.push_back({static_cast<long long>(i + 1), objects[i]});
    }
    return assemblePdf(numbered, 1);
}

// Runs `command` through the shell; its standard output, or a failure.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return out;
}

std::string quoted(const fs::path& p)
{
    return "'" + p.string() + "'";
}

std::string field(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            const std::size_t start = line.find_first_not_of(' ', name.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

constexpr int kDpi = 100;

// A PBM file's pixels (1 black), one byte each.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> black;
};

Bitmap readPbm(const fs::path& file)
{
    Bitmap b;
    const std::string text = zv::test::readText(file);
    int header = 0;
    if (std::sscanf(text.c_str(), "P4 %d %d%n", &b.width, &b.height, &header) != 2 || b.width <= 0 || b.height <= 0) {
        ADD_FAILURE() << file << " is no PBM file";
        return {};
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(b.width) + 7) / 8;
    const std::size_t start = static_cast<std::size_t>(header) + 1;
    if (text.size() < start + rowBytes * static_cast<std::size_t>(b.height)) {
        ADD_FAILURE() << file << " is cut short";
        return {};
    }
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            const auto byte = static_cast<unsigned char>(text[start + static_cast<std::size_t>(y) * rowBytes +
                                                              static_cast<std::size_t>(x / 8)]);
            b.black.push_back(static_cast<unsigned char>((byte >> (7 - x % 8)) & 1));
        }
    }
    return b;
}

// Pixels of `image` that differ from `rendered`, a rendering at `scale`
// times the image's resolution: each image pixel is compared with the
// centre of its block. (poppler smooths images drawn at their own size; at
// four times it draws each pixel as a block.)
int differingPixels(const Bitmap& image, const Bitmap& rendered, int scale)
{
    if (rendered.width != image.width * scale || rendered.height != image.height * scale) {
        ADD_FAILURE() << "rendered " << rendered.width << "x" << rendered.height << ", image " << image.width << "x"
                      << image.height;
        return -1;
    }
    int differing = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto at = [](const Bitmap& b, int px, int py) {
                return b.black[static_cast<std::size_t>(py) * static_cast<std::size_t>(b.width) +
                               static_cast<std::size_t>(px)];
            };
            if (at(image, x, y) != at(rendered, x * scale + scale / 2, y * scale + scale / 2)) ++differing;
        }
    }
    return differing;
}

// A PGM or PPM file's samples, 8 bits each.
struct Pixmap {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string samples;
};

Pixmap readPnm(const fs::path& file)
{
    Pixmap p;
    const std::string text = zv::test::readText(file);
    char kind = 0;
    int max = 0;
    int header = 0;
    if (std::sscanf(text.c_str(), "P%c %d %d %d%n", &kind, &p.width, &p.height, &max, &header) != 4 || max != 255 ||
        (kind != '5' && kind != '6')) {
        ADD_FAILURE() << file << " is no 8-bit PGM or PPM file";
        return {};
    }
    p.channels = kind == '5' ? 1 : 3;
    const std::size_t size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) *
                             static_cast<std::size_t>(p.channels);
    const std::size_t start = static_cast<std::size_t>(header) + 1;
    if (text.size() < start + size) {
        ADD_FAILURE() << file << " is cut short";
        return {};
    }
    p.samples = text.substr(start, size);
    return p;
}

// The mean absolute difference of the samples of `image` and the centres
// of their blocks in `rendered`, drawn at `scale` times its resolution.
double meanDifference(const Pixmap& image, const Pixmap& rendered, int scale)
{
    if (rendered.width != image.width * scale || rendered.height != image.height * scale ||
        rendered.channels != image.channels || image.samples.empty()) {
        ADD_FAILURE() << "rendered " << rendered.width << "x" << rendered.height << ", image " << image.width << "x"
                      << image.height;
        return 1e9;
    }
    const auto at = [](const Pixmap& p, int x, int y, int c) {
        return static_cast<unsigned char>(
            p.samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) *
                          static_cast<std::size_t>(p.channels) +
                      static_cast<std::size_t>(c)]);
    };
    double sum = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (int c = 0; c < image.channels; ++c) {
                sum += std::abs(at(image, x, y, c) - at(rendered, x * scale + scale / 2, y * scale + scale / 2, c));
            }
        }
    }
    return sum / static_cast<double>(image.samples.size());
}

// The uncompressed 1-bit TIFF `from` written again with its pixels
// inverted and min-is-white, so that it shows the same picture.
void writeMinIsWhite(const fs::path& from, const fs::path& to)
{
    TIFF* in = TIFFOpen(from.c_str(), "r");
    ASSERT_NE(in, nullptr);
    TIFF* out = TIFFOpen(to.c_str(), "w");
    ASSERT_NE(out, nullptr);
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(kDpi));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(kDpi));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(static_cast<std::size_t>(TIFFScanlineSize(in)));
    for (uint32_t y = 0; y < height; ++y) {
        TIFFReadScanline(in, row.data(), y, 0);
        for (unsigned char& c : row) c = static_cast<unsigned char>(~c);
        TIFFWriteScanline(out, row.data(), y, 0);
    }
    TIFFClose(in);
    TIFFClose(out);
}

// A TIFF whose header claims a page of width x height pixels and whose one
// strip holds 16 bytes.
void writeClaimingSize(const fs::path& file, uint32_t width, uint32_t height, uint16_t samples)
{
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, samples == 1 ? 1 : 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    unsigned char strip[16] = {};
    TIFFWriteRawStrip(out, 0, strip, sizeof strip);
    TIFFClose(out);
}

// A PNG of colour type `colourType` (2 RGB, 3 palette, 6 RGBA) with 8-bit
// samples: `packed` the zlib stream of its filtered rows, `palette` the
// PLTE chunk's data (or empty).
std::string pngOfPacked(int width, int height, int colourType, const std::string& packed, const std::string& palette)
{
    const auto chunk = [](const char* type, const std::string& data) {
        std::string c;
        for (int shift = 24; shift >= 0; shift -= 8) c += static_cast<char>((data.size() >> shift) & 0xFF);
        const std::string body = type + data;
        c += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) c += static_cast<char>((crc >> shift) & 0xFF);
        return c;
    };
    std::string header;
    for (int v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
    }
    header += std::string{8, static_cast<char>(colourType), 0, 0, 0};
    std::string file = std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header);
    if (!palette.empty()) file += chunk("PLTE", palette);
    return file + chunk("IDAT", packed) + chunk("IEND", "");
}

// A PNG as above of `rows` unfiltered.
std::string png(int width, int height, int colourType, const std::string& rows, const std::string& palette)
{
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(size);
    return pngOfPacked(width, height, colourType, packed, palette);
}

// The zlib stream of `count` zero bytes at the best compression (about a
// thousandth of `count`), made without holding them.
std::string deflatedZeros(std::size_t count)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    static const std::vector<unsigned char> zeros(1 << 20);
    std::string out;
    unsigned char chunk[65536];
    int rc = Z_OK;
    do {
        if (z.avail_in == 0 && count > 0) {
            const std::size_t take = std::min(count, zeros.size());
            z.next_in = const_cast<unsigned char*>(zeros.data());
            z.avail_in = static_cast<uInt>(take);
            count -= take;
        }
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = deflate(&z, count == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
    } while (rc != Z_STREAM_END && rc != Z_STREAM_ERROR);
    deflateEnd(&z);
    return out;
}

// A classic little-endian TIFF of `pages` pages of width x height, each in
// one strip of `strip` as stored (compression and depth as given, gray).
// With `sharedStrip` every page's directory names the same one strip, else
// each page has its own copy of it; with `sameDirectories` the pages'
// entries are the same bytes where they name the same strip, else each
// page's /RowsPerStrip differs.
struct StripPages {
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t compression; // 8 deflate, 4 G4
    std::string strip;
    int pages;
    bool sharedStrip;
    bool sameDirectories;
};

std::string stripTiff(const StripPages& t)
{
    const auto put = [](std::string& to, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string file = "II*";
    file += '\0';
    const std::size_t strips = t.sharedStrip ? 1 : static_cast<std::size_t>(t.pages);
    const auto stripsEnd = static_cast<uint32_t>(8 + strips * t.strip.size());
    put(file, stripsEnd, 4);
    for (std::size_t i = 0; i < strips; ++i) file += t.strip;
    constexpr uint32_t kEntries = 9;
    constexpr uint32_t kDirectory = 2 + kEntries * 12 + 4;
    for (int page = 0; page < t.pages; ++page) {
        const auto stripAt =
            static_cast<uint32_t>(8 + (t.sharedStrip ? 0 : static_cast<std::size_t>(page)) * t.strip.size());
        const uint32_t rowsPerStrip = t.height + (t.sameDirectories ? 0 : static_cast<uint32_t>(page));
        const struct {
            uint16_t tag;
            uint16_t type; // 3 SHORT, 4 LONG
            uint32_t value;
        } entries[kEntries] = {
            {256, 4, t.width},  {257, 4, t.height},      {258, 3, t.bits},
            {259, 3, t.compression}, {262, 3, t.bits == 1 ? 0u : 1u}, {273, 4, stripAt},
            {277, 3, 1},        {278, 4, rowsPerStrip},  {279, 4, static_cast<uint32_t>(t.strip.size())},
        };
        put(file, kEntries, 2);
        for (const auto& e : entries) {
            put(file, e.tag, 2);
            put(file, e.type, 2);
            put(file, 1, 4);
            put(file, e.value, 4);
        }
        put(file, page + 1 < t.pages ? stripsEnd + static_cast<uint32_t>(page + 1) * kDirectory : 0, 4);
    }
    return file;
}

// 8-bit gray pages whose one deflated strip holds zeros.
std::string zeroStripTiff(uint32_t width, uint32_t height, int pages, bool shared)
{
    return stripTiff({width, height, 8, 8, deflatedZeros(static_cast<std::size_t>(width) * height), pages, shared, true});
}

// An 8 x 4 palette TIFF: the left half red, the right half blue.
void writePaletteTiff(const fs::path& file)
{
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    red[0] = 65535;
    blue[1] = 65535;
    TIFFSetField(out, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    const unsigned char row[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(out, const_cast<unsigned char*>(row), y, 0);
    TIFFClose(out);
}

// An 8 x 4 RGB TIFF with an alpha sample: the left half red at alpha 128,
// the right half opaque blue. Associated alpha stores the colour
// premultiplied, unassociated as it is.
void writeAlphaTiff(const fs::path& file, uint16_t extraSample)
{
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, &extraSample);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 4);
    const unsigned char red = extraSample == EXTRASAMPLE_ASSOCALPHA ? 128 : 255;
    std::vector<unsigned char> row;
    for (int x = 0; x < 8; ++x) {
        const std::vector<unsigned char> pixel =
            x < 4 ? std::vector<unsigned char>{red, 0, 0, 128} : std::vector<unsigned char>{0, 0, 255, 255};
        row.insert(row.end(), pixel.begin(), pixel.end());
    }
    for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(out, row.data(), y, 0);
    TIFFClose(out);
}

// How a gray page is stored.
struct GrayForm {
    int bits;
    bool tiled; // tiles of 32 x 32 pixels, else strips of 9 rows
    bool minIsWhite;
    uint16_t compression;
};

// The 8-bit gray samples `grey` at the depth of `form`, as 8-bit samples
// again: what a rendering of the stored page shows.
Pixmap quantised(const Pixmap& grey, int bits)
{
    Pixmap p = grey;
    for (char& c : p.samples) {
        const auto v = static_cast<unsigned char>(c);
        const int levels = bits >= 8 ? 256 : 1 << bits;
        const int q = bits >= 8 ? v : v * (levels - 1) / 255;
        c = static_cast<char>(bits >= 8 ? q : q * 255 / (levels - 1));
    }
    return p;
}

// `grey` (8-bit gray, 0 black) written as a gray TIFF of the given form at
// kDpi.
void writeGray(const fs::path& file, const Pixmap& grey, const GrayForm& form)
{
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const auto width = static_cast<uint32_t>(grey.width);
    const auto height = static_cast<uint32_t>(grey.height);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, form.bits);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, form.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_COMPRESSION, form.compression);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(kDpi));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(kDpi));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const uint32_t blockWidth = form.tiled ? 32 : width;
    const uint32_t blockHeight = form.tiled ? 32 : 9;
    if (form.tiled) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, blockWidth);
        TIFFSetField(out, TIFFTAG_TILELENGTH, blockHeight);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, blockHeight);
    }
    const uint32_t max = (1u << form.bits) - 1;
    // The stored value of the pixel at (x, y); beyond the page, white.
    const auto value = [&](uint32_t x, uint32_t y) -> uint32_t {
        uint32_t v = max;
        if (x < width && y < height) {
            const auto g = static_cast<unsigned char>(grey.samples[static_cast<std::size_t>(y) * width + x]);
            v = form.bits == 16 ? g * 257u : form.bits == 8 ? g : g * max / 255;
        }
        return form.minIsWhite ? max - v : v;
    };
    const std::size_t blockRow =
        (static_cast<std::size_t>(blockWidth) * static_cast<std::size_t>(form.bits) + 7) / 8;
    uint32_t block = 0;
    for (uint32_t y0 = 0; y0 < height; y0 += blockHeight) {
        for (uint32_t x0 = 0; x0 < width; x0 += blockWidth) {
            const uint32_t rows = form.tiled ? blockHeight : std::min(blockHeight, height - y0);
            std::vector<unsigned char> data(blockRow * rows, 0);
            for (uint32_t y = 0; y < rows; ++y) {
                for (uint32_t x = 0; x < blockWidth; ++x) {
                    const uint32_t v = value(x0 + x, y0 + y);
                    unsigned char* line = data.data() + y * blockRow;
                    if (form.bits == 16) {
                        const uint16_t sample = static_cast<uint16_t>(v);
                        std::memcpy(line + 2 * x, &sample, 2); // libtiff takes the machine's order
                    } else if (form.bits == 8) {
                        line[x] = static_cast<unsigned char>(v);
                    } else {
                        const uint32_t bit = x * static_cast<uint32_t>(form.bits);
                        const auto shift = static_cast<uint32_t>(8 - form.bits) - bit % 8;
                        line[bit / 8] = static_cast<unsigned char>(line[bit / 8] | v << shift);
                    }
                }
            }
            const auto size = static_cast<tmsize_t>(data.size());
            const tmsize_t written = form.tiled ? TIFFWriteEncodedTile(out, block++, data.data(), size)
                                                : TIFFWriteEncodedStrip(out, block++, data.data(), size);
            ASSERT_EQ(written, size);
        }
    }
    TIFFClose(out);
}

// Strips of each page of the TIFF file, in order.
std::vector<uint32_t> stripsPerPage(const fs::path& file)
{
    std::vector<uint32_t> strips;
    TIFF* in = TIFFOpen(file.c_str(), "r");
    if (in == nullptr) {
        ADD_FAILURE() << file << " cannot be opened";
        return strips;
    }
    do {
        strips.push_back(TIFFIsTiled(in) ? 0 : TIFFNumberOfStrips(in));
    } while (TIFFReadDirectory(in) == 1);
    TIFFClose(in);
    return strips;
}

// pdfimages -list of `pdf`: per image, its colour space, bits per component
// and encoding as "gray 1 ccitt".
std::vector<std::string> imageList(const fs::path& pdf)
{
    std::istringstream list(run("pdfimages -list " + quoted(pdf)));
    std::string line;
    std::getline(list, line); // two header lines
    std::getline(list, line);
    std::vector<std::string> images;
    while (std::getline(list, line)) {
        std::istringstream columns(line);
        std::vector<std::string> column(9);
        for (std::string& c : column) columns >> c;
        images.push_back(column[5] + " " + column[7] + " " + column[8]);
    }
    return images;
}

// A TIFF of `count` pages of one white pixel each.
void writePages(const fs::path& file, int count)
{
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (int page = 0; page < count; ++page) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1);
        unsigned char pixel = 0;
        TIFFWriteScanline(out, &pixel, 0, 0);
        TIFFWriteDirectory(out);
    }
    TIFFClose(out);
}

class ImageToPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        zv::test::writeText(scratch / "source.pdf", sourcePdf());
        const std::string src = quoted(scratch / "source.pdf");
        const std::string r = " -r " + std::to_string(kDpi) + " -singlefile ";
        run("pdftoppm -mono" + r + src + " " + quoted(scratch / "expected"));
        run("pdftoppm -mono -tiff" + r + src + " " + quoted(scratch / "mono"));
        run("pdftoppm -jpeg" + r + src + " " + quoted(scratch / "colour"));
        run("pdftoppm -png" + r + src + " " + quoted(scratch / "colour"));
    }

    // `in` converted; the output's path, after checking the call's code.
    fs::path convert(const fs::path& in, const std::string& name)
    {
        const fs::path out = scratch / name;
        EXPECT_EQ(Image2Pdf(in.c_str(), out.c_str()), PELTO_OK) << in;
        return out;
    }

    zv::test::TempDir scratch;
};

// 1-bit pages come back pixel for pixel, however they are stored: neither
// inverted nor shifted.
TEST_F(ImageToPdf, BilevelPagesRenderBackToTheirPixels)
{
    const fs::path minIsBlack = scratch / "mono.tif"; // as pdftoppm writes it
    const fs::path minIsWhite = scratch / "white.tif";
    writeMinIsWhite(minIsBlack, minIsWhite);
    struct Case {
        const char* name;
        fs::path source;
        std::string make; // writes the image from `source`; empty: the source itself
    };
    const std::vector<Case> cases = {
        {"min-is-black, uncompressed", minIsBlack, ""},
        {"min-is-white, uncompressed", minIsWhite, ""},
        {"min-is-black, G4 in one strip", minIsBlack, "tiffcp -c g4 -r 100000"},
        {"min-is-white, G4 in one strip", minIsWhite, "tiffcp -c g4 -r 100000"},
        {"min-is-white, G4 in strips of 7 rows", minIsWhite, "tiffcp -c g4 -r 7"},
        {"packbits in strips of 3 rows", minIsBlack, "tiffcp -c packbits -r 3"},
        {"LZW, fill order 2", minIsWhite, "tiffcp -c lzw -f lsb2msb"},
    };
    const Bitmap expected = readPbm(scratch / "expected.pbm");
    ASSERT_FALSE(expected.black.empty());
    constexpr int kScale = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path image = c.source;
        if (!c.make.empty()) {
            image = scratch / "case.tif";
            run(c.make + " " + quoted(c.source) + " " + quoted(image));
        }
        const fs::path pdf = convert(image, "case.tif.pdf");
        run("qpdf --check " + quoted(pdf));
        run("pdftoppm -mono -r " + std::to_string(kDpi * kScale) + " -singlefile " + quoted(pdf) + " " +
            quoted(scratch / "back"));
        EXPECT_EQ(differingPixels(expected, readPbm(scratch / "back.pbm"), kScale), 0);
    }
}

// Grey and colour images come back within a small tolerance: not
// inverted, not shifted, their channels in order.
TEST_F(ImageToPdf, GreyAndColourImagesRenderBackClose)
{
    const std::string src = quoted(scratch / "source.pdf");
    const std::string r = " -r " + std::to_string(kDpi) + " -singlefile ";
    run("pdftoppm -gray" + r + src + " " + quoted(scratch / "grey"));
    run("pdftoppm -gray -tiff" + r + src + " " + quoted(scratch / "grey"));
    run("pdftoppm" + r + src + " " + quoted(scratch / "rgb"));
    run("pdftoppm -tiff" + r + src + " " + quoted(scratch / "rgb"));
    run("tiffcp -c lzw -r 5 " + quoted(scratch / "rgb.tif") + " " + quoted(scratch / "rgb-strips.tif"));
    struct Case {
        const char* name;
        fs::path image;
        fs::path expected;
        double tolerance; // mean difference per sample
    };
    const std::vector<Case> cases = {
        {"grey TIFF", scratch / "grey.tif", scratch / "grey.pgm", 0.5},
        {"RGB TIFF", scratch / "rgb.tif", scratch / "rgb.ppm", 0.5},
        {"RGB TIFF, LZW in strips of 5 rows", scratch / "rgb-strips.tif", scratch / "rgb.ppm", 0.5},
        {"PNG", scratch / "colour.png", scratch / "rgb.ppm", 0.5},
        {"JPEG", scratch / "colour.jpg", scratch / "rgb.ppm", 4.0},
    };
    constexpr int kScale = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixmap expected = readPnm(c.expected);
        const fs::path pdf = convert(c.image, "case.pdf");
        run(std::string("pdftoppm") + (expected.channels == 1 ? " -gray" : "") + " -r " +
            std::to_string(kDpi * kScale) + " -singlefile " + quoted(pdf) + " " + quoted(scratch / "back"));
        EXPECT_LE(meanDifference(expected, readPnm(scratch / (expected.channels == 1 ? "back.pgm" : "back.ppm")), kScale),
                  c.tolerance);
    }
}

// Gray pages keep the depth they are stored at, in strips and in tiles,
// and come back as they show.
TEST_F(ImageToPdf, GrayPagesKeepTheirDepth)
{
    run("pdftoppm -gray -r " + std::to_string(kDpi) + " -singlefile " + quoted(scratch / "source.pdf") + " " +
        quoted(scratch / "grey"));
    const Pixmap grey = readPnm(scratch / "grey.pgm");
    ASSERT_FALSE(grey.samples.empty());
    struct Case {
        const char* name;
        GrayForm form;
    };
    const std::vector<Case> cases = {
        {"1-bit, tiles, min-is-white, packbits", {1, true, true, COMPRESSION_PACKBITS}},
        {"1-bit, tiles, G4", {1, true, false, COMPRESSION_CCITTFAX4}},
        {"4-bit, strips, LZW", {4, false, false, COMPRESSION_LZW}},
        {"8-bit, tiles, min-is-white, deflate", {8, true, true, COMPRESSION_ADOBE_DEFLATE}},
        {"16-bit, strips", {16, false, false, COMPRESSION_NONE}},
        {"16-bit, tiles, min-is-white, LZW", {16, true, true, COMPRESSION_LZW}},
    };
    constexpr int kScale = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = scratch / "case.tif";
        writeGray(image, grey, c.form);
        const fs::path pdf = convert(image, "case.tif.pdf");
        run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(imageList(pdf), std::vector<std::string>{"gray " + std::to_string(c.form.bits) + " image"});
        run("pdftoppm -gray -r " + std::to_string(kDpi * kScale) + " -singlefile " + quoted(pdf) + " " +
            quoted(scratch / "back"));
        EXPECT_LE(meanDifference(quantised(grey, c.form.bits), readPnm(scratch / "back.pgm"), kScale), 0.5);
    }
}

// Single-strip G4 pages are passed through and pages of several G4 strips
// decoded, in one file; every page shows the image's pixels at its size.
TEST_F(ImageToPdf, MixedG4PagesShowTheirPixels)
{
    const fs::path mono = scratch / "mono.tif";
    const fs::path white = scratch / "white.tif";
    writeMinIsWhite(mono, white);
    run("tiffcp -c g4 -r 100000 " + quoted(mono) + " " + quoted(scratch / "one.tif"));
    run("tiffcp -c g4 -r 7 " + quoted(white) + " " + quoted(scratch / "strips.tif"));
    run("tiffcp -c g4 -r 100000 " + quoted(white) + " " + quoted(scratch / "white-one.tif"));
    const fs::path three = scratch / "three.tif";
    run("tiffcp " + quoted(scratch / "one.tif") + " " + quoted(scratch / "strips.tif") + " " +
        quoted(scratch / "white-one.tif") + " " + quoted(three));
    const Bitmap expected = readPbm(scratch / "expected.pbm");
    ASSERT_FALSE(expected.black.empty());
    const auto strips = static_cast<uint32_t>((expected.height + 6) / 7);
    ASSERT_EQ(stripsPerPage(three), (std::vector<uint32_t>{1, strips, 1}));

    const fs::path pdf = convert(three, "three.tif.pdf");
    run("qpdf --check " + quoted(pdf));
    const std::string info = run("pdfinfo -f 1 -l 3 " + quoted(pdf));
    EXPECT_EQ(field(info, "Pages"), "3");
    char size[64];
    std::snprintf(size, sizeof size, "%g x %g pts", expected.width * 72.0 / kDpi, expected.height * 72.0 / kDpi);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::string pageSize = field(info, "Page    " + std::to_string(page) + " size");
        EXPECT_EQ(pageSize.substr(0, std::strlen(size)), size);
    }
    EXPECT_EQ(imageList(pdf), (std::vector<std::string>{"gray 1 ccitt", "gray 1 image", "gray 1 ccitt"}));
    constexpr int kScale = 4;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        run("pdftoppm -mono -r " + std::to_string(kDpi * kScale) + " -f " + std::to_string(page) + " -l " +
            std::to_string(page) + " -singlefile " + quoted(pdf) + " " + quoted(scratch / "back"));
        EXPECT_EQ(differingPixels(expected, readPbm(scratch / "back.pbm"), kScale), 0);
    }
}

// A file of many pages is converted one page at a time: the memory in use
// never holds more than a few pages' samples, however many pages there are.
TEST_F(ImageToPdf, PagesAreHeldOneAtATime)
{
    constexpr uint32_t kSide = 1000; // 1 MB of 8-bit gray a page
    constexpr int kPages = 16;
    const fs::path file = scratch / "noise.tif";
    {
        TIFF* out = TIFFOpen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // Noise, so that neither the file nor the document's streams shrink.
        uint32_t state = 12345;
        std::vector<unsigned char> row(kSide);
        for (int page = 0; page < kPages; ++page) {
            TIFFSetField(out, TIFFTAG_IMAGEWIDTH, kSide);
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, kSide);
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 64);
            for (uint32_t y = 0; y < kSide; ++y) {
                for (unsigned char& c : row) {
                    state = state * 1103515245u + 12345u;
                    c = static_cast<unsigned char>(state >> 24);
                }
                TIFFWriteScanline(out, row.data(), y, 0);
            }
            TIFFWriteDirectory(out);
        }
        TIFFClose(out);
    }
    const bool recording = recordAllocations();
    const std::size_t before = allocatedNow();
    const fs::path pdf = convert(file, "noise.tif.pdf");
    const std::size_t most = mostAllocated.load();
    EXPECT_EQ(field(run("pdfinfo " + quoted(pdf)), "Pages"), std::to_string(kPages));
    EXPECT_GT(fs::file_size(pdf), std::uintmax_t{kPages} * kSide * kSide);
    if (!recording) GTEST_SKIP() << "allocations are recorded in the sanitizer build only";
    EXPECT_LT(most - std::min(most, before), std::size_t{8} * kSide * kSide);
}

// Palettes are resolved and transparency shows the white page beneath.
TEST_F(ImageToPdf, PalettesAndAlpha)
{
    std::string indexed;
    std::string rgba;
    for (int y = 0; y < 4; ++y) {
        indexed += '\0';
        rgba += '\0';
        for (int x = 0; x < 8; ++x) {
            indexed += static_cast<char>(x < 4 ? 0 : 1);
            rgba += x < 4 ? std::string("\0\0\0\xFF", 4) : std::string("\0\0\0\0", 4);
        }
    }
    zv::test::writeText(scratch / "palette.png", png(8, 4, 3, indexed, std::string("\xFF\0\0\0\0\xFF", 6)));
    zv::test::writeText(scratch / "alpha.png", png(8, 4, 6, rgba, ""));
    writePaletteTiff(scratch / "palette.tif");
    writeAlphaTiff(scratch / "associated.tif", EXTRASAMPLE_ASSOCALPHA);
    writeAlphaTiff(scratch / "unassociated.tif", EXTRASAMPLE_UNASSALPHA);
    struct Case {
        const char* name;
        fs::path image;
        std::string left; // RGB of the left half, rendered
        std::string right;
    };
    // Red at alpha 128 on the white page.
    const std::string halfRed("\xFF\x7F\x7F", 3);
    const std::vector<Case> cases = {
        {"PNG with a palette", scratch / "palette.png", std::string("\xFF\0\0", 3), std::string("\0\0\xFF", 3)},
        {"PNG with alpha", scratch / "alpha.png", std::string("\0\0\0", 3), "\xFF\xFF\xFF"},
        {"TIFF with a palette", scratch / "palette.tif", std::string("\xFF\0\0", 3), std::string("\0\0\xFF", 3)},
        {"TIFF with associated alpha", scratch / "associated.tif", halfRed, std::string("\0\0\xFF", 3)},
        {"TIFF with unassociated alpha", scratch / "unassociated.tif", halfRed, std::string("\0\0\xFF", 3)},
    };
    // Each channel of the rendered pixel `at` within 3 of `expected`.
    const auto near = [](const std::string& rendered, const std::string& expected) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(static_cast<unsigned char>(rendered[c]) - static_cast<unsigned char>(expected[c])) > 3) {
                return false;
            }
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = convert(c.image, "case.pdf");
        run("qpdf --check " + quoted(pdf));
        run("pdftoppm -r 288 -singlefile " + quoted(pdf) + " " + quoted(scratch / "back"));
        const Pixmap back = readPnm(scratch / "back.ppm");
        ASSERT_EQ(back.width, 32);
        ASSERT_EQ(back.height, 16);
        EXPECT_PRED2(near, back.samples.substr((8 * 32 + 6) * 3, 3), c.left);
        EXPECT_PRED2(near, back.samples.substr((8 * 32 + 26) * 3, 3), c.right);
    }
}

// One page per image, each the image's size at its resolution.
TEST_F(ImageToPdf, OnePagePerImageAtTheImagesSize)
{
    const fs::path threePages = scratch / "three.tif";
    const fs::path mono = scratch / "mono.tif";
    run("tiffcp -c g4 " + quoted(mono) + " " + quoted(mono) + " " + quoted(mono) + " " + quoted(threePages));
    const std::string pbm = zv::test::readText(scratch / "expected.pbm");
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(pbm.c_str(), "P4 %d %d", &width, &height), 2);
    char size[64];
    std::snprintf(size, sizeof size, "%g x %g pts", width * 72.0 / kDpi, height * 72.0 / kDpi);

    struct Case {
        const char* name;
        fs::path image;
        const char* pages;
        std::string pageSize;
        const char* encoding; // of every image, as pdfimages -list names it
    };
    const std::vector<Case> cases = {
        {"three G4 pages", threePages, "3", size, "ccitt"},
        {"JPEG (JFIF density)", scratch / "colour.jpg", "1", size, "jpeg"},
        {"PNG (pHYs)", scratch / "colour.png", "1", size, "image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = convert(c.image, "case.pdf");
        run("qpdf --check " + quoted(pdf));
        const std::string info = run("pdfinfo " + quoted(pdf));
        EXPECT_EQ(field(info, "Pages"), c.pages);
        EXPECT_EQ(field(info, "Page size").substr(0, c.pageSize.size()), c.pageSize);
        // pdfimages -list: two header lines, then one line per image whose
        // ninth column is the encoding.
        std::istringstream list(run("pdfimages -list " + quoted(pdf)));
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        int images = 0;
        while (std::getline(list, line)) {
            std::istringstream columns(line);
            std::string column;
            for (int i = 0; i < 9; ++i) columns >> column;
            EXPECT_EQ(column, c.encoding) << line;
            ++images;
        }
        EXPECT_EQ(std::to_string(images), c.pages);
    }
}

// Work and memory per file are bounded before anything is decoded: a small
// file that decodes to hundreds of megabytes is refused from its headers,
// pages that share their strip are decoded once, and the bound is the
// setting's.
TEST_F(ImageToPdf, WorkPerFileIsBounded)
{
    constexpr int kSide = 9000; // RGB: 243 MB of samples from about 240 KB
    zv::test::writeText(scratch / "inflating.png",
                        pngOfPacked(kSide, kSide, 2, deflatedZeros(std::size_t{kSide} * (1 + 3 * kSide)), ""));
    // 56 million pixels a page, 100 pages: 5.6 billion pixels as pages, one
    // strip of 56 million as decoded work.
    zv::test::writeText(scratch / "shared-strip.tif", zeroStripTiff(7000, 8000, 100, true));
    // The same pages, each with a strip of its own: 100 million pixels.
    zv::test::writeText(scratch / "own-strips.tif", zeroStripTiff(1000, 1000, 100, false));
    // G4 pages passed through as stored: 100 directories that differ name one
    // strip of 64 KB, which the document would hold 100 times.
    zv::test::writeText(scratch / "g4-copies.tif",
                        stripTiff({1000, 1000, 1, 4, std::string(64 << 10, '\0'), 100, true, false}));
    EXPECT_LT(fs::file_size(scratch / "inflating.png"), 300u << 10);
    EXPECT_LT(fs::file_size(scratch / "shared-strip.tif"), 80u << 10);

    struct Case {
        const char* name;
        const char* conf; // peltoapi.conf
        const char* in;
        int code;
        std::size_t mostMiB; // allocated at once during the call
    };
    const std::vector<Case> cases = {
        {"PNG of 81 million pixels, default bound", "", "inflating.png", PELTO_E_IMAGE, 4},
        {"100 pages sharing one strip of 56 million pixels", "", "shared-strip.tif", PELTO_OK, 96},
        {"100 pages of 1 million pixels each, own strips", "", "own-strips.tif", PELTO_E_IMAGE, 4},
        {"100 G4 pages naming one strip under different directories", "", "g4-copies.tif", PELTO_E_IMAGE, 4},
        {"the shared strip over a bound of 50 million", "[Image]\nMaxPixels=50000000\n", "shared-strip.tif",
         PELTO_E_IMAGE, 4},
        {"own strips under a bound of 200 million", "[Image]\nMaxPixels=200000000\n", "own-strips.tif", PELTO_OK, 16},
        {"a bound out of range", "[Image]\nMaxPixels=12\n", "own-strips.tif", PELTO_E_CONFIG, 4},
    };
    const fs::path conf = scratch / "peltoapi.conf";
    zv::test::ScopedEnv env("PELTOAPI_CONF", conf.string());
    const fs::path out = scratch / "out.pdf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::test::writeText(conf, c.conf);
        fs::remove(out);
        const bool recording = recordAllocations();
        const std::size_t before = allocatedNow();
        EXPECT_EQ(Image2Pdf((scratch / c.in).c_str(), out.c_str()), c.code);
        const std::size_t most = mostAllocated.load();
        if (recording) {
            EXPECT_LT(most - std::min(most, before), c.mostMiB << 20);
        }
        EXPECT_EQ(fs::exists(out), c.code == PELTO_OK);
    }
    // The shared strip made one image object that every page shows.
    zv::test::writeText(conf, "");
    const fs::path shared = scratch / "shared.pdf";
    ASSERT_EQ(Image2Pdf((scratch / "shared-strip.tif").c_str(), shared.c_str()), PELTO_OK);
    EXPECT_EQ(field(run("pdfinfo " + quoted(shared)), "Pages"), "100");
    EXPECT_LT(fs::file_size(shared), 1u << 20);
    const std::string images = run("pdfimages -list " + quoted(shared) + " | awk 'NR > 2 { print $11 }' | sort -u | wc -l");
    EXPECT_EQ(images, "1\n") << "the pages' image objects";
}

// What cannot be converted gets a code and leaves nothing at the output.
TEST_F(ImageToPdf, FailuresLeaveNoOutput)
{
    const fs::path mono = scratch / "mono.tif";
    const std::string tiff = zv::test::readText(mono);
    zv::test::writeText(scratch / "truncated.tif", tiff.substr(0, tiff.size() / 2));
    const std::string colourPng = zv::test::readText(scratch / "colour.png");
    zv::test::writeText(scratch / "truncated.png", colourPng.substr(0, colourPng.size() / 2));
    zv::test::writeText(scratch / "letter.tif", "Dear reader,\n");
    writeClaimingSize(scratch / "huge-bilevel.tif", 40000, 40000, 1);
    writeClaimingSize(scratch / "huge-rgb.tif", 9000, 9000, 3);
    zv::test::writeText(scratch / "huge-header.png", png(100000, 100000, 6, "", ""));
    zv::test::writeText(scratch / "large-alpha.png", png(10000, 10000, 6, "", ""));
    // The baseline frame's height and width (SOF0: marker, length, precision).
    const std::string jpeg = zv::test::readText(scratch / "colour.jpg");
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    for (const auto& [name, size] :
         {std::pair{"huge-frame.jpg", "\xFF\xFF\xFF\xFF"}, {"large-frame.jpg", "\xEA\x60\xEA\x60"}}) {
        zv::test::writeText(scratch / name, std::string(jpeg).replace(frame + 5, 4, size));
    }
    writePages(scratch / "many-pages.tif", 10'001);
    fs::create_hard_link(mono, scratch / "hardlink");
    fs::create_symlink(mono, scratch / "symlink");

    struct Case {
        const char* name;
        fs::path in;
        fs::path out;
        int code;
    };
    const fs::path out = scratch / "out.pdf";
    const std::vector<Case> cases = {
        {"no image format", scratch / "letter.tif", out, PELTO_E_IMAGE},
        {"truncated TIFF", scratch / "truncated.tif", out, PELTO_E_IMAGE},
        {"truncated PNG", scratch / "truncated.png", out, PELTO_E_IMAGE},
        {"1-bit page claiming 40000 x 40000 pixels", scratch / "huge-bilevel.tif", out, PELTO_E_IMAGE},
        {"RGB page claiming 9000 x 9000 pixels", scratch / "huge-rgb.tif", out, PELTO_E_IMAGE},
        {"PNG whose header claims 100000 x 100000 pixels", scratch / "huge-header.png", out, PELTO_E_IMAGE},
        {"PNG of 10000 x 10000 pixels with alpha (400 MB decoded)", scratch / "large-alpha.png", out, PELTO_E_IMAGE},
        {"JPEG whose frame claims 65535 x 65535 pixels", scratch / "huge-frame.jpg", out, PELTO_E_IMAGE},
        {"JPEG whose frame claims 60000 x 60000 pixels", scratch / "large-frame.jpg", out, PELTO_E_IMAGE},
        {"TIFF of 10001 pages", scratch / "many-pages.tif", out, PELTO_E_IMAGE},
        {"missing input", scratch / "missing.tif", out, PELTO_E_INPUT_OPEN},
        {"output is the input", mono, mono, PELTO_E_SAME_FILE},
        {"output is a hard link of the input", mono, scratch / "hardlink", PELTO_E_SAME_FILE},
        {"output is a symbolic link to the input", mono, scratch / "symlink", PELTO_E_SAME_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool recording = recordAllocations();
        EXPECT_EQ(Image2Pdf(c.in.c_str(), c.out.c_str()), c.code);
        // Nothing of the size a header claims is allocated.
        if (recording) {
            EXPECT_LT(largestAllocation.load(), std::size_t{64} << 20);
        }
        if (c.out == out) {
            EXPECT_FALSE(fs::exists(out));
        }
    }
    EXPECT_EQ(zv::test::readText(mono), tiff);
}

} // namespace
