#pragma once
// A PDF whose signatures the library reads itself (QuickSignatures.h),
// without the engine: the file's descriptor, through which every later read
// of the check goes (so that the bytes hashed are the bytes read), and what
// the reader found. Documents the reader does not take are opened the
// qpdf way (PdfDocument::open), which reads or refuses them as always.

#include "FileIo.h"
#include "PdfDocument.h"
#include "QuickSignatures.h"
#include "SignatureReader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace peltoapi::pdf {

struct PlainDocument {
    std::shared_ptr<detail::UniqueFd> fd;
    QuickRead read;

    // The first `length` bytes from `offset`, in chunks; throws PdfError
    // (InvalidArgument past the end, InputOpen when the file has become
    // shorter), as PdfDocument::readBase.
    void readBase(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const;
};

// The document at `path` when the library's own reader takes it; nullopt
// otherwise (a file that cannot be opened too: open() says why). What the
// reader made of a document of at most kRememberedDocumentSize bytes is
// kept with its bytes, as documentSignatures keeps its answers, and a
// file holding the same bytes is answered from it.
std::optional<PlainDocument> openPlain(const std::filesystem::path& path);

// documentSignatures(path) for a document openPlain takes; nullptr
// otherwise.
std::shared_ptr<const DocumentSignatures> plainDocumentSignatures(const std::filesystem::path& path);

} // namespace peltoapi::pdf
