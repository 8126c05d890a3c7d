/*
 * Opens libjpeg at run time and fills a table of function pointers from it, once for the whole
 * process or, through libjpegLoadError, for a trial load of a given file.
 */
#include "codecs/Libjpeg.h"

#include "codecs/LibraryFiles.h"

namespace peltoapi::codecs {

namespace {

// libjpeg from `file` into `library`, with every function of `api` bound; the
// error text when not.
std::string bindLibjpeg(zv::platform::DynamicLibrary& library, const std::filesystem::path& file, Libjpeg& api)
{
    std::string error = zv::platform::openLibrary(library, "libjpeg", file);
    // Without an open library there is nothing to look names up in.
    if (!error.empty()) return error;
    // The lookups share one error text, which is judged only after the last.
    zv::platform::bindFunction(library, "libjpeg", "jpeg_std_error", api.stdError, error);
    zv::platform::bindFunction(library, "libjpeg", "jpeg_CreateDecompress", api.createDecompress, error);
    zv::platform::bindFunction(library, "libjpeg", "jpeg_destroy_decompress", api.destroyDecompress, error);
    zv::platform::bindFunction(library, "libjpeg", "jpeg_mem_src", api.memSrc, error);
    zv::platform::bindFunction(library, "libjpeg", "jpeg_read_header", api.readHeader, error);
    return error;
}

} // namespace

const Loaded<Libjpeg>& libjpeg()
{
    // A local static is initialised once even when threads race, and a failed load is kept as
    // well.
    static const Loaded<Libjpeg> loaded = detail::loadForProcess<Libjpeg>(kLibjpegFile, bindLibjpeg);
    return loaded;
}

namespace detail {

std::string libjpegLoadError(const std::filesystem::path& file) { return loadError<Libjpeg>(file, bindLibjpeg); }

} // namespace detail

} // namespace peltoapi::codecs
