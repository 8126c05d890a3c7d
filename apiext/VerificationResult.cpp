#include "peltoapiext/VerificationResult.h"

#include "peltoapiext/CertEntry.h"
#include "peltoapiext/FileHash.h"
#include "peltoapiext/InputDescriptor.h"
#include "peltoapiext/Tools.h"

#include "Loggers.h"
#include "XmlText.h"

#include <cctype>
#include <cstdint>
#include <ctime>

namespace peltoapi::core {

namespace {

// Documents above this size are not digested: the check has read them once
// already.
constexpr std::uint64_t kDigestLimit = 10000000;
constexpr const char* kNoDigest = "--------";
constexpr int kFileHashSha256 = 2;

constexpr std::uint32_t kWarningRevocation = 0x80040000u;
constexpr std::uint32_t kWarningQualification = 0x80080000u;

bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isWhite(text[begin])) ++begin;
    while (end > begin && isWhite(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string formatTime(std::time_t t, bool utc, const char* pattern = "%d.%m.%Y, %H:%M:%S")
{
    std::tm tm{};
    if (utc) {
        gmtime_r(&t, &tm);
    } else {
        localtime_r(&t, &tm);
    }
    char buffer[64] = {};
    std::strftime(buffer, sizeof buffer, pattern, &tm);
    return buffer;
}

// The decimal number at the start of `text`: leading white space skipped,
// reading stops at the first non-digit, no digit gives 0.
int leadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhite(text[i])) ++i;
    int value = 0;
    // The callers hand in at most four characters.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0 && value < 100000; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string slice(const std::string& text, std::size_t from, std::size_t count)
{
    return from < text.size() ? text.substr(from, count) : std::string();
}

const char* signatureWord(int outcome) { return outcome == kOutcomeInvalid ? "invalid" : "valid"; }

const char* checkResultWord(int outcome)
{
    switch (outcome) {
    case kOutcomeValid: return "SUCCESS";
    case kOutcomeWarning: return "WARNING";
    default: return "FAILURE";
    }
}

std::string element(const char* indent, const char* name, const std::string& text)
{
    if (text.empty()) return std::string(indent) + "<" + name + "/>\n";
    return std::string(indent) + "<" + name + ">" + xmlEscape(text) + "</" + name + ">\n";
}

std::unique_ptr<CCertificate> signerCertificate(const char* displayName, const char* user, const char* issuer,
                                                const char* validFrom, const char* validUntil,
                                                const char* fingerprint, const char* serialNumber)
{
    return std::make_unique<CCertificate>(-1, user, displayName, issuer, validFrom, validUntil, fingerprint,
                                          serialNumber, false);
}

} // namespace

int outcomeOfCode(int code)
{
    if (code == 0) return kOutcomeValid;
    const auto bits = static_cast<std::uint32_t>(code);
    if (bits == kWarningRevocation || bits == kWarningQualification) return kOutcomeWarning;
    return kOutcomeInvalid;
}

// --- the common part -------------------------------------------------------------

CVerificationResultBase::CVerificationResultBase(const CInputDescriptor* input) : input_(input)
{
    ZV_TRACE_INFO(loggers::VerificationResultBase(), "entering CVerificationResultBase::CVerificationResultBase()");
    retrieveFileInfo();
}

CVerificationResultBase::~CVerificationResultBase() = default;

void CVerificationResultBase::retrieveFileInfo()
{
    ZV_TRACE_INFO(loggers::VerificationResultBase(), "entering retrieveFileInfo()");
    if (input_ == nullptr) return;
    const std::string& file = input_->getFilename();
    CFileStatus status;
    if (CTools::GetStatus(file.c_str(), status) == 1) {
        created_ = status.m_ctime;
        lastModified_ = status.m_mtime;
        size_ = status.m_size;
    } else {
        ZV_TRACE_ERROR(loggers::VerificationResultBase(), "cannot stat " << file);
    }
    digest_ = size_ <= kDigestLimit ? hash::CFileHash().getHashString(file, kFileHashSha256) : kNoDigest;
}

std::string CVerificationResultBase::getPreamble() const
{
    // Local times follow the zone the process has now.
    tzset();
    std::string xml;
    xml += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n";
    xml += "<?xml-stylesheet type=\"text/xsl\" href=\"" + xmltext::escapeAttribute(stylesheet_) + "\"?>\n\n";
    xml += "<verification>\n";
    xml += "\t<verifier>" + xmlEscape(client_) + "</verifier>\n";
    const std::string link = input_ != nullptr ? input_->getAuthlink() : std::string();
    xml += element("\t", "authorization", link);
    xml += "\t<time>" + formatTime(std::time(nullptr), false) + "</time>\n";
    xml += "\t<validitymodel>";
    if (model_ == 0) xml += "shell";
    if (model_ == 1) xml += "chain";
    xml += "</validitymodel>\n";
    xml += std::string("\t<crl-check>") + (crlCheck_ ? "true" : "false") + "</crl-check>\n";
    xml += std::string("\t<ocsp-check>") + (ocspCheck_ ? "true" : "false") + "</ocsp-check>\n";
    return xml;
}

std::string CVerificationResultBase::fileInfoToXML() const
{
    std::string xml;
    xml += "\t<document>\n";
    xml += "\t\t<name>" + xmlEscape(input_ != nullptr ? input_->getDisplayname() : std::string()) + "</name>\n";
    xml += "\t\t<size unit=\"bytes\">" + std::to_string(size_) + "</size>\n";
    xml += "\t\t<created>" + formatTime(created_, false) + "</created>\n";
    xml += "\t\t<lastmodified>" + formatTime(lastModified_, false) + "</lastmodified>\n";
    xml += "\t\t<hash algo=\"SHA-256\">" + xmlEscape(digest_) + "</hash>\n";
    xml += "\t</document>\n";
    return xml;
}

std::string CVerificationResultBase::finishReport(const std::string& report)
{
    // Logged as built (UTF-8, like the rest of the trace); handed out in the
    // encoding the report declares.
    ZV_TRACE_INFO(loggers::VerificationResult(), "XMLized result=" << report);
    return xmltext::toLatin1(report);
}

// --- one signature ---------------------------------------------------------------

CDetachedVerificationResult::CDetachedVerificationResult(const CInputDescriptor* input, int code,
                                                         const std::string& description)
    : CVerificationResultBase(input), outcome_(outcomeOfCode(code)), code_(code), description_(trim(description))
{
    ZV_TRACE_INFO(loggers::DetachedVerificationResult(),
                 "entering CDetachedVerificationResult::CDetachedVerificationResult()");
}

CDetachedVerificationResult::~CDetachedVerificationResult()
{
    ZV_TRACE_INFO(loggers::DetachedVerificationResult(),
                 "entering CDetachedVerificationResult::~CDetachedVerificationResult()");
}

void CDetachedVerificationResult::setCertificate(const char* displayName, const char* user, const char* issuer,
                                                 const char* validFrom, const char* validUntil,
                                                 const char* fingerprint, const char* serialNumber)
{
    ZV_TRACE_INFO(loggers::DetachedVerificationResult(), "entering appendCertificate");
    certificate_ = signerCertificate(displayName, user, issuer, validFrom, validUntil, fingerprint, serialNumber);
}

std::string CDetachedVerificationResult::toXML() const
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::toXML()");
    std::string xml = getPreamble() + fileInfoToXML();
    xml += "\t<results>\n";
    xml += "\t\t<signature id=\"0\">\n";
    xml += "\t\t\t<status>\n";
    xml += std::string("\t\t\t\t<signature>") + signatureWord(outcome_) + "</signature>\n";
    xml += std::string("\t\t\t\t<checkresult>") + checkResultWord(outcome_) + "</checkresult>\n";
    xml += "\t\t\t</status>\n";
    xml += "\t\t\t<resultdescription>" + xmlEscape(description_) + "</resultdescription>\n";
    xml += "\t\t\t<details>\n";
    xml += "\t\t\t\t<timestamp/>\n";
    xml += element("\t\t\t\t", "signer", certificate_ ? certificate_->getDisplayname() : std::string());
    xml += "\t\t\t\t<location/>\n";
    xml += "\t\t\t\t<reason/>\n";
    xml += element("\t\t\t\t", "digestalgo", digestName_);
    xml += "\t\t\t</details>\n";
    xml += certificate_ ? certificate_->toXML() : std::string("\t\t\t<certificate/>\n");
    xml += "\t\t</signature>\n";
    xml += "\t</results>\n";
    xml += "</verification>\n";
    return finishReport(xml);
}

