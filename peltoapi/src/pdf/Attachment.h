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

// The largest file attached. Attachments are copied into the output in
// chunks, never held whole; the limit bounds the time and the disk space of
// one call (the output is written beside the document before it replaces
// it) and what readers of the document have to take in.
constexpr std::uint64_t kMaxAttachmentSize = 256ull * 1024 * 1024;

// Adds `file` to the update under its file name (made unique in the name
// tree by " (2)", " (3)", ... when taken). Returns the name used. The file
// is opened here and its size taken from that descriptor; its bytes are
// copied when the update is written or serialised, which then fails with
// PdfError (InputOpen) when the file was written to or changed its size
// meanwhile. Throws PdfError: InputOpen (not a readable regular
// file), InvalidArgument (larger than kMaxAttachmentSize),
// CertifiedNoChanges and CertifiedNoSuchChange (a certified document, see
// Certification.h).
std::string addAttachment(IncrementalUpdate& update, const std::filesystem::path& file);

// Embeds `file` into `document` by one incremental update written to
// `target` (atomically). Returns the name the file is listed under. Throws
// as addAttachment and IncrementalUpdate::write.
std::string attachFile(PdfDocument& document, const std::filesystem::path& file, const std::filesystem::path& target);

} // namespace peltoapi::pdf
