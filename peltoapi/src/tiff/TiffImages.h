#pragma once
// The pages of a TIFF file as pixels, for turning them into PDF pages.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace peltoapi::tiff {

struct Raster {
    int width = 0; // pixels
    int height = 0;
    int components = 0; // 1 gray, 3 RGB
    int bits = 8;       // 1 or 8; 1 only for gray
    // Rows from the top, each padded to whole bytes; 0 is black. For a G4
    // page passed through: the page's one strip as stored.
    std::string samples;
    bool g4 = false;
    // A G4 page whose coded black pixels show white (min-is-black).
    bool blackIs1 = false;
    // 8-bit alpha, rows from the top, when some pixel is not opaque.
    std::optional<std::string> alpha;
    // Pixels per inch; 72 where the file gives no resolution.
    double xDpi = 72;
    double yDpi = 72;
};

// Hands every page of the main directory chain to `page`, in order, one
// page held at a time. 1-bit and 8-bit gray pages in
// strips keep their depth; everything else is read as RGB (palettes
// resolved, alpha apart). Throws Error (PELTO_E_IMAGE) for a file that is
// no TIFF or a page that cannot be read, and for a page of more than
// 100 million pixels or whose samples would need more than 256 MiB.
void readRasters(const std::filesystem::path& file, const std::function<void(Raster&&)>& page);

} // namespace peltoapi::tiff
