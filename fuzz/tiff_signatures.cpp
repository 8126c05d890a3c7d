// The reader of the library's TIFF signatures: the directory chain, each
// page's signature tag and the signed-bytes builder, on any input. Whatever
// it reads, it must answer with PELTO_E_FORMAT or PELTO_E_DAMAGED or a
// layout, and a layout must take one more signature per page such that the
// result reads back with those signatures added and every page signing the
// same bytes as before (each page that could be read before).

#include "FuzzSupport.h"

#include "tiff/TiffSignatures.h"

#include "Error.h"
#include "peltoapi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace tiff = peltoapi::tiff;

// The signed bytes of a page into `out`; false when the page cannot be
// read, which must be for damage alone.
bool signedBytes(tiff::Bytes file, const tiff::Layout& layout, std::size_t page, std::vector<unsigned char>& out)
{
    try {
        tiff::signedBytes(file, layout, page,
                          [&out](tiff::Bytes chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); });
        return true;
    } catch (const peltoapi::Error& e) {
        ZV_FUZZ_CHECK(e.code() == PELTO_E_DAMAGED, "signed bytes: code " + std::to_string(e.code()));
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const tiff::Bytes file(data, size);
    tiff::Layout layout;
    try {
        layout = tiff::readLayout(file);
    } catch (const peltoapi::Error& e) {
        ZV_FUZZ_CHECK(e.code() == PELTO_E_FORMAT || e.code() == PELTO_E_DAMAGED, "code " + std::to_string(e.code()));
        return 0;
    }
    ZV_FUZZ_CHECK(!layout.pages.empty(), "a layout without pages");
    // The signed bytes of a crafted file can be many times its size;
    // one page in a few is enough to reach every path of the builder.
    const std::size_t pages = std::min<std::size_t>(layout.pages.size(), 8);
    std::vector<std::vector<unsigned char>> before(pages);
    std::vector<bool> readable(pages);
    for (std::size_t p = 0; p < pages; ++p) readable[p] = signedBytes(file, layout, p, before[p]);

    const std::vector<std::vector<unsigned char>> added(layout.pages.size(),
                                                        std::vector<unsigned char>{0x30, 0x03, 0x02, 0x01, 0x07});
    std::vector<unsigned char> signedFile;
    try {
        signedFile = tiff::withSignatures(file, layout, added);
    } catch (const peltoapi::Error& e) {
        ZV_FUZZ_CHECK(e.code() == PELTO_E_TOO_LARGE || e.code() == PELTO_E_DAMAGED,
                      "adding signatures: code " + std::to_string(e.code()));
        return 0;
    }
    const tiff::Layout after = tiff::readLayout(signedFile);
    ZV_FUZZ_CHECK(after.pages.size() == layout.pages.size(), "the signed file has another number of pages");
    ZV_FUZZ_CHECK(after.signatureCount() == layout.signatureCount() + layout.pages.size(),
                  "the signed file has not one more signature per page");
    for (std::size_t p = 0; p < pages; ++p) {
        // A value that pointed past the end may point into what was
        // appended; only a page that could be signed must stay as it was.
        if (!readable[p]) continue;
        std::vector<unsigned char> now;
        ZV_FUZZ_CHECK(signedBytes(signedFile, after, p, now), "page " + std::to_string(p) + " unreadable once signed");
        ZV_FUZZ_CHECK(now == before[p], "adding a signature changed what page " + std::to_string(p) + " signs");
    }
    return 0;
}
