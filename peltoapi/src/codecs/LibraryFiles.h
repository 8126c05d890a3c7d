#pragma once
// The image library files the build was made against, as absolute paths
// under their ABI names (set by the build in LibraryFiles.cpp). Apart from
// the loading code so that a test program can name files of its own (its
// definitions are linked before the library's archive is searched).

namespace peltoapi::codecs {

extern const char* const kLibtiffFile;
extern const char* const kLibpngFile;
extern const char* const kLibjpegFile;

} // namespace peltoapi::codecs
