/*
 * Writes the soap:Body element of an envelope into a DOM document supplied by the caller, and
 * passes that document on to the stored request so that its output lands inside the body.
 */
#include "Body.h"

#include "XmlText.h"

#include <zvtrace/trace.h>
#include <xercesc/dom/DOM.hpp>

#include <utility>

namespace peltotsa::soap {

namespace {
zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance = zv::trace::getLogger("peltotsa.soap.Body");
    return instance;
}
} // namespace

Body::Body(std::string encodingStyle) : m_encodingStyle(std::move(encodingStyle))
{
    ZV_TRACE_DEBUG(logger(), "creating the SOAP body element");
}

Body::~Body() = default;

void Body::setRequest(Request* request)
{
    // reset() with the pointer already held would delete the request and keep a dangling pointer,
    // hence the comparison.
    if (request != m_request.get()) m_request.reset(request);
}

void Body::serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const
{
    ZV_TRACE_INFO(logger(), "entering toXML()");
    XERCES_CPP_NAMESPACE::DOMElement* element = document->createElement(XmlText("soap:Body").get());
    element->setAttribute(XmlText("soap:encodingStyle").get(), XmlText(m_encodingStyle).get());
    // Without a request the element is still appended, but empty.
    if (m_request) m_request->serialize(document, element);
    parent->appendChild(element);
}

} // namespace peltotsa::soap
