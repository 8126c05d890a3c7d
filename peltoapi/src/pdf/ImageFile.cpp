#include "ImageFile.h"

#include "PdfError.h"

#include <zvplatform/files.h>

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace peltoapi::pdf {

namespace {

constexpr std::size_t kMaxFile = 64u << 20;

PdfImage imageOf(std::string bytes, const std::filesystem::path& name)
{
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return detail::readJpeg(std::move(bytes));
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n", 8) == 0) return detail::readPng(bytes);
    throw PdfError(PdfErrorKind::Image, "the file " + name.string() + " is neither a JPEG nor a PNG image");
}

} // namespace

PdfImage readImage(const std::filesystem::path& path)
{
    std::string bytes;
    std::string error;
    if (!zv::platform::readFile(path.string(), kMaxFile, bytes, &error)) {
        throw PdfError(PdfErrorKind::Image, "the image " + path.string() + " cannot be read: " + error);
    }
    return imageOf(std::move(bytes), path);
}

PdfImage readImage(int fd, const std::filesystem::path& name)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw PdfError(PdfErrorKind::Image, "the image " + name.string() + " cannot be read");
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFile) {
            throw PdfError(PdfErrorKind::Image, "the image " + name.string() + " is larger than 64 MiB");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return imageOf(std::move(bytes), name);
}

std::string detail::deflate(const std::string& data)
{
    if (data.size() > ULONG_MAX / 2) throw PdfError(PdfErrorKind::Image, "the image is too large");
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw PdfError(PdfErrorKind::Image, "the image's samples cannot be compressed");
    }
    out.resize(size);
    return out;
}

} // namespace peltoapi::pdf
