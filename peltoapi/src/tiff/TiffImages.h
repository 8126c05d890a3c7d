#pragma once
// The pages of a TIFF file as pixels, for turning them into PDF pages.

#include <zvplatform/unique_fd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace peltoapi::tiff {

// One page: the form of its samples and, once read, the samples.
struct Raster {
    int width = 0; // pixels
    int height = 0;
    int components = 0; // 1 gray, 3 RGB
    // 1, 2, 4, 8 or 16 for gray, as stored; 8 for RGB.
    int bits = 8;
    // The page's one G4 strip passed through as stored, of `g4Bytes`.
    bool g4 = false;
    std::uint64_t g4Bytes = 0;
    // A G4 page whose coded black pixels show white (min-is-black).
    bool blackIs1 = false;
    // The page has an alpha sample: `alpha` holds it, 8 bits a pixel, rows
    // from the top, and `samples` are not premultiplied.
    bool hasAlpha = false;
    // Pixels per inch; 72 where the file gives no resolution.
    double xDpi = 72;
    double yDpi = 72;
    // Rows from the top, each padded to whole bytes, 16-bit samples with
    // their high byte first; 0 is black. For a G4 page: its one strip as
    // stored. Empty in a page's description.
    std::string samples;
    std::string alpha;
    // The bytes of the page's directory entries: every tag with the offsets
    // of its strips or tiles. Pages whose entries are the same bytes show
    // the same pixels, which are then decoded once. Empty where the entries
    // cannot be read or are many.
    std::string directory;
};

// The pages of the main directory chain of one open TIFF file. Every page is
// described when the reader is made, so that a page that cannot be shown is
// refused before anything is written; its samples are read one page at a
// time, when asked for.
//
// 1-bit, 2-, 4-, 8- and 16-bit gray pages keep their depth, in strips or
// tiles; a single-strip G4 page (fill order 1, no uncompressed mode) is
// kept as stored; everything else is read as 8-bit RGB through libtiff's
// RGBA reader (palettes resolved, alpha apart). Throws Error
// (PELTO_E_IMAGE) for a file that is no TIFF or whose page cannot be read,
// and for a page of more than 100 million pixels or whose samples would
// need more than 256 MiB, before anything of that size is allocated.
class RasterReader {
public:
    // Reads the file open at `fd` (`name` for the messages), which the
    // reader owns from now on.
    RasterReader(zv::platform::UniqueFd fd, const std::filesystem::path& name);
    ~RasterReader();
    RasterReader(const RasterReader&) = delete;
    RasterReader& operator=(const RasterReader&) = delete;

    // The pages' descriptions, in order; never empty.
    const std::vector<Raster>& pages() const noexcept;
    // Page `page` with its samples, in the form its description gives.
    Raster read(std::size_t page);

    // The most pages a file may have: each page's description and PDF
    // objects are held until the document is written.
    static constexpr std::size_t kMaxPages = 10'000;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace peltoapi::tiff
