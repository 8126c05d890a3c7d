/*
 * Assembles a SOAP envelope as a DOM tree and serializes it to text in memory. getCall() brackets
 * the work with Initialize() and Terminate() and sets up the serializer and the buffer in between.
 * writeEnvelope() then builds the document, puts the namespace declarations on the root, lets the
 * body and its request append themselves, and writes the bytes to the buffer. The tree is released
 * when writeEnvelope() returns; only the copied text leaves getCall().
 */
#include "SoapCall.h"

#include "XmlText.h"

#include <zvtrace/trace.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>
#include <utility>

namespace peltotsa::soap {

namespace x = XERCES_CPP_NAMESPACE;

namespace {
zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance = zv::trace::getLogger("peltotsa.soap.SoapCall");
    return instance;
}

// The XML library's objects that are given back with release().
struct Release {
    // Plain delete is wrong for these objects, because the library allocates them through its own
    // memory management; release() is the call that frees them.
    template <class T>
    void operator()(T* p) const noexcept
    {
        p->release();
    }
};
template <class T>
using Released = std::unique_ptr<T, Release>;

std::string messageOf(const x::XMLException& e)
{
    // transcode() returns a buffer the library allocated, so the text is copied to a std::string
    // and the buffer given back through XMLString::release().
    char* text = x::XMLString::transcode(e.getMessage());
    std::string message = text != nullptr ? text : "";
    x::XMLString::release(&text);
    return message;
}

// The document of the envelope written to `target`; false when the
// serializer reports a failure of its own (without throwing).
bool writeEnvelope(x::DOMImplementation* implementation, x::DOMLSSerializer* serializer,
                   x::MemBufFormatTarget* target, const std::vector<std::unique_ptr<Namespace>>& namespaces,
                   const Body* body)
{
    Released<x::DOMDocument> document(
        implementation->createDocument(XmlText(kSoapEnvelopeNs).get(), XmlText("soap:Envelope").get(), nullptr));
    document->setXmlStandalone(true);
    document->setXmlVersion(XmlText("1.0").get());
    x::DOMElement* envelope = document->getDocumentElement();
    for (const auto& ns : namespaces) {
        // Param and Request write xsi: and xsd: as plain text in names and values, so these
        // prefixes are declared only if they were added through addNamespace().
        envelope->setAttributeNS(x::XMLUni::fgXMLNSURIName, XmlText("xmlns:" + ns->getPrefix()).get(),
                                 XmlText(ns->getUrl()).get());
    }
    if (body != nullptr) body->serialize(document.get(), envelope);

    Released<x::DOMLSOutput> output(static_cast<x::DOMImplementationLS*>(implementation)->createLSOutput());
    output->setEncoding(XmlText("ISO-8859-1").get());
    // The output object only refers to `target`, so the bytes stay there for the caller after
    // `output` is released.
    output->setByteStream(target);
    return serializer->write(document.get(), output.get());
}
} // namespace

SoapCall::SoapCall() { ZV_TRACE_INFO(logger(), "creating a new soap call object"); }

SoapCall::~SoapCall()
{
    m_namespaces.clear();
    m_body.reset();
}

void SoapCall::addNamespace(std::string prefix, std::string uri)
{
    ZV_TRACE_INFO(logger(), "adding XML namespace " << uri);
    m_namespaces.push_back(std::make_unique<Namespace>(std::move(prefix), std::move(uri)));
}

void SoapCall::setBody(Body* body)
{
    if (body != m_body.get()) m_body.reset(body);
}

std::string SoapCall::getCall() const
{
    ZV_TRACE_INFO(logger(), "entering getCall");
    try {
        x::XMLPlatformUtils::Initialize();
    } catch (const x::XMLException& e) {
        ZV_TRACE_ERROR(logger(), "the XML platform cannot be initialised: " << messageOf(e));
        return {};
    }
    std::string text;
    {
        // This block must end before Terminate(): the serializer and the buffer are freed through
        // the library, which has to be initialised still at that point.
        x::DOMImplementation* implementation = nullptr;
        Released<x::DOMLSSerializer> serializer;
        std::unique_ptr<x::MemBufFormatTarget> target;
        try {
            // Asking for the "LS" feature gives an implementation with load and save support,
            // which the static_cast below relies on.
            implementation = x::DOMImplementationRegistry::getDOMImplementation(XmlText("LS").get());
            serializer.reset(static_cast<x::DOMImplementationLS*>(implementation)->createLSSerializer());
            serializer->setNewLine(XmlText("\n").get());
            // 1023 is only the starting capacity; the buffer grows with the output.
            target = std::make_unique<x::MemBufFormatTarget>(1023);
            if (writeEnvelope(implementation, serializer.get(), target.get(), m_namespaces, m_body.get())) {
                text.assign(reinterpret_cast<const char*>(target->getRawBuffer()), target->getLen());
            } else {
                ZV_TRACE_ERROR(logger(), "general error occured");
            }
        } catch (const x::OutOfMemoryException&) {
            // This class derives from neither XMLException nor DOMException, so it has a handler
            // of its own; an XMLException ends in the last one.
            ZV_TRACE_ERROR(logger(), "OutOfMemoryEcxception occured");
        } catch (const x::DOMException& e) {
            ZV_TRACE_ERROR(logger(), "DOMException occured, exception code=" << e.code);
        } catch (...) {
            ZV_TRACE_ERROR(logger(), "general error occured");
        }
    }
    x::XMLPlatformUtils::Terminate();
    return text;
}

} // namespace peltotsa::soap
