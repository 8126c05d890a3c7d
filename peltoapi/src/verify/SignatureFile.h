#pragma once
// Signature files told by their content (callers pass names such as
// "x.pdf.p7s.processing"): detached and enveloping CMS (DER or PEM), RFC
// 3161 time-stamp replies and bare tokens; their checks and the fields of
// their signer's certificate.

#include "verify/CheckStatus.h"
#include "verify/SignatureCheck.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace peltoapi::verify {

// CheckDetachedSignatureExt: a detached CMS checked over `document`; an
// enveloping CMS checked over its content, which must equal `document`
// (PELTO_E_CONTENT_MISMATCH); a time-stamp reply or token whose token is
// checked and whose imprint must be `document`'s digest.
CheckStatus checkSignatureFile(const std::filesystem::path& document, const std::filesystem::path& signatureFile,
                               const CheckOptions& options);

// CheckTsrExt: `replyFile` is a time-stamp reply or a bare token, checked
// over `document` as checkSignatureFile checks one; any other file is
// PELTO_E_FORMAT.
CheckStatus checkTimestampFile(const std::filesystem::path& document, const std::filesystem::path& replyFile,
                               const CheckOptions& options);

// CheckEnvelopedSignatureExt: `file` is an enveloping CMS, checked over its
// content.
CheckStatus checkEnvelopingFile(const std::filesystem::path& file, const CheckOptions& options);

// A field of the certificate that signed `file` (for a time-stamp reply or
// token, the TSA's): the keys of store::certField and "HASHALGO" (the dotted
// OID of the digest algorithm). With `timestampOnly` anything but a reply or
// token is PELTO_E_FORMAT. Returns 0 or a code; `value` is empty then.
int signerField(const std::filesystem::path& file, std::string_view key, bool timestampOnly, std::string& value);

// The same field of the first signer of the SignedData `cms` (null:
// PELTO_E_SIG_NONE).
int signerFieldOf(CMS_ContentInfo* cms, std::string_view key, std::string& value);

} // namespace peltoapi::verify
