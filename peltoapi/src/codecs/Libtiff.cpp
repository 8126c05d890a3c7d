#include "codecs/Libtiff.h"

#include "codecs/LibraryFiles.h"

namespace peltoapi::codecs {

namespace {

// libtiff from `file` into `library`, with every function of `api` bound; the
// error text when not.
std::string bindLibtiff(zv::platform::DynamicLibrary& library, const std::filesystem::path& file, Libtiff& api)
{
    std::string error = detail::openLibrary(library, "libtiff", file);
    if (!error.empty()) return error;
    detail::bind(library, "libtiff", "TIFFClose", api.closeFile, error);
    detail::bind(library, "libtiff", "TIFFSetTagExtender", api.setTagExtender, error);
    detail::bind(library, "libtiff", "TIFFMergeFieldInfo", api.mergeFieldInfo, error);
    detail::bind(library, "libtiff", "TIFFOpenOptionsAlloc", api.openOptionsAlloc, error);
    detail::bind(library, "libtiff", "TIFFOpenOptionsFree", api.openOptionsFree, error);
    detail::bind(library, "libtiff", "TIFFOpenOptionsSetErrorHandlerExtR", api.openOptionsSetErrorHandlerExtR, error);
    detail::bind(library, "libtiff", "TIFFOpenOptionsSetWarningHandlerExtR", api.openOptionsSetWarningHandlerExtR,
                 error);
    detail::bind(library, "libtiff", "TIFFOpenOptionsSetMaxSingleMemAlloc", api.openOptionsSetMaxSingleMemAlloc, error);
    detail::bind(library, "libtiff", "TIFFFdOpenExt", api.fdOpenExt, error);
    detail::bind(library, "libtiff", "TIFFNumberOfDirectories", api.numberOfDirectories, error);
    detail::bind(library, "libtiff", "TIFFLastDirectory", api.lastDirectory, error);
    detail::bind(library, "libtiff", "TIFFReadDirectory", api.readDirectory, error);
    detail::bind(library, "libtiff", "TIFFSetDirectory", api.setDirectory, error);
    detail::bind(library, "libtiff", "TIFFCurrentDirOffset", api.currentDirOffset, error);
    detail::bind(library, "libtiff", "TIFFGetField", api.getField, error);
    detail::bind(library, "libtiff", "TIFFGetFieldDefaulted", api.getFieldDefaulted, error);
    detail::bind(library, "libtiff", "TIFFFileno", api.fileNumber, error);
    detail::bind(library, "libtiff", "TIFFIsTiled", api.isTiled, error);
    detail::bind(library, "libtiff", "TIFFIsBigTIFF", api.isBigTiff, error);
    detail::bind(library, "libtiff", "TIFFIsByteSwapped", api.isByteSwapped, error);
    detail::bind(library, "libtiff", "TIFFSwabShort", api.swabShort, error);
    detail::bind(library, "libtiff", "TIFFSwabLong8", api.swabLong8, error);
    detail::bind(library, "libtiff", "TIFFNumberOfStrips", api.numberOfStrips, error);
    detail::bind(library, "libtiff", "TIFFGetStrileByteCount", api.getStrileByteCount, error);
    detail::bind(library, "libtiff", "TIFFReadRawStrip", api.readRawStrip, error);
    detail::bind(library, "libtiff", "TIFFReadEncodedStrip", api.readEncodedStrip, error);
    detail::bind(library, "libtiff", "TIFFTileSize", api.tileSize, error);
    detail::bind(library, "libtiff", "TIFFTileRowSize", api.tileRowSize, error);
    detail::bind(library, "libtiff", "TIFFComputeTile", api.computeTile, error);
    detail::bind(library, "libtiff", "TIFFReadEncodedTile", api.readEncodedTile, error);
    detail::bind(library, "libtiff", "TIFFRGBAImageOK", api.rgbaImageOk, error);
    detail::bind(library, "libtiff", "TIFFRGBAImageBegin", api.rgbaImageBegin, error);
    detail::bind(library, "libtiff", "TIFFRGBAImageEnd", api.rgbaImageEnd, error);
    detail::bind(library, "libtiff", "TIFFReadRGBAImageOriented", api.readRgbaImageOriented, error);
    return error;
}

} // namespace

const Loaded<Libtiff>& libtiff()
{
    static const Loaded<Libtiff> loaded = detail::loadForProcess<Libtiff>(kLibtiffFile, bindLibtiff);
    return loaded;
}

namespace detail {

std::string libtiffLoadError(const std::filesystem::path& file) { return loadError<Libtiff>(file, bindLibtiff); }

} // namespace detail

} // namespace peltoapi::codecs
