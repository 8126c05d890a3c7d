#pragma once
// Pages of a TIFF file: the images of its main directory chain.

#include <filesystem>

namespace peltoapi::detail {

// The number of pages, or PELTO_E_TIFF_OPEN (-10001) when the file cannot
// be opened as a file, PELTO_E_TIFF_NOT_TIFF (-10200) when it is no TIFF
// (no TIFF header, or libtiff cannot read its first directory, or libtiff
// cannot be loaded). libtiff's messages go to the trace, never to stderr.
int tiffPageCount(const std::filesystem::path& file);

// Registers the signature tag with libtiff (once per process; safe from any
// thread), which the caller has loaded (codecs::libtiff() is whole).
// openTiff does both before it opens a file.
void registerSignatureTag();

} // namespace peltoapi::detail
