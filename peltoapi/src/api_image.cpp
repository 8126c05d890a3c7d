// Image2Pdf: an image file turned into a new PDF document, one page per
// image, each page the image's size at its own resolution. The kind of image
// is told by its content, never by its name (the engines name their output
// after the source, "x.tif.pdf"). Input and output must not be one file;
// nothing is left at the output when the call fails.

#include "EntryPoint.h"

#include "io/FileIo.h"
#include "pdf/ImageDocument.h"
#include "pdf/ImageFile.h"
#include "tiff/TiffImages.h"

#include <zvplatform/files.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pdf = peltoapi::pdf;
namespace tiff = peltoapi::tiff;

enum class ImageKind { Tiff, Other };

// What the first bytes of the open file say it is.
ImageKind kindOf(int fd, const fs::path& in)
{
    unsigned char h[4] = {};
    ssize_t got = 0;
    do {
        got = ::pread(fd, h, sizeof h, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw peltoapi::Error(PELTO_E_INPUT_OPEN, "the image " + in.string() + " cannot be read");
    const bool little = got == 4 && h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0;
    const bool big = got == 4 && h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43);
    return little || big ? ImageKind::Tiff : ImageKind::Other;
}

pdf::ImagePage pageOf(const tiff::Raster& raster)
{
    pdf::ImagePage page;
    page.width = raster.width;
    page.height = raster.height;
    page.components = raster.components;
    page.bitsPerComponent = raster.bits;
    page.xDpi = raster.xDpi;
    page.yDpi = raster.yDpi;
    page.softMask = raster.hasAlpha;
    if (raster.g4) {
        // The page's bits as stored; BlackIs1 keeps a min-is-black page from
        // coming out inverted.
        page.filter = "/CCITTFaxDecode";
        page.decodeParms = "<< /K -1 /Columns " + std::to_string(raster.width) + " /Rows " +
                           std::to_string(raster.height) + (raster.blackIs1 ? " /BlackIs1 true" : "") + " >>";
    } else {
        page.filter = "/FlateDecode";
    }
    return page;
}

// The pages of a TIFF file, read when the document's writer reaches them:
// the samples of one page (and its mask) are held at a time. A page whose
// directory is the same bytes as an earlier page's shows that page's image
// object, decoded once. Before anything is decoded, the pixels that will be
// decoded (every page not passed through as G4 nor shown by an earlier one)
// are counted against `maxPixels`, and the G4 strips that will be copied
// against the file's size: strips of a sound file lie apart, so more means
// that pages name the same coded data under different directories, which
// would make a small file a huge document.
class TiffPages {
public:
    TiffPages(peltoapi::io::UniqueFd fd, const fs::path& name, long long maxPixels, std::uint64_t fileSize)
        : reader_(std::move(fd), name)
    {
        std::unordered_map<std::string_view, std::size_t> firstOf;
        long long decoded = 0;
        std::uint64_t copied = 0;
        for (const tiff::Raster& r : reader_.pages()) {
            pdf::ImagePage page = pageOf(r);
            const std::size_t n = pages_.size();
            if (!r.directory.empty()) {
                const auto [it, added] = firstOf.try_emplace(r.directory, n);
                if (!added) page.sameImageAs = it->second;
            }
            if (page.sameImageAs == pdf::ImagePage::kOwnImage && r.g4) {
                copied += r.g4Bytes;
                if (copied > fileSize) {
                    throw peltoapi::Error(PELTO_E_IMAGE, "the pages of " + name.string() +
                                                             " name the same coded data more than once");
                }
            }
            if (page.sameImageAs == pdf::ImagePage::kOwnImage && !r.g4) {
                decoded += static_cast<long long>(r.width) * r.height;
                if (decoded > maxPixels) {
                    throw peltoapi::Error(PELTO_E_IMAGE, "the image " + name.string() + " has more than " +
                                                             std::to_string(maxPixels) +
                                                             " pixels to decode ([Image] MaxPixels)");
                }
            }
            pages_.push_back(std::move(page));
        }
    }

    const std::vector<pdf::ImagePage>& pages() const { return pages_; }

    std::string data(std::size_t page, bool mask)
    {
        if (page != cachedPage_) {
            cachedPage_ = SIZE_MAX;
            cached_ = {};
            tiff::Raster r = reader_.read(page);
            cached_.data = r.g4 ? std::move(r.samples) : pdf::detail::deflate(r.samples);
            r.samples = {};
            if (r.hasAlpha) cached_.mask = pdf::detail::deflate(r.alpha);
            cachedPage_ = page;
        }
        return mask ? cached_.mask : cached_.data;
    }

private:
    tiff::RasterReader reader_;
    std::vector<pdf::ImagePage> pages_;
    struct {
        std::string data;
        std::string mask;
    } cached_;
    std::size_t cachedPage_ = SIZE_MAX;
};

void raiseOutputWrite(const std::string& message)
{
    throw peltoapi::Error(PELTO_E_OUTPUT_WRITE, message);
}

// Writes the document of `pages` to `out`; nothing is left there when a
// page fails on the way.
void writeDocument(const fs::path& out, const std::vector<pdf::ImagePage>& pages, const pdf::ImageData& data)
{
    peltoapi::io::OutputFile output(out, &raiseOutputWrite);
    pdf::writeImageDocument(pages, data, [&output](std::span<const unsigned char> bytes) { output.append(bytes); });
    output.commit();
}

int convert(const char* entry, const fs::path& in, const fs::path& out, long long maxPixels)
{
    // The input is opened once: the check against the output and every read
    // look at that one file, whatever is renamed meanwhile.
    struct stat input {};
    peltoapi::io::UniqueFd fd = zv::platform::openRegularFile(in, nullptr, &input);
    if (!fd.valid()) throw peltoapi::Error(PELTO_E_INPUT_OPEN, "the image " + in.string() + " cannot be opened");
    struct stat existing {};
    if (::stat(out.c_str(), &existing) == 0 && existing.st_dev == input.st_dev && existing.st_ino == input.st_ino) {
        trace(kTraceError, entry, "the output " + out.string() + " is the input");
        return PELTO_E_SAME_FILE;
    }
    if (kindOf(fd.get(), in) == ImageKind::Tiff) {
        TiffPages tiffPages(std::move(fd), in, maxPixels, static_cast<std::uint64_t>(input.st_size));
        writeDocument(out, tiffPages.pages(),
                      [&tiffPages](std::size_t page, bool mask) { return tiffPages.data(page, mask); });
    } else {
        pdf::PdfImage image = pdf::readImage(fd.get(), in, maxPixels);
        fd.reset();
        pdf::ImagePage page;
        page.width = image.width;
        page.height = image.height;
        page.components = image.components;
        page.bitsPerComponent = image.bitsPerComponent;
        page.filter = image.filter;
        page.decodeParms = image.decodeParms;
        page.xDpi = image.xDpi;
        page.yDpi = image.yDpi;
        page.invertedCmyk = image.invertedCmyk;
        page.softMask = image.alpha.has_value();
        writeDocument(out, {page}, [&image](std::size_t, bool mask) { return mask ? *image.alpha : image.data; });
    }
    return PELTO_OK;
}

} // namespace

extern "C" {

int Image2Pdf(const char* in, const char* out)
{
    static constexpr const char* entry = "Image2Pdf";
    const int rc = guarded(entry, [&] {
        const auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (in == nullptr || *in == '\0' || out == nullptr || *out == '\0') return PELTO_E_INVALID_ARGUMENT;
        return convert(entry, in, out, settings->imageMaxPixels);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // extern "C"
