/*
 * Turns an XML catalogue into ErrorCode objects in the resolver passed to read. read checks that
 * the path exists, then parseErrorCodes runs a CatalogueHandler, whose events come back to
 * startElement, characters and endElement. Those three share a small state: m_outer, m_entry and
 * m_field tell where the parse stands, m_text gathers the text of the current child, and m_current
 * holds the entry under construction until its closing tag hands it over.
 */
#include "XMLErrorCodeParser.h"

#include "Loggers.h"

#include "peltoapiext/ErrorCode.h"
#include "peltoapiext/XMLErrorCodeResolver.h"

#include <zvxml/Reader.h>
#include <zvxml/Values.h>

#include <cctype>
#include <sys/stat.h>

namespace peltoapi::core {
namespace {

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // std::toupper is undefined for negative values other than EOF, hence the casts for bytes
        // above 0x7F.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    // The loop ends with the shorter string, so this test tells a prefix from a match: "ERRORS"
    // against "ERROR" stops at i = 5 with one character left over and gives false.
    return i == a.size() && b[i] == '\0';
}

// The SAX handler of one parse: it hands every event to the parser.
class CatalogueHandler final : public zv::xml::FileHandler {
public:
    CatalogueHandler(const std::string& path, XMLErrorCodeParser& parser)
        : FileHandler(path, loggers::XMLErrorCodeParser()), parser_(parser)
    {
    }
    void startElement(const std::string& name, const zv::xml::Attributes& attributes) override
    {
        parser_.startElement(name, attributes);
    }
    void characters(std::string_view text) override { parser_.characters(text); }
    void endElement(const std::string& name) override { parser_.endElement(name); }

private:
    XMLErrorCodeParser& parser_;
};

} // namespace

// Defined here because deleting m_current needs the complete ErrorCode, which the header merely
// declares.
XMLErrorCodeParser::~XMLErrorCodeParser() = default;

// Entries reach the target as their closing tags arrive, so after "XML parse error" it keeps those
// completed before the break.
bool XMLErrorCodeParser::read(const std::string& path, XMLErrorCodeResolver* target, std::string& status)
{
    ZV_TRACE_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::read(" << path << ")");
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
    ZV_TRACE_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::existsFile()");
    struct stat st {};
    // stat also succeeds for a folder: this tests existence, not whether the path can be read as a
    // file.
    return !m_path.empty() && ::stat(m_path.c_str(), &st) == 0;
}

void XMLErrorCodeParser::parseErrorCodes()
{
    ZV_TRACE_DEBUG(loggers::XMLErrorCodeParser(), "entering XMLErrorCodeParser::parseErrorCodes()");
    m_field = NoMarker;
    CatalogueHandler handler(m_path, *this);
    m_success = handler.parse();
    // An entry under construction when the parse broke off is dropped.
    m_current.reset();
    m_text.clear();
}

void XMLErrorCodeParser::startElement(const std::string& element, const zv::xml::Attributes& /*attributes*/)
{
    if (element == "errorcodes") {
        m_outer = InCatalogue;
        m_entry = NoMarker;
    } else if (element == "error-description") {
        // An entry met before the errorcodes start tag is skipped with its children, because
        // m_entry stays NoMarker.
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

void XMLErrorCodeParser::characters(std::string_view text)
{
    // Text of one child may come in several pieces (at an entity reference).
    if (m_field >= FieldId && m_field <= FieldFull) m_text += text;
}

void XMLErrorCodeParser::endElement(const std::string& element)
{
    // An empty child calls no setter, so the new ErrorCode keeps its initial value for that field.
    if (m_field >= FieldId && m_field <= FieldFull && m_current && !m_text.empty()) {
        switch (m_field) {
        case FieldId: m_current->SetId(decodeId(m_text)); break;
        case FieldSeverity: m_current->SetSeverity(DecodeSeverity(m_text)); break;
        case FieldShort: m_current->SetErrcode(m_text); break;
        default: m_current->SetMsg(m_text); break;
        }
    }
    if (m_outer == InCatalogue && element == "error-description") {
        if (m_current && m_target != nullptr) m_target->addErrorCode(std::move(m_current));
        // The move has already emptied m_current; the reset matters when there is no target and
        // the finished entry is dropped.
        m_current.reset();
        m_entry = NoMarker;
    }
    // Done at each end tag, so white space between children is not gathered and the next child
    // starts with empty text.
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
