#pragma once
// libjpeg's functions as the signing library calls them: JPEG headers are
// read through this table only. libjpeg is loaded when the first JPEG image
// is read, not with the library. jpeg_create_decompress is a macro over
// jpeg_CreateDecompress: callers write createDecompress(&info,
// JPEG_LIB_VERSION, sizeof info) instead.

#include "codecs/Loading.h"

#include <cstdio>
#include <jpeglib.h>

#include <filesystem>
#include <string>

namespace peltoapi::codecs {

struct Libjpeg {
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateDecompress) createDecompress = nullptr;
    decltype(&jpeg_destroy_decompress) destroyDecompress = nullptr;
    decltype(&jpeg_mem_src) memSrc = nullptr;
    decltype(&jpeg_read_header) readHeader = nullptr;
};

// The process's libjpeg: the file the build was made against, loaded and bound
// by the first call (safe from any thread), never unloaded. When it cannot
// be loaded or lacks a function, `error` says so and nothing may be called:
// callers refuse the image with the code of an image they cannot read.
const Loaded<Libjpeg>& libjpeg();

namespace detail {

// libjpeg loaded from `file` and bound into a table of its own, then closed
// again: the error text, empty when every function is there.
std::string libjpegLoadError(const std::filesystem::path& file);

} // namespace detail

} // namespace peltoapi::codecs
