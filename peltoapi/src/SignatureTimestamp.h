#pragma once
// Signature time stamps (CAdES/PAdES -T): the token an RFC 3161 TSA gives
// for the digest of a signature value, carried by the signature as its
// unsigned id-aa-timeStampToken attribute.

#include "cms/SignedData.h"

#include <peltoapi/settings/Settings.h>

#include <string>

namespace peltoapi::detail {

// The SignedDataOptions hook that asks `url` (an address setTsServerUrl
// took) for a token over the signature value, digested with `md`, and
// takes only a token that answers the request (status granted, imprint,
// nonce, the token's own signature). Every failure of the exchange throws
// peltoapi::Error with its PELTO_E_TSA_* code (or PELTO_E_BUFFER_TOO_SMALL),
// which ends the signature: nothing is written then.
decltype(cms::SignedDataOptions::signatureTimestamp) signatureTimestamp(const char* entry, const std::string& url,
                                                                        const settings::Settings& settings,
                                                                        const EVP_MD* md);

} // namespace peltoapi::detail
