/*
 * Loads a whole image file into memory, from a path or an open descriptor, and hands it to the
 * JPEG or PNG reader that its leading bytes select. Both ways in share one size limit and one
 * format check, and failures surface as PdfError of kind Image. The zlib compression here stands
 * apart from that path and works in bounded pieces.
 */
#include "ImageFile.h"

#include "PdfError.h"

#include <zvplatform/files.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace peltoapi::pdf {

namespace {

constexpr std::size_t kMaxFile = 64u << 20;

PdfImage imageOf(std::string bytes, const std::filesystem::path& name, long long maxPixels)
{
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) return detail::readJpeg(std::move(bytes));
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n", 8) == 0) {
        return detail::readPng(bytes, maxPixels);
    }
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
    return imageOf(std::move(bytes), path, detail::kMaxPixels);
}

PdfImage readImage(int fd, const std::filesystem::path& name, long long maxPixels)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // The count of bytes gathered so far is the file offset, so reading starts at 0 wherever
        // the descriptor stands, and pread leaves its position unmoved.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw PdfError(PdfErrorKind::Image, "the image " + name.string() + " cannot be read");
        if (got == 0) break;
        // Checked before appending, so `bytes` never outgrows the limit; exactly 64 MiB still
        // passes.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFile) {
            throw PdfError(PdfErrorKind::Image, "the image " + name.string() + " is larger than 64 MiB");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return imageOf(std::move(bytes), name, maxPixels);
}

std::string detail::deflate(const std::string& data)
{
    return deflate(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

std::string detail::deflate(const unsigned char* data, std::size_t size)
{
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw PdfError(PdfErrorKind::Image, "zlib cannot be set up");
    // Declared only after deflateInit succeeded; frees zlib's state on a throw too.
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    std::string out;
    unsigned char chunk[65536];
    std::size_t left = size;
    z.next_in = const_cast<unsigned char*>(data);
    int rc = Z_OK;
    do {
        if (z.avail_in == 0 && left > 0) {
            // avail_in is a uInt, narrower than size_t on 64-bit platforms: 2.5 GiB goes in as 1,
            // 1 and 0.5 GiB, next_in advancing by itself.
            const auto take = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
            z.avail_in = take;
            left -= take;
        }
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        // Z_FINISH starts with the last piece and repeats until Z_STREAM_END; empty input gets it
        // at once and still yields a complete stream.
        rc = ::deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) throw PdfError(PdfErrorKind::Image, "the image's samples cannot be compressed");
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
    } while (rc != Z_STREAM_END);
    return out;
}

} // namespace peltoapi::pdf
