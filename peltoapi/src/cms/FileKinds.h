#pragma once
// What a CMS-like file is, told by its content alone (callers pass names
// such as "x.p7m.processing").

#include <filesystem>

namespace peltoapi::detail {

// PELTO_OK when the file (DER or PEM) is a CMS SignedData that carries its
// id-data content inside (an enveloping signature, .p7m); PELTO_E_FORMAT
// when it is something else, PELTO_E_INPUT_OPEN when it cannot be read.
int envelopingCmsKind(const std::filesystem::path& file);

// PELTO_OK when the file is an RFC 3161 TimeStampResp or a bare
// TimeStampToken (SignedData of id-ct-TSTInfo); otherwise as above.
int timestampKind(const std::filesystem::path& file);

} // namespace peltoapi::detail
