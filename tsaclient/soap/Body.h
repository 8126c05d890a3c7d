#pragma once
// The SOAP body: its encoding style and the one request it holds.

#include "Request.h"

#include <memory>
#include <string>

namespace peltotsa::soap {

class Body {
public:
    explicit Body(std::string encodingStyle);
    ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    // Takes ownership of `request`; a request stored earlier is deleted
    // (handing in the stored one again changes nothing).
    void setRequest(Request* request);
    Request* getRequest() const { return m_request.get(); }

    // Appends soap:Body with soap:encodingStyle and the request to `parent`.
    // Throws what the XML library throws.
    void serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const;

private:
    std::string m_encodingStyle;
    std::unique_ptr<Request> m_request;
};

} // namespace peltotsa::soap
