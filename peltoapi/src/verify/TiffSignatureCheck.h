#pragma once
// The checks of the signatures inside a TIFF document, numbered from 0 page
// by page and, within a page, in signing order (tiff/TiffSignatures.h).
//
// Signature n is valid when its CMS value holds, under the options, over
// the signed bytes of its page as the document stands now: its image data,
// its fixed tags, its page number and the document's page count. A changed
// pixel, a changed geometry or a page added or removed anywhere makes it
// invalid; a later signature of any page does not.

#include "verify/CheckStatus.h"
#include "verify/SignatureCheck.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace peltoapi::verify {

// CheckTiffSignature. An index out of range is PELTO_E_INDEX_RANGE.
CheckStatus checkTiffSignature(const std::filesystem::path& file, int index, const CheckOptions& options);

// GetSignatureCertField for signature `index` of the TIFF `file`: the keys
// of signerField. Returns 0 or a code; `value` is empty then.
int tiffSignerField(const std::filesystem::path& file, int index, std::string_view key, std::string& value);

} // namespace peltoapi::verify
