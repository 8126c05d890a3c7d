#pragma once
// The checks of the signatures inside a PDF document, numbered from 0 in
// signing order as the PDF component lists them (readSignatures).
//
// Signature n is valid when its /ByteRange covers every byte of its
// revision (from the start of the file to the end of the revision, the
// /Contents value alone left out, and that value is the one its signature
// dictionary holds), the revision it ends is a readable document that holds
// that signature, every later revision kept what it signed (see
// pdf/RevisionCompare.h), and its CMS value holds over the covered bytes
// under the options (chain, validity model, revocation).

#include "verify/CheckStatus.h"
#include "verify/SignatureCheck.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace peltoapi::verify {

// CheckSignatureExt. An index out of range is PELTO_E_INDEX_RANGE.
CheckStatus checkPdfSignature(const std::filesystem::path& file, int index, const CheckOptions& options);

// GetSignatureCertField for signature `index` of the PDF `file`: the keys of
// signerField. Returns 0 or a code; `value` is empty then.
int pdfSignerField(const std::filesystem::path& file, int index, std::string_view key, std::string& value);

} // namespace peltoapi::verify
