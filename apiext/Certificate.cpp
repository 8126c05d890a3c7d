#include "peltoapiext/Certificate.h"

#include "Binding.h"
#include "Loggers.h"

#include <zvplatform/certstore.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <utility>

namespace peltoapi::core {

namespace {

constexpr const char* kQcStatementsOid = "1.3.6.1.5.5.7.1.3";

// Issuing authorities of an outside trust centre for qualified signatures:
// a card certificate issued by one of them is qualified.
constexpr std::array<const char*, 12> kQualifiedIssuers = {
    "TeleSec PKS SigG CA 1:PN",    "TeleSec PKS SigG CA 1 1:PN",  "TeleSec PKS SigG CA 2:PN",
    "TeleSec PKS SigG CA 2 1:PN",  "TeleSec PKS SigG CA 3 1:PN",  "TeleSec PKS SigG CA 13:PN",
    "TeleSec PKS SigG CA 14:PN",   "TeleSec PKS SigG CA 15:PN",   "TeleSec PKS SigG CA 16:PN",
    "TeleSec PKS SigG CA 17 1:PN", "TeleSec PKS SigG CA 18 1:PN", "TeleSec PKS SigG CA 19 1:PN"};

struct KeyUsageText {
    int bit;
    const char* text;
};

constexpr std::array<KeyUsageText, 9> kKeyUsageTexts = {{
    {0x80, "Elektronische Signatur"},
    {0x40, "Rechtsverbindliche Willenserklärung"},
    {0x20, "Schlüsselverschlüsselung"},
    {0x10, "Datenverschlüsselung"},
    {0x08, "Schlüsselvereinbarung"},
    {0x04, "Zertifikat signieren"},
    {0x02, "Sperrliste signieren"},
    {0x01, "nur zur Verschlüsselung"},
    {0x100, "nur zur Entschlüsselung"},
}};
constexpr const char* kUnknownKeyUsage = "<unbekannt>";

bool isBlankOrComma(char c) { return c == ' ' || c == ','; }
// ASCII white space whatever the locale: a locale of the host program must
// not make a byte of a UTF-8 sequence (0x85, 0xA0) white space.
bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The '"' that closes the quoted value opened at `open`; a backslash takes
// the character after it into the value. npos when the text ends first.
std::size_t closingQuote(const std::string& text, std::size_t open)
{
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

// The inside of a quoted value: \" stands for '"' and \\ for '\'; any other
// backslash stays as it is.
std::string unescaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        out += text[i];
    }
    return out;
}

// A value as the name's writer meant it. A value in double quotes loses
// them and its escapes; a quoted value that the text ends in (a name cut at
// a buffer's end) runs to the end of the text. A value with more after its
// closing quote was not written as a quoted value: it only loses a leading
// and a trailing '"', and nothing is unescaped.
std::string valueOf(const std::string& value)
{
    if (value.empty() || value.front() != '"') return value;
    const auto close = closingQuote(value, 0);
    if (close == std::string::npos) return unescaped(value.substr(1));
    if (close + 1 == value.size()) return unescaped(value.substr(1, close - 1));
    if (value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

std::string trimLeft(const std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && isWhite(s[b])) ++b;
    return s.substr(b);
}

std::string trim(const std::string& s)
{
    std::string t = trimLeft(s);
    while (!t.empty() && isWhite(t.back())) t.pop_back();
    return t;
}

// The decimal number at the start of `piece`: leading white space skipped,
// reading stops at the first non-digit, no digit gives 0.
int leadingNumber(const std::string& piece)
{
    std::size_t i = 0;
    while (i < piece.size() && isWhite(piece[i])) ++i;
    long value = 0;
    for (; i < piece.size() && std::isdigit(static_cast<unsigned char>(piece[i])) != 0; ++i) {
        value = value * 10 + (piece[i] - '0');
        if (value > 1000000) break; // far beyond any field; keeps the sum in range
    }
    return static_cast<int>(value);
}

// The three pieces of "a<sep>b<sep>c": before the first separator, between
// the first and second, after the second. Without a separator every piece
// is empty, so a date without dots reads as year 0.
std::array<std::string, 3> threePieces(const std::string& text, char sep)
{
    std::array<std::string, 3> pieces;
    const auto first = text.find(sep);
    if (first == std::string::npos) return pieces;
    pieces[0] = text.substr(0, first);
    const auto second = text.find(sep, first + 1);
    if (second == std::string::npos) {
        pieces[1] = text.substr(first + 1);
        return pieces;
    }
    pieces[1] = text.substr(first + 1, second - first - 1);
    pieces[2] = text.substr(second + 1);
    return pieces;
}

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // A moment before the epoch (1 January 1970 in a zone east of Greenwich)
    // is taken as the epoch itself.
    return t < 0 ? 0 : t;
}

std::string formatLocal(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[64] = {};
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y, %H:%M:%S", &tm);
    return buffer;
}

const binding::Table& lib() { return binding::table(); }

} // namespace

