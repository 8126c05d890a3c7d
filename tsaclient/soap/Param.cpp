/*
 * Turns one typed name and value into an XML element; the value is already text here, and the type
 * number only picks the xsi:type name and the form an empty value takes.
 */
#include "Param.h"

#include "XmlText.h"

#include <zvtrace/trace.h>
#include <xercesc/dom/DOM.hpp>

#include <utility>

namespace peltotsa::soap {

namespace {
zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance = zv::trace::getLogger("peltotsa.soap.Param");
    return instance;
}

const char* schemaType(int type)
{
    switch (type) {
    case Param::String: return "xsd:string";
    case Param::Int: return "xsd:int";
    case Param::Binary: return "xsd:base64Binary";
    case Param::Bool: return "xsd:boolean";
    // The constructor accepts any int, so a type outside the enum ends up with an empty xsi:type.
    default: return "";
    }
}
} // namespace

Param::Param(int type, std::string name, std::string value)
    : m_type(type), m_name(std::move(name)), m_value(std::move(value))
{
    ZV_TRACE_INFO(logger(), "Creating a param, type=" << m_type << ", name=" << m_name);
}

void Param::serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const
{
    ZV_TRACE_DEBUG(logger(), "entering serialize");
    XERCES_CPP_NAMESPACE::DOMElement* element = document->createElement(XmlText(m_name).get());
    if (!m_value.empty()) {
        element->setAttribute(XmlText("xsi:type").get(), XmlText(schemaType(m_type)).get());
        element->setTextContent(XmlText(m_value).get());
    } else if (m_type == String) {
        // xsi:nil marks an empty string explicitly; an empty Int, Binary or Bool skips both
        // branches and gets neither attribute nor text.
        element->setAttribute(XmlText("xsi:nil").get(), XmlText("true").get());
        element->setTextContent(XmlText("").get());
    }
    parent->appendChild(element);
}

} // namespace peltotsa::soap
