/*
 * Collects the parameters of one SOAP operation and writes them into a DOM document. Each add
 * method turns its value into text and appends an owned Param, so serialize() needs no knowledge
 * of the value types. The kind then decides whether the parameters go into a new operation element
 * or straight into the caller's parent.
 */
#include "Request.h"

#include "XmlText.h"

#include <zvtrace/trace.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <zvplatform/base64.h>

#include <utility>

namespace peltotsa::soap {

namespace {
zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance = zv::trace::getLogger("peltotsa.soap.Request");
    return instance;
}
} // namespace

Request::Request(int kind, Namespace* ns, std::string name, std::string xsiType)
    : m_kind(kind), m_namespace(ns), m_name(std::move(name)), m_xsiType(std::move(xsiType))
{
    ZV_TRACE_DEBUG(logger(), "creating a new request object.");
}

Request::~Request()
{
    ZV_TRACE_DEBUG(logger(), "entering Request::~Request");
    m_params.clear();
    m_namespace.reset();
}

void Request::addStringParam(std::string name, std::string value)
{
    m_params.push_back(std::make_unique<Param>(Param::String, std::move(name), std::move(value)));
}

void Request::addIntParam(std::string name, int value)
{
    m_params.push_back(std::make_unique<Param>(Param::Int, std::move(name), std::to_string(value)));
}

void Request::addBinaryParam(std::string name, const unsigned char* data, int length)
{
    std::string value;
    // The length is tested first because the cast would turn a negative one into a huge size_t;
    // null data or no length leaves the value empty, which Param writes as a bare element.
    if (data != nullptr && length > 0) value = zv::platform::base64Encode(data, static_cast<std::size_t>(length));
    m_params.push_back(std::make_unique<Param>(Param::Binary, std::move(name), std::move(value)));
}

void Request::addBoolParam(std::string name, bool value)
{
    // Both "1" and "0" are valid xsd:boolean texts; as "0" is not empty, false still gets its
    // xsi:type and text.
    m_params.push_back(std::make_unique<Param>(Param::Bool, std::move(name), value ? "1" : "0"));
}

void Request::serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const
{
    ZV_TRACE_INFO(logger(), "entering serialize()");
    XERCES_CPP_NAMESPACE::DOMNode* target = parent;
    switch (m_kind) {
    case 0:
    case 1:
    case 3: {
        const std::string prefix = m_namespace ? m_namespace->getPrefix() : std::string();
        XERCES_CPP_NAMESPACE::DOMElement* element = document->createElement(XmlText(prefix + ":" + m_name).get());
        if (m_kind == 0) {
            // The DOM demands the reserved xmlns namespace for attribute names starting with
            // "xmlns:". Prefix "a" and name "sign" give an element a:sign that carries xmlns:a.
            element->setAttributeNS(XERCES_CPP_NAMESPACE::XMLUni::fgXMLNSURIName, XmlText("xmlns:" + prefix).get(),
                                    XmlText(m_namespace ? m_namespace->getUrl() : std::string()).get());
        } else {
            element->setAttribute(XmlText("xsi:type").get(), XmlText(m_xsiType).get());
        }
        parent->appendChild(element);
        target = element;
        break;
    }
    case 2:
    case 4: break;
    default:
        ZV_TRACE_ERROR(logger(), "request kind " << m_kind << " is none of 0 to 4; nothing written");
        // This has to return, not break: `target` is still the parent, and the loop below would
        // write the parameters there.
        return;
    }
    for (const auto& param : m_params) param->serialize(document, target);
}

} // namespace peltotsa::soap
