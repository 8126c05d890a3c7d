// The TIFF page counter behind GetTiffPageCount: any file gives a count or
// one of the two failures the callers know, and only a file with a TIFF
// header gives a count.

#include "FuzzSupport.h"

#include <peltoapi.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = zv::fuzz::home() / "input.tif";
    zv::fuzz::writeFile(file, data, size);
    const int pages = GetTiffPageCount(file.c_str());
    ZV_FUZZ_CHECK(pages >= 0 || pages == PELTO_E_TIFF_NOT_TIFF || pages == PELTO_E_TIFF_OPEN,
                  "code " + std::to_string(pages));
    if (pages >= 0) {
        const std::string_view head(reinterpret_cast<const char*>(data), size < 2 ? size : 2);
        ZV_FUZZ_CHECK(head == "II" || head == "MM", "a count for a file without a TIFF header");
    }
    return 0;
}
