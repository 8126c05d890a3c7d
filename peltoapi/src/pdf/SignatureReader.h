#pragma once
// The signatures of a PDF as its form lists them, in signing order.

#include "PdfDocument.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peltoapi::pdf {

struct SignatureInfo {
    std::string fieldName; // full name of the field
    // Texts of the signature dictionary in UTF-8; empty when absent.
    std::string name;
    std::string reason;
    std::string location;
    std::string date; // /M as it stands, "D:..."
    std::string filter;    // "/Adobe.PPKLite"
    std::string subFilter; // "/ETSI.CAdES.detached", "/ETSI.RFC3161", ...
    std::vector<std::int64_t> byteRange;
    // /Contents as stored: the DER value followed by its padding.
    std::string contents;
    // The DocMDP permission (1, 2 or 3) when this is the document's
    // certification (Certification.h); nothing for an approval signature.
    std::optional<int> certification;

    // Whether /ByteRange is four non-negative numbers starting at 0 whose
    // ranges follow each other.
    bool hasValidByteRange() const noexcept;
    // End of the signed bytes: where this signature's revision ends (0 for
    // an invalid /ByteRange).
    std::uint64_t revisionEnd() const noexcept;
    // /Contents cut to the length of the DER value it starts with (all of
    // it when that length cannot be read).
    std::string_view value() const noexcept;
};

// Every signed signature field of the form (a /Sig field with a signature
// dictionary as its value), ordered by the end of their byte ranges, which
// is the order they were signed in; fields with an invalid /ByteRange come
// last. Throws PdfError (Damaged) when the form cannot be read.
std::vector<SignatureInfo> readSignatures(PdfDocument& document);

// Orders signatures as readSignatures gives them: by the end of their byte
// ranges, those with an invalid /ByteRange last, the order of the form kept
// among equals.
void sortInSigningOrder(std::vector<SignatureInfo>& signatures);

// The signatures of the PDF `path` as readSignatures gives them for the
// document PdfDocument::open(path) opens, and the document's size: read by
// the library's own reader where it takes the document (PlainDocument.h),
// else the qpdf way. Callers
// ask for a document's signatures field by field, one call each, so the
// answer for a document of at most kRememberedDocumentSize bytes is kept
// with the bytes it was read from: a later call whose file holds the same
// bytes is answered from it without parsing the document again. Throws as
// open() and readSignatures.
struct DocumentSignatures {
    std::uint64_t size = 0;
    std::vector<SignatureInfo> signatures;
};
inline constexpr std::uint64_t kRememberedDocumentSize = std::uint64_t{1} << 20;
std::shared_ptr<const DocumentSignatures> documentSignatures(const std::filesystem::path& path);
// The same for a document already open: its bytes as its own descriptor
// reads them decide whether the remembered answer holds.
std::shared_ptr<const DocumentSignatures> documentSignatures(PdfDocument& document);

} // namespace peltoapi::pdf