CCertificate::CCertificate(int index, const char* owner, const char* displayName, const char* issuer,
                           const char* validFrom, const char* validTo, const char* fingerprint,
                           const char* serialNumber, bool check)
    : index_(index), displayName_(displayName != nullptr ? displayName : "")
{
    ZV_TRACE_INFO(loggers::Certificate(), "entering CCertificate::CCertificate (store certificate " << index << ")");
    setTexts(owner, issuer, validFrom, validTo, fingerprint, serialNumber);
    if (check) checkCertStatus();
}

CCertificate::CCertificate(void* handle, int reader, int slot, const char* certId, const char* owner,
                           const char* displayName, const char* issuer, const char* validFrom,
                           const char* validTo, const char* fingerprint, const char* serialNumber,
                           bool check)
    : displayName_(displayName != nullptr ? displayName : "")
{
    ZV_TRACE_INFO(loggers::Certificate(), "entering CCertificate::CCertificate (card certificate)");
    if (handle != nullptr && lib().GetCertX509Dup != nullptr) sslHandle_ = lib().GetCertX509Dup(handle);
    sslActive_ = true;
    setTexts(owner, issuer, validFrom, validTo, fingerprint, serialNumber);
    readerNumber_ = reader;
    slotNumber_ = slot;
    sslCertId_ = certId != nullptr ? certId : "";
    if (check) checkCertStatus();
}

void CCertificate::setTexts(const char* owner, const char* issuer, const char* validFrom, const char* validTo,
                            const char* fingerprint, const char* serialNumber)
{
    decode(owner, *owner_);
    decode(issuer, *issuer_);
    validFrom_ = decodeDate(validFrom, true);
    validTo_ = decodeDate(validTo, false);
    serialNumber_ = serialNumber != nullptr ? serialNumber : "";
    fingerprint_ = normalizeFp(fingerprint);
}

CCertificate::CCertificate(const CCertificate* other)
{
    ZV_TRACE_INFO(loggers::Certificate(), "entering CCertificate::CCertificate (copy)");
    if (other == nullptr) return;
    index_ = other->index_;
    setKeyusage(other->keyUsage_);
    displayName_ = other->displayName_;
    serialNumber_ = other->serialNumber_;
    fingerprint_ = other->fingerprint_;
    validFrom_ = other->validFrom_;
    validTo_ = other->validTo_;
    expired_ = other->expired_;
    hasPrivateKey_ = other->hasPrivateKey_;
    signingPermitted_ = other->signingPermitted_;
    qualified_ = other->qualified_;
    sslActive_ = other->sslActive_;
    sslCertId_ = other->sslCertId_;
    readerNumber_ = other->readerNumber_;
    slotNumber_ = other->slotNumber_;
    sslHandle_ = other->getSSLx509CertDup();
    owner_ = std::make_unique<CCertEntry>(other->owner_.get());
    issuer_ = std::make_unique<CCertEntry>(other->issuer_.get());
    cspNameInitialised_ = other->cspNameInitialised_;
    cspName_ = other->cspName_;
}

CCertificate::CCertificate(const CCertificate& other) : CCertificate(&other) {}

CCertificate& CCertificate::operator=(const CCertificate& other)
{
    if (this != &other) {
        CCertificate copy(&other);
        swap(copy);
    }
    return *this;
}

CCertificate::~CCertificate()
{
    if (sslHandle_ != nullptr && lib().FreeCertX509 != nullptr) lib().FreeCertX509(sslHandle_);
}

