#pragma once
// Embedding a file into a PDF as an attachment, in an incremental update:
// an embedded-file stream, its /Filespec dictionary, and an entry in the
// document's embedded-files name tree. Every earlier entry of the catalog
// and of the name tree stays as it was; the update only adds.

#include "IncrementalUpdate.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace peltoapi::pdf {

// Attachments are held in memory while the update is written.
constexpr std::uint64_t kMaxAttachmentSize = 256ull * 1024 * 1024;

// Adds `file` to the update under its file name (made unique in the name
// tree by " (2)", " (3)", ... when taken). Returns the name used. Throws
// PdfError: InputOpen (not a readable regular file), InvalidArgument (larger
// than kMaxAttachmentSize).
std::string addAttachment(IncrementalUpdate& update, const std::filesystem::path& file);

} // namespace peltoapi::pdf