// --- one signature inside a document -----------------------------------------------

CVerificationResultItem::CVerificationResultItem(int code, const std::string& name, const std::string& reason,
                                                 const std::string& location, const std::string& date,
                                                 const std::string& description)
    : outcome_(outcomeOfCode(code)),
      code_(code),
      name_(name),
      reason_(reason),
      location_(location),
      description_(description),
      date_(date),
      signatureTime_(decodeSignatureTime(date))
{
    ZV_TRACE_INFO(loggers::VerificationResultItem(), "entering CVerificationResult::CVerificationResult()");
}

CVerificationResultItem::~CVerificationResultItem()
{
    ZV_TRACE_INFO(loggers::VerificationResultItem(), "entering CVerificationResult::~CVerificationResult()");
}

// The digits of a PDF date are the time of the zone that follows them: the
// moment is those digits read as UTC, less the zone's offset. The machine's
// own zone plays no part.
std::time_t CVerificationResultItem::decodeSignatureTime(const std::string& date)
{
    const auto& log = loggers::VerificationResultItem();
    ZV_TRACE_INFO(log, "entering CVerificationResultItem::processTime()");
    ZV_TRACE_INFO(log, "timestring = " << date);
    const auto colon = date.find(':');
    if (date.empty() || colon == std::string::npos) return 0;

    const std::string raw = slice(date, colon + 1, 14);
    ZV_TRACE_DEBUG(log, "raw data = " << raw);
    const int year = leadingNumber(slice(raw, 0, 4));
    const int month = leadingNumber(slice(raw, 4, 2));
    const int day = leadingNumber(slice(raw, 6, 2));
    const int hour = leadingNumber(slice(raw, 8, 2));
    const int minute = leadingNumber(slice(raw, 10, 2));
    const int second = leadingNumber(slice(raw, 12, 2));
    ZV_TRACE_INFO(log, "decoded date: year=" << year << ", month=" << month << ", day=" << day << ", hour=" << hour
                                            << ", min=" << minute << ", sec=" << second << ")");
    // A zone must follow the fourteen digits.
    if (raw.size() < 14 || date.size() <= colon + 15) return 0;
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return 0;
    }

    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t moment = timegm(&tm);

    const std::string zone = slice(date, colon + 15, 7);
    ZV_TRACE_INFO(log, "offset = " << zone);
    const char sign = zone[0];
    const int zoneHours = leadingNumber(slice(zone, 1, 2));
    const int zoneMinutes = leadingNumber(slice(zone, 4, 2));
    ZV_TRACE_DEBUG(log, "tz offset=" << sign << zoneHours << ":" << zoneMinutes);
    const std::time_t offset = static_cast<std::time_t>(zoneHours) * 3600 + static_cast<std::time_t>(zoneMinutes) * 60;
    moment = sign == '-' ? moment + offset : moment - offset;
    if (moment < 0) return 0;
    ZV_TRACE_INFO(log, "local signature time=" << formatTime(moment, false, "%A, %d.%m.%y %H:%M:%S"));
    return moment;
}

