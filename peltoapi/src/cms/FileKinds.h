#pragma once
// What a CMS-like file is, told by its content alone (callers pass names
// such as "x.p7m.processing").

#include <peltoapi/ossl/Ossl.h>

#include <filesystem>
#include <span>

namespace peltoapi::detail {

// The whole of `content` as one CMS ContentInfo (DER, BER or PEM); empty
// when it is anything else, trailing bytes included.
ossl::Ptr<CMS_ContentInfo> parseCms(std::span<const unsigned char> content);

// True for a SignedData that carries its encapsulated content of type
// `contentNid` inside (NID_undef: of any type).
bool isSignedWithContent(CMS_ContentInfo* cms, int contentNid);

// PELTO_OK when the file (DER or PEM) is a CMS SignedData that carries its
// id-data content inside (an enveloping signature, .p7m); PELTO_E_FORMAT
// when it is something else, PELTO_E_INPUT_OPEN when it cannot be read.
int envelopingCmsKind(const std::filesystem::path& file);

// PELTO_OK when the file is an RFC 3161 TimeStampResp or a bare
// TimeStampToken (SignedData of id-ct-TSTInfo); otherwise as above.
int timestampKind(const std::filesystem::path& file);

} // namespace peltoapi::detail
