#pragma once
// libpng's functions as the signing library calls them: PNG images are
// decoded through this table only. libpng is loaded when the first PNG
// image is read, not with the library. png_jmpbuf is a macro over
// png_set_longjmp_fn: callers write *setLongjmpFn(png, std::longjmp,
// sizeof(std::jmp_buf)) instead.

#include "codecs/Loading.h"

#include <png.h>

#include <filesystem>
#include <string>

namespace peltoapi::codecs {

struct Libpng {
    decltype(&png_create_read_struct) createReadStruct = nullptr;
    decltype(&png_create_info_struct) createInfoStruct = nullptr;
    decltype(&png_destroy_read_struct) destroyReadStruct = nullptr;
    decltype(&png_set_longjmp_fn) setLongjmpFn = nullptr;
    decltype(&png_longjmp) longJump = nullptr;
    decltype(&png_error) error = nullptr;
    decltype(&png_get_error_ptr) getErrorPtr = nullptr;
    decltype(&png_get_io_ptr) getIoPtr = nullptr;
    decltype(&png_set_read_fn) setReadFn = nullptr;
    decltype(&png_set_user_limits) setUserLimits = nullptr;
    decltype(&png_read_info) readInfo = nullptr;
    decltype(&png_get_image_width) getImageWidth = nullptr;
    decltype(&png_get_image_height) getImageHeight = nullptr;
    decltype(&png_get_pHYs) getPhys = nullptr;
    decltype(&png_set_expand) setExpand = nullptr;
    decltype(&png_set_strip_16) setStrip16 = nullptr;
    decltype(&png_set_interlace_handling) setInterlaceHandling = nullptr;
    decltype(&png_read_update_info) readUpdateInfo = nullptr;
    decltype(&png_get_channels) getChannels = nullptr;
    decltype(&png_get_rowbytes) getRowbytes = nullptr;
    decltype(&png_read_image) readImage = nullptr;
    decltype(&png_read_end) readEnd = nullptr;
};

// The process's libpng: the file the build was made against, loaded and bound
// by the first call (safe from any thread), never unloaded. When it cannot
// be loaded or lacks a function, `error` says so and nothing may be called:
// callers refuse the image with the code of an image they cannot read.
const Loaded<Libpng>& libpng();

namespace detail {

// libpng loaded from `file` and bound into a table of its own, then closed
// again: the error text, empty when every function is there.
std::string libpngLoadError(const std::filesystem::path& file);

} // namespace detail

} // namespace peltoapi::codecs
