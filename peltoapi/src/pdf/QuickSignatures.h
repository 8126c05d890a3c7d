#pragma once
// Private to the PDF component: the signatures of a plain PDF read without
// qpdf, for a check that would otherwise load qpdf only to list them.
//
// The reader takes a document only where it is sure to give what
// PdfDocument::open() followed by readSignatures() gives, field for field:
// cross-reference tables in every revision (no streams, no /XRefStm), no
// encryption, the header at the start, a startxref that qpdf finds and that
// names a table, every section and entry as qpdf reads them without a
// warning, and every object that qpdf would read on the way (the catalog,
// the form, its fields and kids, their values, the signature dictionaries
// and what they name, the catalog's /Perms; and the page tree's root) found
// at its offset in the plain syntax of ObjectScan.h. Texts are converted to
// UTF-8 as qpdf converts them. A document that ends in bytes after its last
// %%EOF is read as open() reads it: as a whole when qpdf finds its startxref,
// else as the revision that ends at that %%EOF.
//
// Anything else gives nullopt: the caller then opens the document with
// qpdf, which reads it (or says what is wrong with it) as before.

#include "FileIo.h"
#include "SignatureReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace peltoapi::pdf {

struct QuickRead {
    // The file's size (PdfDocument::size()).
    std::uint64_t size = 0;
    // Where its last revision ends (PdfDocument::lastRevisionEnd()).
    std::uint64_t lastRevisionEnd = 0;
    // As readSignatures() gives them, in its order.
    std::vector<SignatureInfo> signatures;
};

// Reads the signatures of the document in the first `size` bytes of `fd`
// (the file's size: bytes beyond it are never read). nullopt for a document
// this reader does not take, and when the file cannot be read; never throws
// for what the file holds.
std::optional<QuickRead> readSignaturesQuickly(const detail::UniqueFd& fd, std::uint64_t size);

} // namespace peltoapi::pdf
