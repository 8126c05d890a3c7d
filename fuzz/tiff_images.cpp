// The TIFF raster reader behind Image2Pdf: any file is refused with
// PELTO_E_IMAGE or gives pages whose samples have exactly the size their
// description promises, and no page is larger than the reader's caps.

#include "FuzzSupport.h"

#include "tiff/TiffImages.h"

#include "Error.h"
#include "peltoapi.h"

#include <zvplatform/files.h>

#include <algorithm>
#include <string>

namespace {

namespace tiff = peltoapi::tiff;

// The file is opened once and its descriptor handed to RasterReader, which first gives
// descriptions of the pages and then, through read, their samples. Each description is checked by
// itself, and the pages that are read are then held against theirs by checkPage. Sizes can
// therefore be computed from a description that has already passed.
constexpr std::size_t kMaxBytes = 256u << 20;

void checkDescription(const tiff::Raster& r)
{
    ZV_FUZZ_CHECK(r.width > 0 && r.height > 0, "a page of no size");
    // Widened before the multiplication so that the product cannot overflow a narrower type. A
    // page of 10,000 by 10,000 pixels is just within the cap.
    ZV_FUZZ_CHECK(static_cast<long long>(r.width) * r.height <= 100'000'000, "a page beyond the pixel cap");
    ZV_FUZZ_CHECK(r.xDpi > 0 && r.yDpi > 0, "a page without resolution");
    // Alpha is ruled out for gray only, so an RGB page may carry it.
    if (r.components == 3) {
        ZV_FUZZ_CHECK(r.bits == 8 && !r.g4, "RGB of " + std::to_string(r.bits) + " bits");
    } else {
        ZV_FUZZ_CHECK(r.components == 1, std::to_string(r.components) + " components");
        ZV_FUZZ_CHECK(r.bits == 1 || r.bits == 2 || r.bits == 4 || r.bits == 8 || r.bits == 16,
                      "gray of " + std::to_string(r.bits) + " bits");
        ZV_FUZZ_CHECK(!r.hasAlpha, "gray with alpha");
        ZV_FUZZ_CHECK(!r.g4 || r.bits == 1, "G4 of more than one bit");
    }
    // A description holds no pixel data; samples and alpha are filled by read alone.
    ZV_FUZZ_CHECK(r.samples.empty() && r.alpha.empty(), "samples in a description");
}

void checkPage(const tiff::Raster& described, const tiff::Raster& r)
{
    ZV_FUZZ_CHECK(r.width == described.width && r.height == described.height && r.bits == described.bits &&
                      r.components == described.components && r.g4 == described.g4 &&
                      r.hasAlpha == described.hasAlpha,
                  "a page read in another form than described");
    const auto pixels = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    // A G4 strip is compressed, so its size does not follow from width and height and can only be
    // bounded. Leaving here skips no alpha check that matters, since checkDescription allows G4
    // for gray alone, and gray without alpha.
    if (r.g4) {
        ZV_FUZZ_CHECK(!r.samples.empty() && r.samples.size() <= kMaxBytes, "a G4 strip out of range");
        return;
    }
    // Rows are padded to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, and 10 RGB
    // pixels give (240 + 7) / 8 = 30. Rounding the whole page instead of each row would give too
    // small a size.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.bits) * static_cast<std::size_t>(r.components) +
         7) /
        8;
    ZV_FUZZ_CHECK(r.samples.size() == rowBytes * static_cast<std::size_t>(r.height),
                  std::to_string(r.samples.size()) + " bytes of samples");
    // Alpha is kept apart from the samples, at one byte per pixel.
    ZV_FUZZ_CHECK(r.alpha.size() == (r.hasAlpha ? pixels : 0), std::to_string(r.alpha.size()) + " bytes of alpha");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = zv::fuzz::home() / "input.tif";
    zv::fuzz::writeFile(file, data, size);
    zv::platform::UniqueFd fd = zv::platform::openRegularFile(file);
    ZV_FUZZ_CHECK(fd.valid(), "the input cannot be opened");
    try {
        tiff::RasterReader reader(std::move(fd), file);
        const auto& pages = reader.pages();
        ZV_FUZZ_CHECK(!pages.empty() && pages.size() <= tiff::RasterReader::kMaxPages,
                      std::to_string(pages.size()) + " pages");
        for (const tiff::Raster& page : pages) checkDescription(page);
        // A crafted file's pages can be many; a few reach every path.
        const std::size_t read = std::min<std::size_t>(pages.size(), 4);
        for (std::size_t p = 0; p < read; ++p) {
            // Caught page by page, so that a page refused by read does not keep the later ones
            // from being tried.
            try {
                checkPage(pages[p], reader.read(p));
            } catch (const peltoapi::Error& e) {
                ZV_FUZZ_CHECK(e.code() == PELTO_E_IMAGE, "reading page: code " + std::to_string(e.code()));
            }
        }
    } catch (const peltoapi::Error& e) {
        // Reached when the reader refuses the file as a whole. Exceptions of other types are not
        // caught and so end the run as a failure.
        ZV_FUZZ_CHECK(e.code() == PELTO_E_IMAGE, "code " + std::to_string(e.code()));
    }
    return 0;
}
