#pragma once
// RFC 3161 time stamps of the caller's data or digest: the exchange and the
// reading of the reply are the tsp component's; here the digest numbers are
// resolved, the settings applied, and the reply copied into the caller's
// buffer (PELTO_TSR_REPLY_CAPACITY bytes) only once it has passed the
// reader. *replyLen is 0 on every failure. They use no key, so neither
// library's time stamps depend on a card.

namespace peltoapi::detail {

// GetTimestampRFC3161 and GetTimestampRFC3161SSL.
int timestampOfData(const char* entry, const unsigned char* data, int len, const char* url, int hash,
                    unsigned char* reply, int* replyLen) noexcept;

// GetTimestampRFC3161FromHash.
int timestampOfDigest(const char* entry, const unsigned char* digest, int dlen, const char* url, int hash,
                      unsigned char* reply, int* replyLen) noexcept;

} // namespace peltoapi::detail
