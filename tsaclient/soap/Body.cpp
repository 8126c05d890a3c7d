#include "Body.h"

#include "XmlText.h"

#include <log4cxx/logger.h>
#include <xercesc/dom/DOM.hpp>

#include <utility>

namespace peltotsa::soap {

namespace {
log4cxx::LoggerPtr logger()
{
    static const log4cxx::LoggerPtr instance = log4cxx::Logger::getLogger("peltotsa.soap.Body");
    return instance;
}
} // namespace

Body::Body(std::string encodingStyle) : m_encodingStyle(std::move(encodingStyle))
{
    LOG4CXX_DEBUG(logger(), "creating the SOAP body element");
}

Body::~Body() = default;

void Body::setRequest(Request* request)
{
    if (request != m_request.get()) m_request.reset(request);
}

void Body::serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const
{
    LOG4CXX_INFO(logger(), "entering toXML()");
    XERCES_CPP_NAMESPACE::DOMElement* element = document->createElement(XmlText("soap:Body").get());
    element->setAttribute(XmlText("soap:encodingStyle").get(), XmlText(m_encodingStyle).get());
    if (m_request) m_request->serialize(document, element);
    parent->appendChild(element);
}

} // namespace peltotsa::soap
