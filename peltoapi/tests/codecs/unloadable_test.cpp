// Image libraries that cannot serve: this program names its own library
// files (below), one missing and one without the functions, and every
// reader of an image refuses it with the code of an image it cannot read,
// naming the library and the reason, call after call.

#include "codecs/LibraryFiles.h"

#include "Error.h"
#include "pdf/ImageFile.h"
#include "peltoapi.h"
#include "tiff/TiffImages.h"
#include "tiff/TiffPages.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <zvplatform/files.h>

#include <fstream>
#include <functional>
#include <string>

// Linked before the library's archive is searched, these stand for the
// files the build found.
namespace peltoapi::codecs {
const char* const kLibtiffFile = "/nonexistent/libtiff.so.6";
const char* const kLibpngFile = ZV_TEST_LIBZ_FILE; // loads, but has none of libpng's functions
const char* const kLibjpegFile = "/nonexistent/libjpeg.so.62";
} // namespace peltoapi::codecs

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// The code and text of what `call` throws; PELTO_OK when nothing.
std::pair<int, std::string> refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const peltoapi::Error& e) {
        return {e.code(), e.what()};
    }
    return {PELTO_OK, ""};
}

TEST(UnloadableImageLibraries, RefuseTheImageWithItsCode)
{
    zv::test::TempDir scratch;
    const fs::path tiff = scratch / "page.tif";
    const fs::path png = scratch / "image.png";
    const fs::path jpeg = scratch / "image.jpg";
    write(tiff, std::string("II*\0\x08\0\0\0", 8));
    write(png, std::string("\x89PNG\r\n\x1A\n", 8) + std::string(32, '\0'));
    write(jpeg, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(32, '\0'));

    const auto readRaster = [&] {
        peltoapi::tiff::RasterReader reader(zv::platform::openRegularFile(tiff), tiff);
    };
    const auto readImage = [](const fs::path& file) {
        return [file] {
            const zv::platform::UniqueFd fd = zv::platform::openRegularFile(file);
            peltoapi::pdf::readImage(fd.get(), file, 1000);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* reason;
    };
    const Case cases[] = {
        {"TIFF", readRaster, "libtiff cannot be loaded from /nonexistent/libtiff.so.6: "},
        {"PNG", readImage(png), " has no function png_create_read_struct"},
        {"JPEG", readImage(jpeg), "libjpeg cannot be loaded from /nonexistent/libjpeg.so.62: "},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", call " + std::to_string(round + 1));
            const auto [code, text] = refusal(c.call);
            EXPECT_EQ(code, PELTO_E_IMAGE);
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        // Counting pages is the one reader that returns its code.
        EXPECT_EQ(peltoapi::detail::tiffPageCount(tiff), PELTO_E_TIFF_NOT_TIFF);
    }
}

} // namespace
