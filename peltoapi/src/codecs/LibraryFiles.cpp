/*
 * Fixes the image library paths from macros that the build defines.
 */
#include "codecs/LibraryFiles.h"

namespace peltoapi::codecs {

const char* const kLibtiffFile = ZV_LIBTIFF_FILE;
const char* const kLibpngFile = ZV_LIBPNG_FILE;
const char* const kLibjpegFile = ZV_LIBJPEG_FILE;

} // namespace peltoapi::codecs
