#include "peltodemail/DeMailVerifier.h"

#include "peltodemail/DeMail.h"
#include "peltodemail/HeaderHashingRequirementList.h"

#include <algorithm>
#include <array>
#include <string_view>

log4cxx::LoggerPtr DeMailVerifier::m_logger = log4cxx::Logger::getLogger("PeltoAPI_DEMAIL_VERIFIER");

namespace {

enum Column { kNormal, kIdentification, kNotification, kConfirmation };

struct TypeRow {
    std::string_view name;
    std::array<int, 4> levels; // by Column
};

// The header fields each message type must (2), may (1) or must not (0)
// carry.
constexpr std::array<TypeRow, 25> kTypeTable = {{
    {"x-de-mail-confirmation-of-dispatch", {2, 0, 0, 0}},
    {"x-de-mail-confirmation-of-receipt", {2, 0, 0, 0}},
    {"x-de-mail-confirmation-of-retrieve", {2, 0, 0, 0}},
    {"x-de-mail-authoritative", {2, 0, 0, 0}},
    {"x-de-mail-private", {2, 2, 0, 2}},
    {"x-de-mail-sender", {2, 2, 2, 2}},
    {"x-de-mail-chosen-recipient", {2, 2, 2, 2}},
    {"subject", {2, 2, 2, 2}},
    {"x-de-mail-private-id", {1, 0, 1, 1}},
    {"reply-to", {1, 1, 1, 1}},
    {"x-de-mail-auth-level", {2, 1, 1, 1}},
    {"x-de-mail-auth-mechanism", {2, 1, 1, 1}},
    {"date", {2, 2, 2, 2}},
    {"x-de-mail-message-id", {2, 2, 2, 2}},
    {"x-de-mail-originator-provider", {2, 2, 2, 2}},
    {"x-de-mail-message-type", {2, 2, 2, 2}},
    {"x-de-mail-integrity", {2, 2, 2, 2}},
    {"x-de-mail-signature-certificate", {1, 2, 1, 2}},
    {"x-de-mail-actual-recipient", {2, 2, 2, 2}},
    {"resent-to", {1, 1, 1, 1}},
    {"resent-from", {1, 1, 1, 1}},
    {"resent-date", {1, 1, 1, 1}},
    {"resent-message-id", {1, 1, 1, 1}},
    {"envelope-to", {1, 1, 1, 1}},
    {"x-de-mail-version", {2, 2, 2, 2}},
}};

bool isConfirmation(const std::string& type)
{
    return type == "confirmation of dispatch" || type == "confirmation of receipt" ||
           type == "confirmation of retrieve" || type == "malware-acknowledge";
}

// Reads at most this much of a range at a time.
constexpr long kChunk = 65536;

} // namespace

bool DeMailVerifier::shouldBeSigned(DeMail* mail)
{
    LOG4CXX_DEBUG(m_logger, "entering DeMailVerifier::shouldBeSigned");
    if (mail == nullptr) {
        return false;
    }
    const std::string type = mail->getHeaderValue("x-de-mail-message-type");
    if (isConfirmation(type) || type == "identification") {
        return true;
    }
    return mail->getHeaderValue("x-de-mail-authoritative") == "yes";
}

bool DeMailVerifier::validateHeadersForType(DeMail* mail, const std::string& version, std::vector<std::string>& errors)
{
    LOG4CXX_DEBUG(m_logger, "entering DeMailVerifier::validateHeadersForType");
    if (version != "1.0") {
        errors.push_back("unsupported de-mail version: " + version);
        return false;
    }
    if (mail == nullptr) {
        return false;
    }
    const std::string type = mail->getHeaderValue("x-de-mail-message-type");
    Column column = kNormal;
    if (type == "normal") {
        LOG4CXX_DEBUG(m_logger, "message is a 'normal' de-mail");
        column = kNormal;
    } else if (isConfirmation(type)) {
        LOG4CXX_DEBUG(m_logger, "message is a 'confirmation' de-mail");
        column = kConfirmation;
    } else if (type == "malware-notification" || type == "notification") {
        LOG4CXX_DEBUG(m_logger, "message is a 'notification' de-mail");
        column = kNotification;
    } else if (type == "identification") {
        LOG4CXX_DEBUG(m_logger, "message is a 'ident confirmation' de-mail");
        column = kIdentification;
    } else {
        errors.push_back("unsupported de-mail type: " + type);
        return false;
    }

    std::map<std::string, Requirement> requirements;
    for (const auto& row : kTypeTable) {
        requirements.emplace(std::string(row.name), Requirement(row.levels[column]));
    }
    HeaderHashingRequirementList list(requirements);
    for (const auto& entry : mail->getHeaderMap()) {
        list.markHeader(entry.first, true);
    }
    const bool result = list.check(true);
    if (!result) {
        for (const auto& name : list.getMissing()) {
            errors.push_back("missing header: " + name);
        }
        for (const auto& name : list.getUnknown()) {
            errors.push_back("unknown header: " + name);
        }
    }
    return result;
}

bool DeMailVerifier::validateIntegrityTokens(DeMail* mail, const std::string& version,
                                             std::vector<std::string>& errors)
{
    LOG4CXX_DEBUG(m_logger, "entering DeMailVerifier::validateIntegrityTokens");
    if (mail == nullptr) {
        return false;
    }
    // No other version has rules to check against: such a message must not
    // pass for lack of rules, whatever its h= lists.
    const bool versionKnown = version == "1.0";
    if (!versionKnown) {
        errors.push_back("unsupported de-mail version: " + version);
    }
    const std::string covered = mail->getIntegrityToken("h=", true);
    HeaderHashingRequirementList list(version);
    for (const auto& name : mail->tokenize(covered, ":", true)) {
        list.markHeader(name, true);
    }
    const bool result = list.check(false);
    if (!result) {
        for (const auto& name : list.getMissing()) {
            errors.push_back("missing integrity token: " + name);
        }
        for (const auto& name : list.getUnknown()) {
            errors.push_back("unknown integrity token: " + name);
        }
    }
    return result && versionKnown;
}

bool DeMailVerifier::validateLinebreaks(std::istream* stream, long start, long end)
{
    LOG4CXX_DEBUG(m_logger, "entering DeMailVerifier::validateLinebreaks");
    if (stream == nullptr) {
        return false;
    }
    const long from = start < 0 ? 0 : start;
    stream->clear();
    stream->seekg(0, std::ios::end);
    const auto size = static_cast<long>(stream->tellg());
    const long dataEnd = stream->fail() || size < 0 ? 0 : size;
    const long to = end < 0 || end > dataEnd ? dataEnd : end;

    bool valid = true;
    char previous = '\0';
    bool any = false;
    if (from < to) {
        stream->seekg(from);
        std::array<char, kChunk> buffer{};
        long at = from;
        while (valid && at < to) {
            stream->read(buffer.data(), std::min(kChunk, to - at));
            const long got = stream->gcount();
            if (got <= 0) {
                break;
            }
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
                const char c = buffer[i];
                if ((any && previous == '\r' && c != '\n') || (c == '\n' && (!any || previous != '\r'))) {
                    valid = false;
                    break;
                }
                previous = c;
                any = true;
            }
            at += got;
        }
    }
    // Reading may have hit the end of the data: without clearing, the
    // stream would refuse the seek and every read after it.
    stream->clear();
    stream->seekg(from);
    return valid && !(any && previous == '\r');
}
