#pragma once
// Reading an enveloping signature held in memory: its content, and whether
// its signatures hold over that content.

#include <peltoapi/ossl/Ossl.h>

#include <span>
#include <string>

namespace peltoapi::cms {

// The content of a CMS SignedData (DER, BER or PEM) that carries id-data
// content inside; `content` is a view into `cms`.
struct EmbeddedContent {
    ossl::Ptr<CMS_ContentInfo> cms;
    std::span<const unsigned char> content;
};
// Throws CmsError (PELTO_E_FORMAT) for anything else, a detached signature
// included.
EmbeddedContent readEmbeddedContent(std::span<const unsigned char> data);

// PELTO_OK when `data` is a CMS SignedData with content inside and the
// signature of every signer holds over it (signature value, signed
// attributes, message digest, signing-certificate attributes). Whether the
// signers' certificates are trusted is not asked here. Otherwise
// PELTO_E_FORMAT (no SignedData with content), PELTO_E_SIG_NONE (no signer)
// or PELTO_E_SIG_INVALID, and `why` (when given) says why.
int verifyEmbeddedContent(std::span<const unsigned char> data, std::string* why = nullptr);

} // namespace peltoapi::cms
