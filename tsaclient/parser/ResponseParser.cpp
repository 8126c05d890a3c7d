/*
 * Drives the XML reader over one answer and sorts its text. characters() only gathers; each start
 * or end tag flushes the gathered text, either to the fault field in force or to the derived
 * parser's text(), before the state changes for the new tag. Token keeps the decoded Base64 bytes
 * until they are released to a caller or dropped.
 */
#include "ResponseParser.h"

#include <zvplatform/base64.h>
#include <zvxml/SafeSax.h>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

namespace peltotsa::parser {

ResponseParser::ResponseParser(zv::trace::LoggerPtr logger) : m_logger(std::move(logger)) {}

ResponseParser::~ResponseParser() = default;

std::string ResponseParser::parse(const std::string& body, const char* sourceId)
{
    bool initialised = false;
    try {
        xercesc::XMLPlatformUtils::Initialize();
        initialised = true;
    } catch (const xercesc::XMLException& e) {
        ZV_TRACE_FATAL(m_logger, "Error during initialization! :\n" << zv::xml::toUtf8(e.getMessage()));
    }
    std::string error;
    zv::xml::parseUntrustedText(body, sourceId, *this, error, m_logger);
    // A reader that stops inside an element sends no end tag, so the text still pending is
    // delivered here.
    flush();
    // The count of initialisations stays as the caller left it.
    if (initialised) {
        xercesc::XMLPlatformUtils::Terminate();
    }
    return error;
}

void ResponseParser::startDocument()
{
    m_pending.clear();
    started();
}

void ResponseParser::startElement(const XMLCh* const name, xercesc::AttributeList& attributes)
{
    const std::string element = zv::xml::toUtf8(name);
    ZV_TRACE_DEBUG(m_logger, "entering startElement(elem=" << element << ")");
    // Must precede the changes below: in <a>x<b>, x belongs to a and has to arrive before opened()
    // sees b.
    flush();
    const std::string local = localName(element);
    if (local == "Fault") {
        m_inFault = true;
    } else if (m_inFault && local == "faultcode") {
        m_faultField = FaultField::Code;
    } else if (m_inFault && local == "faultstring") {
        m_faultField = FaultField::String;
    } else if (m_inFault && local == "detail") {
        m_faultField = FaultField::Detail;
    }
    // The hook gets the name with its prefix, whereas the fault test above uses the local name.
    opened(element, attributes);
}

void ResponseParser::endElement(const XMLCh* const name)
{
    const std::string element = zv::xml::toUtf8(name);
    ZV_TRACE_DEBUG(m_logger, "entering endElement(elem=" << element << ")");
    flush();
    // Any end tag ends the field: for a detail holding <a>1</a><b>2</b>, 1 becomes the detail and
    // 2 goes to text().
    m_faultField = FaultField::None;
    closed(element);
}

void ResponseParser::characters(const XMLCh* const chars, const XMLSize_t length)
{
    m_pending += zv::xml::toUtf8(chars, length);
}

void ResponseParser::flush()
{
    if (m_pending.empty()) {
        return;
    }
    // Emptying m_pending first ensures that no text is delivered twice.
    std::string joined = std::exchange(m_pending, {});
    ZV_TRACE_DEBUG(m_logger, "char=" << joined);
    if (m_faultField == FaultField::None) {
        text(joined);
        return;
    }
    // Indentation after a fault field's first child must not overwrite a value already kept.
    if (blank(joined)) {
        return;
    }
    switch (m_faultField) {
    case FaultField::Code: m_faultCode = std::move(joined); break;
    case FaultField::String: m_faultString = std::move(joined); break;
    case FaultField::Detail: m_detail = std::move(joined); break;
    case FaultField::None: break;
    }
}

std::string ResponseParser::faultText() const
{
    if (!m_faultString.empty()) {
        return m_faultString;
    }
    // Never empty, so a fault cannot look like success to callers that test for an empty error
    // text.
    return m_faultCode.empty() ? "SOAP fault without a fault string" : "SOAP fault " + m_faultCode;
}

std::string ResponseParser::localName(const std::string& name)
{
    const auto colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool ResponseParser::blank(const std::string& text)
{
    // The unsigned char parameter matters: std::isspace is undefined for the negative values that
    // UTF-8 bytes can have as plain char.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void Token::store(const std::string& text, const zv::trace::LoggerPtr& logger)
{
    ZV_TRACE_DEBUG(logger, "entering storeSignature");
    if (ResponseParser::blank(text)) {
        return;
    }
    const std::vector<std::uint8_t> decoded = zv::platform::base64DecodePrefix(text);
    // The answer is at most a few MiB; an int always holds its length.
    const std::size_t size = std::min<std::size_t>(decoded.size(), INT_MAX);
    // Text such as "=" decodes to no bytes but still leaves a non-null array, so present() is true
    // with length 0.
    m_bytes = std::make_unique<unsigned char[]>(size);
    if (size > 0) {
        std::memcpy(m_bytes.get(), decoded.data(), size);
    }
    m_length = static_cast<int>(size);
}

void Token::clear()
{
    m_bytes.reset();
    m_length = 0;
}

unsigned char* Token::release(int& length)
{
    // The length is read while m_bytes still owns the array; afterwards both members are empty,
    // and a second call gives null and 0.
    length = m_bytes ? m_length : 0;
    m_length = 0;
    return m_bytes.release();
}

} // namespace peltotsa::parser
