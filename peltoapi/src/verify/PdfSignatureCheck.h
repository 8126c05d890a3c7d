#pragma once
// The checks of the signatures inside a PDF document, numbered from 0 in
// signing order as the PDF component lists them (readSignatures).
//
// Signature n is valid when its /ByteRange covers every byte of its
// revision (from the start of the file to the end of the revision, the
// /Contents value alone left out, and that value is the one its signature
// dictionary holds), the revision it ends is a readable document that holds
// that signature, every later revision kept what it signed and, for the
// document's certification, what its DocMDP permission allows (see
// pdf/RevisionCompare.h), and its CMS value holds over the covered bytes
// under the options (chain, validity model, revocation).
//
// Whatever the status, the description says so when the file holds bytes
// after the end of the last signed revision: a later unsigned revision, or
// bytes appended after the last revision (padding after the last %%EOF).

#include "verify/CheckStatus.h"
#include "verify/SignatureCheck.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace peltoapi::verify {

// The sentence for bytes of the file that no signature covers.
inline constexpr const char* kUnsignedBytesSentence =
    "Das Dokument enthält nach der letzten unterschriebenen Revision Bytes, die keine Unterschrift abdeckt.";

// CheckSignatureExt. An index out of range is PELTO_E_INDEX_RANGE.
CheckStatus checkPdfSignature(const std::filesystem::path& file, int index, const CheckOptions& options);

// GetSignatureCertField for signature `index` of the PDF `file`: the keys of
// signerField. Returns 0 or a code; `value` is empty then.
int pdfSignerField(const std::filesystem::path& file, int index, std::string_view key, std::string& value);

} // namespace peltoapi::verify
