#pragma once
// The signatures of a PDF: the form fields whose value is a signature
// dictionary, in signing order. Every PDF function that addresses a
// signature by number (counting, reading fields, checking) uses this list,
// so that signature n means the same everywhere.

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace peltoapi::detail {

struct PdfSignature {
    std::string fieldName;             // fully qualified field name
    std::vector<long long> byteRange;  // as in the dictionary; empty when unreadable
    // Where the signed bytes end (the largest offset + length of the byte
    // range); the largest value when the range cannot be read, so that such
    // a signature sorts last.
    long long byteRangeEnd = std::numeric_limits<long long>::max();
    int objectNumber = 0;              // of the signature dictionary; 0 when direct
    int generation = 0;
};

// The signatures of `file`, numbered from 0 in signing order: ordered by
// where their byte range ends (a later signature covers more of the file),
// ties in the order of the form's fields. A signature dictionary that two
// fields share counts once. PELTO_OK, or PELTO_E_INPUT_OPEN (cannot be
// read), PELTO_E_FORMAT (no PDF), PELTO_E_ENCRYPTED (needs a password),
// PELTO_E_DAMAGED (cannot be parsed); `error` says why.
int listPdfSignatures(const std::filesystem::path& file, std::vector<PdfSignature>& signatures,
                      std::string* error = nullptr);

} // namespace peltoapi::detail