void CVerificationResultItem::setCertificate(const char* displayName, const char* user, const char* issuer,
                                             const char* validFrom, const char* validUntil, const char* fingerprint,
                                             const char* serialNumber)
{
    ZV_TRACE_INFO(loggers::VerificationResultItem(), "entering appendCertificate");
    certificate_ = signerCertificate(displayName, user, issuer, validFrom, validUntil, fingerprint, serialNumber);
}

std::string CVerificationResultItem::getSignerName() const
{
    if (!name_.empty() || !certificate_) return name_;
    const std::string display = certificate_->getDisplayname();
    if (!display.empty()) return display;
    return certificate_->getUser()->getCommonName();
}

std::string CVerificationResultItem::toXML(int id)
{
    description_ = trim(description_);
    std::string xml;
    xml += "\t\t<signature id=\"" + std::to_string(id) + "\">\n";
    xml += "\t\t\t<status>\n";
    xml += std::string("\t\t\t\t<signature>") + signatureWord(outcome_) + "</signature>\n";
    xml += std::string("\t\t\t\t<checkresult>") + checkResultWord(outcome_) + "</checkresult>";
    xml += "\t\t\t</status>\n";
    xml += "\t\t\t<resultdescription>" + xmlEscape(description_) + "</resultdescription>\n";
    xml += "\t\t\t<details>\n";
    xml += "\t\t\t\t<timestamp>" + formatTime(signatureTime_, true) + "</timestamp>\n";
    xml += element("\t\t\t\t", "signer", getSignerName());
    xml += element("\t\t\t\t", "location", location_);
    xml += element("\t\t\t\t", "reason", reason_);
    xml += element("\t\t\t\t", "digestalgo", digestName_);
    xml += "\t\t\t</details>\n";
    if (certificate_) xml += certificate_->toXML();
    xml += "\t\t</signature>\n";
    return xml;
}

// --- the signatures inside a document ------------------------------------------------

CVerificationResult::CVerificationResult(const CInputDescriptor* input) : CVerificationResultBase(input)
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::CVerificationResult()");
}

CVerificationResult::~CVerificationResult()
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::~CVerificationResult()");
}

void CVerificationResult::appendResultItem(std::unique_ptr<CVerificationResultItem> item)
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::appendVerification");
    if (item) items_.push_back(std::move(item));
}

const VerificationResultItems& CVerificationResult::getResults() const
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::getResult()");
    return items_;
}

int CVerificationResult::getSignatureCount() const
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::getSignatureCount()");
    return static_cast<int>(items_.size());
}

bool CVerificationResult::isValid() const
{
    for (const auto& item : items_) {
        if (item->getResult() == kOutcomeInvalid) return false;
    }
    return true;
}

std::string CVerificationResult::toXML()
{
    ZV_TRACE_INFO(loggers::VerificationResult(), "entering CVerificationResult::toXML()");
    std::string xml = getPreamble() + fileInfoToXML();
    if (items_.empty()) {
        xml += "\t\t<results/>\n";
    } else {
        xml += "\t<results>\n";
        int id = 0;
        for (const auto& item : items_) xml += item->toXML(id++);
        xml += "\t</results>\n";
    }
    xml += "</verification>";
    return finishReport(xml);
}

} // namespace peltoapi::core
