#pragma once
// The transport of a SOAP call: posts the envelope to an endpoint and gives
// back the answer's body.

#include <string>

namespace peltotsa::soap {

class SoapCall;
class URL;

class ISoapConnector {
public:
    virtual ~ISoapConnector();
    // The answer's body; `error` is empty when a body counts as the answer,
    // otherwise a failure text. `call` and `url` stay the caller's.
    virtual std::string execute(SoapCall* call, URL* url, std::string& error) = 0;

protected:
    ISoapConnector() = default;
    ISoapConnector(const ISoapConnector&) = default;
    ISoapConnector& operator=(const ISoapConnector&) = default;
};

} // namespace peltotsa::soap
