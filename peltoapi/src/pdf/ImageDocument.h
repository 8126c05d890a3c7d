#pragma once
// A new PDF document that shows images, one page per image, each page the
// image's size at its own resolution.

#include "pdf/ImageFile.h"

#include <string>
#include <vector>

namespace peltoapi::pdf {

// The whole document, as bytes. Throws PdfError (Image) when there is no
// image or an image's size or resolution is out of range.
std::string imageDocument(const std::vector<PdfImage>& images);

} // namespace peltoapi::pdf
