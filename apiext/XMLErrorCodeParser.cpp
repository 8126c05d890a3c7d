#include "XMLErrorCodeParser.h"

#include "Loggers.h"

#include "peltoapiext/ErrorCode.h"
#include "peltoapiext/XMLErrorCodeResolver.h"

#include <zvxml/SafeSax.h>
#include <zvxml/Values.h>

#include <cctype>
#include <sys/stat.h>

namespace peltoapi::core {
namespace {

using zv::xml::toUtf8;

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

} // namespace

XMLErrorCodeParser::~XMLErrorCodeParser() = default;

bool XMLErrorCodeParser::read(const std::string& path, XMLErrorCodeResolver* target, std::string& status)
{
    LOG4CXX_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::read(" << path << ")");
    status = "Initialization failed";
    m_path = path;
    m_target = target;
    m_success = true;

    if (!existsFile()) {
        status = "File does not exist";
        return false;
    }
    parseErrorCodes();
    status = m_success ? "ErrorCode parsing succeeded" : "XML parse error";
    return m_success;
}

bool XMLErrorCodeParser::existsFile() const
{
    LOG4CXX_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::existsFile()");
    struct stat st {};
    return !m_path.empty() && ::stat(m_path.c_str(), &st) == 0;
}

void XMLErrorCodeParser::parseErrorCodes()
{
    LOG4CXX_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::parseErrorCodes()");
    m_field = NoMarker;
    m_reachedEnd = false;
    m_success = zv::xml::parseUntrustedFile(m_path, *this, m_reachedEnd, loggers::XMLErrorCodeParser());
    // An entry under construction when the parse broke off is dropped.
    m_current.reset();
    m_text.clear();
}

xercesc::InputSource* XMLErrorCodeParser::resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId)
{
    zv::xml::refuseEntity(systemId, m_path, loggers::XMLErrorCodeParser());
}

void XMLErrorCodeParser::startDocument()
{
    LOG4CXX_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::startDocument()");
}

void XMLErrorCodeParser::endDocument() { m_reachedEnd = true; }

void XMLErrorCodeParser::startElement(const XMLCh* name, xercesc::AttributeList& /*attributes*/)
{
    const std::string element = toUtf8(name);
    if (element == "errorcodes") {
        m_outer = InCatalogue;
        m_entry = NoMarker;
    } else if (element == "error-description") {
        if (m_outer == InCatalogue) {
            m_entry = InEntry;
            m_current = std::make_unique<ErrorCode>();
        }
    } else if (m_entry == InEntry) {
        if (element == "id") {
            m_field = FieldId;
        } else if (element == "severity") {
            m_field = FieldSeverity;
        } else if (element == "short") {
            m_field = FieldShort;
        } else if (element == "full") {
            m_field = FieldFull;
        }
    }
}

void XMLErrorCodeParser::characters(const XMLCh* chars, XMLSize_t length)
{
    // Text of one child may come in several pieces (at an entity reference).
    if (m_field >= FieldId && m_field <= FieldFull) m_text += toUtf8(chars, length);
}

void XMLErrorCodeParser::endElement(const XMLCh* name)
{
    if (m_field >= FieldId && m_field <= FieldFull && m_current && !m_text.empty()) {
        switch (m_field) {
        case FieldId: m_current->SetId(decodeId(m_text)); break;
        case FieldSeverity: m_current->SetSeverity(DecodeSeverity(m_text)); break;
        case FieldShort: m_current->SetErrcode(m_text); break;
        default: m_current->SetMsg(m_text); break;
        }
    }
    if (m_outer == InCatalogue && toUtf8(name) == "error-description") {
        if (m_current && m_target != nullptr) m_target->addErrorCode(std::move(m_current));
        m_current.reset();
        m_entry = NoMarker;
    }
    m_field = NoMarker;
    m_text.clear();
}

int XMLErrorCodeParser::DecodeSeverity(const std::string& text)
{
    if (equalsIgnoringCase(text, "FATAL")) return SeverityFatal;
    if (equalsIgnoringCase(text, "ERROR")) return SeverityError;
    if (equalsIgnoringCase(text, "WARNING")) return SeverityWarning;
    return SeverityInfo;
}

int XMLErrorCodeParser::decodeId(const std::string& text) { return zv::xml::decodeInt(text); }

} // namespace peltoapi::core
