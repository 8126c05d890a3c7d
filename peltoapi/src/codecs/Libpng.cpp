/*
 * Opens libpng at run time and binds its functions by name into a table of pointers. bindLibpng
 * does the work for both entry points: libpng() keeps one result for the process, while
 * libpngLoadError() runs the same steps on a given file and hands back only the error text.
 */
#include "codecs/Libpng.h"

#include "codecs/LibraryFiles.h"

namespace peltoapi::codecs {

namespace {

// libpng from `file` into `library`, with every function of `api` bound; the
// error text when not.
std::string bindLibpng(zv::platform::DynamicLibrary& library, const std::filesystem::path& file, Libpng& api)
{
    std::string error = zv::platform::openLibrary(library, "libpng", file);
    // Stops here because no function can be looked up in a library that did not open.
    if (!error.empty()) return error;
    // Each pointer takes its type from png.h but its address from a name in a string, so the
    // compiler cannot notice a name paired with the wrong member. A member added to the table
    // needs a line here too, or it stays nullptr.
    zv::platform::bindFunction(library, "libpng", "png_create_read_struct", api.createReadStruct, error);
    zv::platform::bindFunction(library, "libpng", "png_create_info_struct", api.createInfoStruct, error);
    zv::platform::bindFunction(library, "libpng", "png_destroy_read_struct", api.destroyReadStruct, error);
    zv::platform::bindFunction(library, "libpng", "png_set_longjmp_fn", api.setLongjmpFn, error);
    zv::platform::bindFunction(library, "libpng", "png_longjmp", api.longJump, error);
    zv::platform::bindFunction(library, "libpng", "png_error", api.error, error);
    zv::platform::bindFunction(library, "libpng", "png_get_error_ptr", api.getErrorPtr, error);
    zv::platform::bindFunction(library, "libpng", "png_get_io_ptr", api.getIoPtr, error);
    zv::platform::bindFunction(library, "libpng", "png_set_read_fn", api.setReadFn, error);
    zv::platform::bindFunction(library, "libpng", "png_set_user_limits", api.setUserLimits, error);
    zv::platform::bindFunction(library, "libpng", "png_read_info", api.readInfo, error);
    zv::platform::bindFunction(library, "libpng", "png_get_image_width", api.getImageWidth, error);
    zv::platform::bindFunction(library, "libpng", "png_get_image_height", api.getImageHeight, error);
    zv::platform::bindFunction(library, "libpng", "png_get_pHYs", api.getPhys, error);
    zv::platform::bindFunction(library, "libpng", "png_set_expand", api.setExpand, error);
    zv::platform::bindFunction(library, "libpng", "png_set_strip_16", api.setStrip16, error);
    zv::platform::bindFunction(library, "libpng", "png_set_interlace_handling", api.setInterlaceHandling, error);
    // libpng wants this call after the transformations are chosen and before the row size is asked
    // for. A 16-bit RGBA row of 10 pixels takes 80 bytes, but 40 once stripped to 8 bits.
    zv::platform::bindFunction(library, "libpng", "png_read_update_info", api.readUpdateInfo, error);
    zv::platform::bindFunction(library, "libpng", "png_get_channels", api.getChannels, error);
    zv::platform::bindFunction(library, "libpng", "png_get_rowbytes", api.getRowbytes, error);
    zv::platform::bindFunction(library, "libpng", "png_read_image", api.readImage, error);
    zv::platform::bindFunction(library, "libpng", "png_read_end", api.readEnd, error);
    return error;
}

} // namespace

const Loaded<Libpng>& libpng()
{
    // The first call pays for the load, and later calls return the same object, a failed one
    // included.
    static const Loaded<Libpng> loaded = detail::loadForProcess<Libpng>(kLibpngFile, bindLibpng);
    return loaded;
}

namespace detail {

std::string libpngLoadError(const std::filesystem::path& file) { return loadError<Libpng>(file, bindLibpng); }

} // namespace detail

} // namespace peltoapi::codecs
