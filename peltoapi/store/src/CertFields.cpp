#include "peltoapi/store/CertFields.h"

#include "peltoapi/ossl/Ossl.h"

#include <zvplatform/hex.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <strings.h>

namespace peltoapi::store {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    unsigned min = 0;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    unsigned cp = b0 & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string entryValue(const X509_NAME_ENTRY* entry)
{
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    const ossl::Ptr<unsigned char> owned(utf8);
    if (length >= 0) {
        std::string value(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
        return cleanText(value);
    }
    ossl::clearErrors();
    // A value that does not convert: its bytes, with whatever is not clean
    // text replaced.
    return cleanText(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                                      static_cast<std::size_t>(ASN1_STRING_length(data))));
}

// A short name that may stand as the key of another attribute: letters,
// digits, '-', '.' and '_' only, and none of the seven keys the layer reads
// (compared as the layer compares them, without regard to case). Anything
// else, such as an object registered at run time under the name "CN" or
// "X CN", would let that attribute pose as one of the seven.
bool usableShortName(const char* sn)
{
    if (sn == nullptr || *sn == '\0') return false;
    for (const char* p = sn; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    for (const char* key : {"CN", "OU", "O", "L", "S", "C", "E"}) {
        if (strcasecmp(sn, key) == 0) return false;
    }
    return true;
}

std::string entryKey(const X509_NAME_ENTRY* entry)
{
    const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
    switch (OBJ_obj2nid(object)) {
    case NID_commonName: return "CN";
    case NID_organizationalUnitName: return "OU";
    case NID_organizationName: return "O";
    case NID_localityName: return "L";
    case NID_stateOrProvinceName: return "S";
    case NID_countryName: return "C";
    case NID_pkcs9_emailAddress: return "E";
    case NID_undef: break;
    default:
        if (const char* sn = OBJ_nid2sn(OBJ_obj2nid(object)); usableShortName(sn)) return sn;
        break;
    }
    std::array<char, 128> oid{};
    const int n = OBJ_obj2txt(oid.data(), static_cast<int>(oid.size()), object, 1);
    return n > 0 ? std::string(oid.data()) : std::string("?");
}

// The white space the layer trims around items and values.
bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the layer's parser would read `value` back differently without
// quotes: an '=' would cut it before a new key, an opening '"' would start a
// quoted value, white space at either end is trimmed and a comma at the end
// is taken for the separator. A comma or '"' anywhere else, a backslash and
// an empty value read back as they are.
bool needsQuotes(const std::string& value)
{
    if (value.empty()) return false;
    if (value.find('=') != std::string::npos) return true;
    if (value.front() == '"' || isWhite(value.front()) || isWhite(value.back())) return true;
    return value.back() == ',';
}

// `value` in double quotes, with a backslash before each double quote and
// each backslash inside it.
std::string quoted(const std::string& value)
{
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string cleanText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = sequenceLength(text, i);
        // C0 controls, DEL and the C1 controls U+0080-U+009F (C2 80-C2 9F).
        const bool control = b < 0x20 || b == 0x7F ||
                             (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (n == 0 || control) {
            out += kReplacement;
            i += n == 0 ? 1 : n;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string formatName(const X509_NAME* name)
{
    std::string out;
    if (name == nullptr) return out;
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        if (entry == nullptr) continue;
        std::string value = entryValue(entry);
        if (needsQuotes(value)) value = quoted(value);
        if (!out.empty()) out += ", ";
        out += entryKey(entry);
        out += '=';
        out += value;
    }
    return out;
}

std::string formatTime(const ASN1_TIME* time)
{
    struct tm utc {};
    if (time == nullptr || ASN1_TIME_to_tm(time, &utc) != 1) {
        ossl::clearErrors();
        return {};
    }
    const time_t seconds = timegm(&utc);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text.data();
}

std::string formatSerial(const X509* cert)
{
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    if (serial == nullptr) return {};
    const unsigned char* data = ASN1_STRING_get0_data(serial);
    const int length = ASN1_STRING_length(serial);
    std::string out;
    if (ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER) out += '-';
    if (length <= 0) return out + "00";
    return out + zv::platform::hexEncode({data, static_cast<std::size_t>(length)}, zv::platform::HexCase::Upper);
}

std::string formatFingerprint(const X509* cert)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int length = 0;
    if (X509_digest(cert, EVP_sha1(), md.data(), &length) != 1) {
        ossl::clearErrors();
        return {};
    }
    return zv::platform::hexEncode(std::span(md).first(length), zv::platform::HexCase::Upper, ' ');
}

int keyUsageBits(const X509* cert)
{
    int critical = 0;
    ossl::Ptr<ASN1_BIT_STRING> usage(
        static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(cert, NID_key_usage, &critical, nullptr)));
    if (!usage) {
        ossl::clearErrors();
        return 0;
    }
    const unsigned char* data = ASN1_STRING_get0_data(usage.get());
    const int length = ASN1_STRING_length(usage.get());
    int bits = length > 0 ? data[0] : 0;
    if (length > 1 && (data[1] & 0x80) != 0) bits |= 0x100;
    return bits;
}

std::string displayName(const X509* cert, std::string_view alias)
{
    if (!alias.empty()) return cleanText(alias);
    const X509_NAME* subject = X509_get_subject_name(cert);
    for (int i = X509_NAME_entry_count(subject) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) == NID_commonName) return entryValue(entry);
    }
    return {};
}

std::optional<std::string> certField(const X509* cert, std::string_view alias, std::string_view key)
{
    auto is = [&](const char* name) {
        return key.size() == std::char_traits<char>::length(name) &&
               strncasecmp(key.data(), name, key.size()) == 0;
    };
    if (is("DISPLAYNAME")) return displayName(cert, alias);
    if (is("USER")) return formatName(X509_get_subject_name(cert));
    if (is("ISSUER")) return formatName(X509_get_issuer_name(cert));
    if (is("VALIDFROM")) return formatTime(X509_get0_notBefore(cert));
    if (is("VALIDUNTIL")) return formatTime(X509_get0_notAfter(cert));
    if (is("SERIALNUMBER")) return formatSerial(cert);
    if (is("FINGERPRINT")) return formatFingerprint(cert);
    if (is("KEYUSAGE")) return std::to_string(keyUsageBits(cert));
    return std::nullopt;
}

} // namespace peltoapi::store
