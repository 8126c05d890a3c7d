#include "XMLErrorCodeParser.h"

#include "Loggers.h"

#include "peltoapiext/ErrorCode.h"
#include "peltoapiext/XMLErrorCodeResolver.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cctype>
#include <climits>
#include <cstdint>
#include <sys/stat.h>

namespace peltoapi::core {
namespace {

using xercesc::XMLString;

// A catalogue has no use for entities beyond the predefined ones; this bounds
// what a planted file could make the parser expand.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

std::string toUtf8(const XMLCh* text, XMLSize_t length)
{
    if (text == nullptr || length == 0) return {};
    xercesc::TranscodeToStr utf8(text, length, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

std::string toUtf8(const XMLCh* text) { return toUtf8(text, text != nullptr ? XMLString::stringLen(text) : 0); }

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
    try {
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);

        xercesc::SAXParser parser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
        parser.setValidationScheme(xercesc::SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setEntityResolver(this);
        parser.setSecurityManager(&security);
        parser.setDocumentHandler(this);
        // No error handler: the first fatal error ends the parse with an
        // exception.

        xercesc::TranscodeFromStr path(reinterpret_cast<const XMLByte*>(m_path.data()), m_path.size(), "UTF-8");
        // A local file by its path, never a URL.
        xercesc::LocalFileInputSource source(path.str());
        parser.parse(source);
        if (!m_reachedEnd) {
            LOG4CXX_FATAL(loggers::XMLErrorCodeParser(), "fatal parsing error");
            LOG4CXX_ERROR(loggers::XMLErrorCodeParser(), m_path << ": the parse stopped before the end of the file");
            m_success = false;
        }
    } catch (const xercesc::XMLException& e) {
        LOG4CXX_FATAL(loggers::XMLErrorCodeParser(), "Error during initialization! :\n" << toUtf8(e.getMessage()));
        m_success = false;
    } catch (const xercesc::SAXParseException& e) {
        LOG4CXX_FATAL(loggers::XMLErrorCodeParser(), "fatal parsing error");
        LOG4CXX_ERROR(loggers::XMLErrorCodeParser(), m_path << ":" << e.getLineNumber() << ":"
                                                            << e.getColumnNumber() << ": "
                                                            << toUtf8(e.getMessage()));
        m_success = false;
    } catch (const xercesc::SAXException& e) {
        LOG4CXX_FATAL(loggers::XMLErrorCodeParser(), "fatal parsing error");
        LOG4CXX_ERROR(loggers::XMLErrorCodeParser(), m_path << ": " << toUtf8(e.getMessage()));
        m_success = false;
    } catch (...) {
        LOG4CXX_FATAL(loggers::XMLErrorCodeParser(), "fatal parsing error");
        m_success = false;
    }
    // An entry under construction when the parse broke off is dropped.
    m_current.reset();
    m_text.clear();
}

xercesc::InputSource* XMLErrorCodeParser::resolveEntity(const XMLCh* /*publicId*/, const XMLCh* systemId)
{
    const std::string what = toUtf8(systemId);
    LOG4CXX_ERROR(loggers::XMLErrorCodeParser(), "refusing the external entity " << what << " in " << m_path);
    throw xercesc::SAXException(("external entity refused: " + what).c_str());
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

int XMLErrorCodeParser::decodeId(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{INT_MAX} + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

} // namespace peltoapi::core
