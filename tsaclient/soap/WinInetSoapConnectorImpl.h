#pragma once
// The HTTP transport of the portal client over zvplatform's HTTP client.
//
// One POST per execute() to the endpoint's host, port and path below the
// root, over TLS (with certificate and host-name checks) when the protocol
// is "https", else over plain http; HTTP/1.1 with Host and exactly these
// header lines:
//   Content-Type: text/xml; charset=utf-8
//   Content-Length:<bytes of the envelope>
//   SOAPAction: ""
// The charset names utf-8 although the envelope is ISO-8859-1, as the
// portal expects it. Redirects are not followed.
//
// Status 200 or 500: the body, its lines (split at LF, a CR before it
// dropped) joined without line ends, and an empty error. Another status:
// an empty body and "HTTP-Connection failed, error code = <status>". No
// answer within the settings' time-outs, an answer over 4 MiB, refused
// settings, an endpoint that is no host, any other failure: an empty body
// and "unknown network error occured", with the reason traced at ERROR.
// Settings come from peltotsa.conf (PortalSettings.h), read when the
// connector is made.

#include "ISoapConnector.h"

#include <cstddef>
#include <memory>

namespace peltotsa::soap {

class WinInetSoapConnectorImpl : public ISoapConnector {
public:
    static constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

    WinInetSoapConnectorImpl();
    ~WinInetSoapConnectorImpl() override;
    WinInetSoapConnectorImpl(const WinInetSoapConnectorImpl&) = delete;
    WinInetSoapConnectorImpl& operator=(const WinInetSoapConnectorImpl&) = delete;

    std::string execute(SoapCall* call, URL* url, std::string& error) override;

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

} // namespace peltotsa::soap
