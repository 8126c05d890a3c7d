#pragma once
// The text fields of a certificate, in the formats the signing layer parses
// (GetCertField and the other field readers of peltoapi.h).

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace peltoapi::store {

// A distinguished name as "CN=..., OU=..., O=..., C=DE": most specific
// attribute first (the reverse of the encoded order, as RFC 2253), the keys
// CN, OU, O, L, S, C and E, other attributes by OpenSSL's short name (dotted
// OID when it has none, or one that is not a plain word or could be taken for
// one of the seven). A value holding '=' (and so any ", X="), beginning with
// '"', beginning or ending with white space or ending with ',' is put in
// double quotes, with a backslash before each '"' and '\\' inside, so that
// the layer's parser gives back exactly the value: no text inside a value can
// pose as another attribute. Control characters become U+FFFD.
std::string formatName(const X509_NAME* name);

// "YYYY.MM.DD hh:mm:ss" in local time; empty when the time cannot be read.
std::string formatTime(const ASN1_TIME* time);

// Upper-case hex of the serial number's bytes, no blanks ("-" before a
// negative one).
std::string formatSerial(const X509* cert);

// SHA-1 of the DER as upper-case hex pairs separated by blanks.
std::string formatFingerprint(const X509* cert);

// The first byte of the keyUsage bit string in bits 0-7, decipherOnly as
// 0x100; 0 without the extension.
int keyUsageBits(const X509* cert);

// The alias when there is one, else the subject's most specific CN.
std::string displayName(const X509* cert, std::string_view alias);

// One field by its key ("DISPLAYNAME", "USER", "ISSUER", "VALIDFROM",
// "VALIDUNTIL", "SERIALNUMBER", "FINGERPRINT", "KEYUSAGE"; ASCII case
// ignored); nullopt for an unknown key.
std::optional<std::string> certField(const X509* cert, std::string_view alias, std::string_view key);

// `text` as valid UTF-8 without control characters: each control character
// and each byte that is not part of a UTF-8 sequence becomes U+FFFD.
std::string cleanText(std::string_view text);

} // namespace peltoapi::store
