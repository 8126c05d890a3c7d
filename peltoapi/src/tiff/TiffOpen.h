#pragma once
// libtiff's handle of an open file, opened the one way the library opens
// TIFF files: its messages to the trace, a cap on any single allocation, no
// memory mapping, the signature tag known. libtiff itself is loaded by the
// first open (codecs/Libtiff.h).

#include "codecs/Libtiff.h"

#include <zvplatform/unique_fd.h>

#include <tiffio.h>

#include <filesystem>
#include <memory>

namespace peltoapi::detail {

// No image of ours needs more in one piece; a crafted header must not make
// libtiff allocate gigabytes.
constexpr tmsize_t kMaxSingleAllocation = 256 * 1024 * 1024;

// libtiff's functions where a TIFF handle exists: only openTiff makes one,
// after libtiff was loaded whole.
inline const codecs::Libtiff& tiffLibrary()
{
    return codecs::libtiff().api;
}

struct TiffClose {
    void operator()(TIFF* p) const noexcept { tiffLibrary().closeFile(p); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// Opens the TIFF file read from `fd` (`name` for the messages); empty when
// libtiff cannot read its header or first directory. The handle owns the
// descriptor once open. Throws Error(`unloadedCode`) naming libtiff and the
// reason when libtiff cannot be loaded: the caller's code of a file it
// cannot read.
TiffHandle openTiff(zv::platform::UniqueFd fd, const std::filesystem::path& name, int unloadedCode);

} // namespace peltoapi::detail
