#pragma once
// libtiff's handle of an open file, opened the one way the library opens
// TIFF files: its messages to the trace, a cap on any single allocation, no
// memory mapping, the signature tag known.

#include <zvplatform/unique_fd.h>

#include <tiffio.h>

#include <filesystem>
#include <memory>

namespace peltoapi::detail {

// No image of ours needs more in one piece; a crafted header must not make
// libtiff allocate gigabytes.
constexpr tmsize_t kMaxSingleAllocation = 256 * 1024 * 1024;

struct TiffClose {
    void operator()(TIFF* p) const noexcept { TIFFClose(p); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// Opens the TIFF file read from `fd` (`name` for the messages); empty when
// libtiff cannot read its header or first directory. The handle owns the
// descriptor once open.
TiffHandle openTiff(zv::platform::UniqueFd fd, const std::filesystem::path& name);

} // namespace peltoapi::detail
