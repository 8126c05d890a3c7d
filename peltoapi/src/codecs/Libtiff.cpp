/*
 * Opens libtiff at run time and binds its functions by name into a table of pointers. libtiff()
 * does this once for the process and hands out the same result from then on. libtiffLoadError()
 * sends a file of the caller's choice through the same bindLibtiff, so both demand the same set of
 * functions.
 */
#include "codecs/Libtiff.h"

#include "codecs/LibraryFiles.h"

namespace peltoapi::codecs {

namespace {

// libtiff from `file` into `library`, with every function of `api` bound; the
// error text when not.
std::string bindLibtiff(zv::platform::DynamicLibrary& library, const std::filesystem::path& file, Libtiff& api)
{
    std::string error = zv::platform::openLibrary(library, "libtiff", file);
    // Returns before the lookups, which need an open library.
    if (!error.empty()) return error;
    // No lookup is checked by itself; the shared error text returned at the end tells whether the
    // table may be used.
    zv::platform::bindFunction(library, "libtiff", "TIFFClose", api.closeFile, error);
    // The extender is a setting of the loaded library as a whole, not of one open TIFF, so it
    // affects each file opened later through this copy of libtiff.
    zv::platform::bindFunction(library, "libtiff", "TIFFSetTagExtender", api.setTagExtender, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFMergeFieldInfo", api.mergeFieldInfo, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFOpenOptionsAlloc", api.openOptionsAlloc, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFOpenOptionsFree", api.openOptionsFree, error);
    // The handlers set through open options belong to the TIFF opened with them, unlike libtiff's
    // global handlers, so files read side by side can report errors separately.
    zv::platform::bindFunction(library, "libtiff", "TIFFOpenOptionsSetErrorHandlerExtR", api.openOptionsSetErrorHandlerExtR, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFOpenOptionsSetWarningHandlerExtR", api.openOptionsSetWarningHandlerExtR,
                 error);
    zv::platform::bindFunction(library, "libtiff", "TIFFOpenOptionsSetMaxSingleMemAlloc", api.openOptionsSetMaxSingleMemAlloc, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFFdOpenExt", api.fdOpenExt, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFNumberOfDirectories", api.numberOfDirectories, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFLastDirectory", api.lastDirectory, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFReadDirectory", api.readDirectory, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFSetDirectory", api.setDirectory, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFCurrentDirOffset", api.currentDirOffset, error);
    // TIFFGetField and TIFFGetFieldDefaulted are variadic: the compiler does not check that the
    // pointers passed fit the tag, so each caller must match them to the tag's type.
    zv::platform::bindFunction(library, "libtiff", "TIFFGetField", api.getField, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFGetFieldDefaulted", api.getFieldDefaulted, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFFileno", api.fileNumber, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFIsTiled", api.isTiled, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFIsBigTIFF", api.isBigTiff, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFIsByteSwapped", api.isByteSwapped, error);
    // The swab functions reverse the bytes of a value in place: a short of 0x1234 becomes 0x3412.
    zv::platform::bindFunction(library, "libtiff", "TIFFSwabShort", api.swabShort, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFSwabLong8", api.swabLong8, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFNumberOfStrips", api.numberOfStrips, error);
    // Strile stands for strip or tile, so this one function serves both layouts.
    zv::platform::bindFunction(library, "libtiff", "TIFFGetStrileByteCount", api.getStrileByteCount, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFReadRawStrip", api.readRawStrip, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFReadEncodedStrip", api.readEncodedStrip, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFTileSize", api.tileSize, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFTileRowSize", api.tileRowSize, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFComputeTile", api.computeTile, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFReadEncodedTile", api.readEncodedTile, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFRGBAImageOK", api.rgbaImageOk, error);
    // A successful TIFFRGBAImageBegin must be paired with TIFFRGBAImageEnd, which releases what it
    // set up.
    zv::platform::bindFunction(library, "libtiff", "TIFFRGBAImageBegin", api.rgbaImageBegin, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFRGBAImageEnd", api.rgbaImageEnd, error);
    zv::platform::bindFunction(library, "libtiff", "TIFFReadRGBAImageOriented", api.readRgbaImageOriented, error);
    return error;
}

} // namespace

const Loaded<Libtiff>& libtiff()
{
    // Initialised by the first caller while other threads wait; a load error is stored too and not
    // tried again.
    static const Loaded<Libtiff> loaded = detail::loadForProcess<Libtiff>(kLibtiffFile, bindLibtiff);
    return loaded;
}

namespace detail {

// Leaves the process-wide table of libtiff() untouched.
std::string libtiffLoadError(const std::filesystem::path& file) { return loadError<Libtiff>(file, bindLibtiff); }

} // namespace detail

} // namespace peltoapi::codecs
