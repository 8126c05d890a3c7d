#pragma once
// One SOAP call: the namespace declarations of the envelope, in the order
// added, and the body. getCall() writes the whole envelope.

#include "Body.h"
#include "Namespace.h"

#include <memory>
#include <string>
#include <vector>

namespace peltotsa::soap {

// The namespaces every envelope of ours uses.
inline constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kXmlSchemaNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kXmlSchemaInstanceNs = "http://www.w3.org/2001/XMLSchema-instance";

class SoapCall {
public:
    SoapCall();
    ~SoapCall();
    SoapCall(const SoapCall&) = delete;
    SoapCall& operator=(const SoapCall&) = delete;

    void addNamespace(std::string prefix, std::string uri);
    // Takes ownership of `body`; a body stored earlier is deleted (handing
    // in the stored one again changes nothing).
    void setBody(Body* body);
    Body* getBody() const { return m_body.get(); }
    const std::vector<std::unique_ptr<Namespace>>& getNamespaces() const { return m_namespaces; }

    // The envelope in ISO-8859-1 (characters outside it as character
    // references) with a declaration naming version 1.0, the encoding and
    // standalone="yes"; built anew at every call. Empty, with the reason
    // traced at ERROR, when the XML library fails. Initialises the XML
    // platform and terminates it once before returning, so a caller's own
    // initialisation is kept; not for two threads at once. The text carries
    // the parameters, passwords included: it is never traced.
    std::string getCall() const;

private:
    std::vector<std::unique_ptr<Namespace>> m_namespaces;
    std::unique_ptr<Body> m_body;
};

} // namespace peltotsa::soap
