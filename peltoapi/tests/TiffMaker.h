#pragma once
// Small TIFF files written with libtiff, for the tests of the TIFF entry
// points: grey pages that differ from each other, so that every page's
// signature covers bytes of its own.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>

namespace peltoapi::test {

// `file` as a TIFF of `pages` grey 8x2 pages, page p (from 0) all of the
// shade 40 * p + 1.
inline void writeGreyTiff(const std::filesystem::path& file, int pages)
{
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tif, nullptr) << file;
    for (int p = 0; p < pages; ++p) {
        unsigned char row[8];
        for (unsigned char& c : row) c = static_cast<unsigned char>(40 * p + 1);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

} // namespace peltoapi::test