void CCertificate::swap(CCertificate& other) noexcept
{
    std::swap(cspNameInitialised_, other.cspNameInitialised_);
    std::swap(cspName_, other.cspName_);
    std::swap(index_, other.index_);
    std::swap(displayName_, other.displayName_);
    std::swap(owner_, other.owner_);
    std::swap(issuer_, other.issuer_);
    std::swap(validFrom_, other.validFrom_);
    std::swap(validTo_, other.validTo_);
    std::swap(fingerprint_, other.fingerprint_);
    std::swap(serialNumber_, other.serialNumber_);
    std::swap(keyUsage_, other.keyUsage_);
    std::swap(keyUsageTexts_, other.keyUsageTexts_);
    std::swap(signingPermitted_, other.signingPermitted_);
    std::swap(expired_, other.expired_);
    std::swap(hasPrivateKey_, other.hasPrivateKey_);
    std::swap(qualified_, other.qualified_);
    std::swap(sslHandle_, other.sslHandle_);
    std::swap(sslActive_, other.sslActive_);
    std::swap(slotNumber_, other.slotNumber_);
    std::swap(readerNumber_, other.readerNumber_);
    std::swap(sslCertId_, other.sslCertId_);
}

void* CCertificate::getSSLx509CertDup() const
{
    if (sslHandle_ == nullptr || lib().GetCertX509Dup == nullptr) return nullptr;
    return lib().GetCertX509Dup(sslHandle_);
}

std::string CCertificate::getCSPName() const
{
    if (cspNameInitialised_) return cspName_;
    if (sslActive_) return "Halvorn Smartcard Modul";
    const char* name = lib().GetCspName != nullptr ? lib().GetCspName(index_) : nullptr;
    return name != nullptr ? name : "";
}

void CCertificate::setKeyusage(int mask)
{
    keyUsage_ = mask;
    keyUsageTexts_.clear();
    for (const auto& entry : kKeyUsageTexts) {
        if ((mask & entry.bit) != 0) keyUsageTexts_.emplace_back(entry.text);
    }
    if (keyUsageTexts_.empty()) keyUsageTexts_.emplace_back(kUnknownKeyUsage);
}

// A name is a run of "KEY=value" items separated by a comma and blanks. An
// item ends before the key of the next one, so a comma inside a value stays
// in the value as long as another key follows. A value in double quotes is
// one piece: separators, '=' and escaped quotes inside it do not cut it, and
// an opening quote that is never closed takes the rest of the text, so that
// no text inside a quoted value can pose as another item, not even in a
// name cut short.
void CCertificate::decode(const char* text, CCertEntry& entry)
{
    if (text == nullptr) return;
    std::string rest = *text != '\0' ? text : "<UNKNOWN>";

    while (!rest.empty()) {
        std::string item;
        const auto eq = rest.find('=');
        std::size_t searchFrom = eq == std::string::npos ? std::string::npos : eq + 1;
        std::size_t floor = searchFrom; // the walk back never goes below this
        if (searchFrom != std::string::npos) {
            std::size_t v = searchFrom;
            while (v < rest.size() && isWhite(rest[v])) ++v;
            if (v < rest.size() && rest[v] == '"') {
                const auto close = closingQuote(rest, v);
                searchFrom = close == std::string::npos ? std::string::npos : close + 1;
                floor = searchFrom;
            }
        }
        const auto next = searchFrom == std::string::npos ? std::string::npos : rest.find('=', searchFrom);
        if (next == std::string::npos) {
            item = rest;
            rest.clear();
        } else {
            std::size_t cut;
            if (isBlankOrComma(rest[next - 1])) {
                cut = next;
            } else {
                std::size_t i = next - 1;
                while (i > floor && !isBlankOrComma(rest[i])) --i;
                cut = isBlankOrComma(rest[i]) ? i + 1 : std::string::npos;
            }
            if (cut == std::string::npos) {
                // "CN=a=b": no separator before the second '=', so the rest
                // is one item whose value holds the '='.
                item = rest;
                rest.clear();
            } else {
                item = rest.substr(0, cut);
                while (!item.empty() && isBlankOrComma(item.back())) item.pop_back();
                rest = rest.substr(cut);
            }
        }

        item = trim(item);
        const auto itemEq = item.find('=');
        if (itemEq == std::string::npos) continue;
        const std::string key = trimLeft(item.substr(0, itemEq));
        entry.addValue(key, valueOf(trimLeft(item.substr(itemEq + 1))));
    }
}

std::time_t CCertificate::decodeDate(const char* text, bool isValidFrom)
{
    const std::string value = text != nullptr ? text : "";
    if (value.empty()) return isValidFrom ? 0 : localMoment(3000, 1, 1, 0, 0, 0);
    const auto blank = value.find(' ');
    if (blank == std::string::npos) return isValidFrom ? 0 : localMoment(3000, 12, 31, 23, 59, 59);

    const auto date = threePieces(value.substr(0, blank), '.');
    int year = leadingNumber(date[0]);
    int month = leadingNumber(date[1]);
    int day = leadingNumber(date[2]);
    if (year > 3000) {
        year = 3000;
        month = 12;
        day = 31;
    }
    if (year < 1970) {
        year = 1970;
        month = 1;
        day = 1;
    }
    month = month < 1 ? 1 : (month > 12 ? 12 : month);
    day = day < 1 ? 1 : (day > 31 ? 31 : day);

    const auto time = threePieces(value.substr(blank + 1), ':');
    return localMoment(year, month, day, leadingNumber(time[0]), leadingNumber(time[1]),
                       leadingNumber(time[2]));
}

