#pragma once
// libtiff's functions as the signing library calls them: every TIFF file
// is opened, read and closed through this table. libtiff (with the
// compression libraries it brings) is loaded when the first TIFF file is
// opened, not with the library: most calls never read a TIFF file.

#include "codecs/Loading.h"

#include <tiffio.h>

#include <filesystem>
#include <string>

namespace peltoapi::codecs {

struct Libtiff {
    decltype(&TIFFClose) closeFile = nullptr;
    decltype(&TIFFSetTagExtender) setTagExtender = nullptr;
    decltype(&TIFFMergeFieldInfo) mergeFieldInfo = nullptr;
    decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc = nullptr;
    decltype(&TIFFOpenOptionsFree) openOptionsFree = nullptr;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) openOptionsSetErrorHandlerExtR = nullptr;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) openOptionsSetWarningHandlerExtR = nullptr;
    decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) openOptionsSetMaxSingleMemAlloc = nullptr;
    decltype(&TIFFFdOpenExt) fdOpenExt = nullptr;
    decltype(&TIFFNumberOfDirectories) numberOfDirectories = nullptr;
    decltype(&TIFFLastDirectory) lastDirectory = nullptr;
    decltype(&TIFFReadDirectory) readDirectory = nullptr;
    decltype(&TIFFSetDirectory) setDirectory = nullptr;
    decltype(&TIFFCurrentDirOffset) currentDirOffset = nullptr;
    decltype(&TIFFGetField) getField = nullptr;
    decltype(&TIFFGetFieldDefaulted) getFieldDefaulted = nullptr;
    decltype(&TIFFFileno) fileNumber = nullptr;
    decltype(&TIFFIsTiled) isTiled = nullptr;
    decltype(&TIFFIsBigTIFF) isBigTiff = nullptr;
    decltype(&TIFFIsByteSwapped) isByteSwapped = nullptr;
    decltype(&TIFFSwabShort) swabShort = nullptr;
    decltype(&TIFFSwabLong8) swabLong8 = nullptr;
    decltype(&TIFFNumberOfStrips) numberOfStrips = nullptr;
    decltype(&TIFFGetStrileByteCount) getStrileByteCount = nullptr;
    decltype(&TIFFReadRawStrip) readRawStrip = nullptr;
    decltype(&TIFFReadEncodedStrip) readEncodedStrip = nullptr;
    decltype(&TIFFTileSize) tileSize = nullptr;
    decltype(&TIFFTileRowSize) tileRowSize = nullptr;
    decltype(&TIFFComputeTile) computeTile = nullptr;
    decltype(&TIFFReadEncodedTile) readEncodedTile = nullptr;
    decltype(&TIFFRGBAImageOK) rgbaImageOk = nullptr;
    decltype(&TIFFRGBAImageBegin) rgbaImageBegin = nullptr;
    decltype(&TIFFRGBAImageEnd) rgbaImageEnd = nullptr;
    decltype(&TIFFReadRGBAImageOriented) readRgbaImageOriented = nullptr;
};

// The process's libtiff: the file the build was made against, loaded and bound
// by the first call (safe from any thread), never unloaded. When it cannot
// be loaded or lacks a function, `error` says so and nothing may be called:
// callers refuse the image with the code of an image they cannot read.
const Loaded<Libtiff>& libtiff();

namespace detail {

// libtiff loaded from `file` and bound into a table of its own, then closed
// again: the error text, empty when every function is there.
std::string libtiffLoadError(const std::filesystem::path& file);

} // namespace detail

} // namespace peltoapi::codecs
