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
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pdf = peltoapi::pdf;

enum class ImageKind { Tiff, Other };

// What the first bytes of the regular file `in` say it is. Throws Error
// (PELTO_E_INPUT_OPEN) when it is no regular file that can be read.
ImageKind kindOf(const fs::path& in, struct stat& st)
{
    zv::platform::UniqueFd fd = zv::platform::openRegularFile(in);
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        throw peltoapi::Error(PELTO_E_INPUT_OPEN, "the image " + in.string() + " cannot be opened");
    }
    unsigned char h[4] = {};
    ssize_t got = 0;
    do {
        got = ::pread(fd.get(), h, sizeof h, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw peltoapi::Error(PELTO_E_INPUT_OPEN, "the image " + in.string() + " cannot be read");
    const bool little = got == 4 && h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0;
    const bool big = got == 4 && h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43);
    return little || big ? ImageKind::Tiff : ImageKind::Other;
}

pdf::PdfImage pdfImage(peltoapi::tiff::Raster&& raster)
{
    pdf::PdfImage image;
    image.width = raster.width;
    image.height = raster.height;
    image.components = raster.components;
    image.bitsPerComponent = raster.bits;
    image.xDpi = raster.xDpi;
    image.yDpi = raster.yDpi;
    if (raster.g4) {
        // The page's bits as stored; BlackIs1 keeps a min-is-black page from
        // coming out inverted.
        image.filter = "/CCITTFaxDecode";
        image.decodeParms = "<< /K -1 /Columns " + std::to_string(raster.width) + " /Rows " +
                            std::to_string(raster.height) + (raster.blackIs1 ? " /BlackIs1 true" : "") + " >>";
        image.data = std::move(raster.samples);
        return image;
    }
    image.filter = "/FlateDecode";
    image.data = pdf::detail::deflate(raster.samples);
    if (raster.alpha) image.alpha = pdf::detail::deflate(*raster.alpha);
    return image;
}

void raiseOutputWrite(const std::string& message)
{
    throw peltoapi::Error(PELTO_E_OUTPUT_WRITE, message);
}

int convert(const char* entry, const fs::path& in, const fs::path& out)
{
    struct stat input {};
    const ImageKind kind = kindOf(in, input);
    struct stat existing {};
    if (::stat(out.c_str(), &existing) == 0 && existing.st_dev == input.st_dev && existing.st_ino == input.st_ino) {
        trace(kTraceError, entry, "the output " + out.string() + " is the input");
        return PELTO_E_SAME_FILE;
    }
    std::vector<pdf::PdfImage> images;
    if (kind == ImageKind::Tiff) {
        peltoapi::tiff::readRasters(in, [&images](peltoapi::tiff::Raster&& r) { images.push_back(pdfImage(std::move(r))); });
    } else {
        images.push_back(pdf::readImage(in));
    }
    const std::string document = pdf::imageDocument(images);
    peltoapi::io::OutputFile output(out, &raiseOutputWrite);
    output.append({reinterpret_cast<const unsigned char*>(document.data()), document.size()});
    output.commit();
    return PELTO_OK;
}

} // namespace

extern "C" {

int Image2Pdf(const char* in, const char* out)
{
    static constexpr const char* entry = "Image2Pdf";
    const int rc = guarded(entry, [&] {
        callSettings(entry, false);
        if (in == nullptr || *in == '\0' || out == nullptr || *out == '\0') return PELTO_E_INVALID_ARGUMENT;
        return convert(entry, in, out);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // extern "C"
