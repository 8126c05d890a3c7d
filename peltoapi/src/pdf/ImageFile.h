#pragma once
// Images for the appearances of visible fields, read from JPEG and PNG
// files into what a PDF image XObject needs: a JPEG is passed through as
// it stands (DCTDecode), a PNG is decoded and deflated anew (FlateDecode),
// its transparency becoming a soft mask.

#include <filesystem>
#include <optional>
#include <string>

namespace peltoapi::pdf {

struct PdfImage {
    int width = 0;  // pixels
    int height = 0;
    int components = 0;   // 1 gray, 3 RGB, 4 CMYK
    int bitsPerComponent = 8; // 1 only for gray, where 0 is black
    std::string filter;   // "/DCTDecode", "/FlateDecode" or "/CCITTFaxDecode"
    std::string decodeParms; // the filter's parameters, PDF text; empty for none
    std::string data;     // the encoded samples, bitsPerComponent each
    // Pixels per inch, across and down; 72 where the file gives none.
    double xDpi = 72;
    double yDpi = 72;
    // An Adobe JPEG in CMYK stores its samples inverted.
    bool invertedCmyk = false;
    // The alpha channel, deflated 8-bit gray samples, when the image has one
    // that is not opaque everywhere.
    std::optional<std::string> alpha;
};

// Reads the JPEG or PNG file at `path`, told apart by content. Throws
// PdfError (Image) for a file that cannot be read, is of another format, is
// broken, or holds more than 100 million pixels or 64 MiB, or whose decoded
// samples would need more than 256 MiB.
PdfImage readImage(const std::filesystem::path& path);
// The same for the file open at `fd`, read from its start (`name` for the
// messages); the descriptor stays the caller's. A PNG of more than
// `maxPixels` pixels is refused from its header, before anything is
// decoded (a JPEG is passed through, never decoded, and is not held to it).
PdfImage readImage(int fd, const std::filesystem::path& name, long long maxPixels);

namespace detail {
// The most pixels an image may have: its samples are held in memory.
constexpr long long kMaxPixelsDefault = 100'000'000;
PdfImage readJpeg(std::string bytes);
PdfImage readPng(const std::string& bytes, long long maxPixels = kMaxPixelsDefault);
// zlib's deflate of `data`, at zlib's fastest level: samples are deflated
// once per conversion, and a higher level costs many times the decoding
// for a few per cent of size. The output grows as it is made, so that
// samples that shrink much need little memory.
std::string deflate(const std::string& data);
std::string deflate(const unsigned char* data, std::size_t size);
constexpr long long kMaxPixels = kMaxPixelsDefault;
// The most bytes its decoded samples may take in one piece.
constexpr std::size_t kMaxDecodedBytes = 256u << 20;
} // namespace detail

} // namespace peltoapi::pdf