std::string CCertificate::normalizeFp(const char* fingerprint)
{
    std::string out;
    if (fingerprint == nullptr) return out;
    for (const char* p = fingerprint; *p != '\0'; ++p) {
        if (*p != ' ') out += *p;
    }
    return out;
}

void CCertificate::checkCertStatus()
{
    ZV_TRACE_INFO(loggers::Certificate(), "entering CCertificate::checkCertStatus");
    expired_ = validTo_.has_value() && *validTo_ < std::time(nullptr);
    if (sslActive_) {
        checkSigningPermittedSSL();
    } else {
        checkSigningPermitted();
    }
}

bool CCertificate::extensionsHoldQcStatements(const unsigned char* der, int length) const
{
    const int count = lib().CERT_getExtensionNum(der, length);
    for (int n = 0; n < count; ++n) {
        const char* oid = lib().CERT_getExtensionOID(der, length, n);
        if (oid != nullptr && strcasecmp(oid, kQcStatementsOid) == 0) return true;
    }
    return false;
}

void CCertificate::checkSigningPermittedSSL()
{
    qualified_ = false;
    const int length = lib().GetCertX509RawLength != nullptr ? lib().GetCertX509RawLength(sslHandle_) : 0;
    if (length != 0 && lib().GetCertX509Raw != nullptr) {
        const unsigned char* der = lib().GetCertX509Raw(sslHandle_);
        if (der != nullptr && extensionsHoldQcStatements(der, length)) qualified_ = true;
        if (!qualified_) {
            const std::string issuerCn = issuer_->getCommonName();
            for (const char* name : kQualifiedIssuers) {
                if (strcasecmp(issuerCn.c_str(), name) == 0) {
                    qualified_ = true;
                    break;
                }
            }
        }
    }
    signingPermitted_ = true;
}

// The certificate at position `index` of the store folder, in the order the
// signing library lists it.
void CCertificate::checkSigningPermitted()
{
    qualified_ = false;
    signingPermitted_ = false;
    if (index_ < 0) return;
    const auto store = zv::platform::listCertStore(zv::platform::certStoreFolder());
    if (static_cast<std::size_t>(index_) >= store.size()) return;
    std::string error;
    const auto der = zv::platform::readCertificateDer(store[static_cast<std::size_t>(index_)].crt, &error);
    if (!der) {
        ZV_TRACE_WARN(loggers::Certificate(), "store certificate " << index_ << " cannot be read: " << error);
        return;
    }
    if (der->size() > static_cast<std::size_t>(INT32_MAX)) return;
    qualified_ = extensionsHoldQcStatements(der->data(), static_cast<int>(der->size()));
    signingPermitted_ = true;
}

std::string CCertificate::toXML() const
{
    ZV_TRACE_INFO(loggers::Certificate(), "entering CCertificate::toXML");
    std::string xml;
    xml += "\t\t\t<certificate>\n";
    xml += "\t\t\t\t<displayname>" + xmlEscape(displayName_) + "</displayname>\n";
    xml += owner_->toXML("Owner");
    xml += issuer_->toXML("Issuer");
    xml += "\t\t\t\t<serialnumber>" + xmlEscape(serialNumber_) + "</serialnumber>\n";
    xml += "\t\t\t\t<fingerprint>" + xmlEscape(fingerprint_) + "</fingerprint>\n";
    xml += "\t\t\t\t<validityperiod>\n";
    xml += validFrom_ ? "\t\t\t\t\t<beginning>" + formatLocal(*validFrom_) + "</beginning>\n"
                      : std::string("\t\t\t\t\t<beginning/>\n");
    xml += validTo_ ? "\t\t\t\t\t<end>" + formatLocal(*validTo_) + "</end>\n"
                    : std::string("\t\t\t\t\t<end/>\n");
    xml += "\t\t\t\t</validityperiod>\n";
    xml += "\t\t\t</certificate>\n";
    return xml;
}

} // namespace peltoapi::core
