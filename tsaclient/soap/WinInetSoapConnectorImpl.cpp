/*
 * Posts a SOAP envelope over HTTP or HTTPS and returns the answer with its lines joined. The
 * constructor reads the portal settings once. execute() gives up early on missing arguments,
 * refused settings or a bad endpoint; otherwise it has the call write its envelope, posts it to
 * the address targetOf() built, and sorts the reply. It ends either with the joined body and an
 * empty `error`, or with an empty result and a text in `error`. The details of a network failure
 * go to the trace only.
 */
#include "WinInetSoapConnectorImpl.h"

#include "PortalSettings.h"
#include "SoapCall.h"
#include "peltotsa/soap/URL.h"

#include <zvtrace/trace.h>
#include <zvplatform/http.h>

#include <optional>

namespace peltotsa::soap {

namespace {

zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance =
        zv::trace::getLogger("peltotsa.soap.WinInetSoapConnectorImpl");
    return instance;
}

constexpr const char* kNetworkError = "unknown network error occured";

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    // Both strings must be used up, otherwise "http" would match "https".
    return i == a.size() && b[i] == '\0';
}

// The path as a URL's path and query: characters that may stand in them
// are kept (a '%' only before two hex digits), every other byte is
// percent-encoded, so that the path can never add a fragment, blanks or
// line breaks to the request.
std::string encodePath(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos;
        // Two characters must follow the '%', so a trailing "%2" becomes "%252"; "a b%2Fc%zz"
        // becomes "a%20b%2Fc%25zz".
        const bool escape = c == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2]);
        if (plain || escape) {
            out += c;
        } else {
            // char may be signed: a byte such as 0xE4 would then be negative and index outside
            // kHex, while as unsigned it gives "%E4".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// The address libcurl is given for `url`, or nullopt (with `why`) for an
// endpoint no request may go to.
std::optional<std::string> targetOf(const URL& url, std::string& why)
{
    const std::string host = url.getHost();
    // The check has to come before the address is put together: the host goes in unencoded, so a
    // '/' or '@' in it would change where the request goes.
    if (!isHostName(host)) {
        why = "the endpoint's host \"" + host + "\" is no host name";
        return std::nullopt;
    }
    const int port = url.getPort();
    if (port > 65535) {
        why = "the endpoint's port " + std::to_string(port) + " is out of range";
        return std::nullopt;
    }
    const bool tls = equalsIgnoringCase(url.getProtocol(), "https");
    // After isHostName() a colon can only mean an IPv6 address; "::1" becomes "[::1]" so that its
    // colons are not taken for a port separator, and one already in brackets is kept.
    const bool bracket = host.find(':') != std::string::npos && host.front() != '[';
    std::string target = std::string(tls ? "https" : "http") + "://" + (bracket ? "[" + host + "]" : host);
    if (port > 0) target += ":" + std::to_string(port);
    return target + "/" + encodePath(url.getPath());
}

// The body's lines joined without their line ends (LF, or CR LF).
std::string joinLines(const std::string& body)
{
    std::string joined;
    joined.reserve(body.size());
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = body.size();
        std::size_t stop = end;
        // `stop > start` covers an empty first line, where stop - 1 would lie before the body. A
        // '\r' on a last line without '\n' is kept.
        if (!last && stop > start && body[stop - 1] == '\r') --stop;
        const std::string_view line(body.data() + start, stop - start);
        ZV_TRACE_DEBUG(logger(), std::string(line));
        joined.append(line);
        start = end + 1;
    }
    return joined;
}

} // namespace

// Derived destructors call this one, so a connector needs this definition to link.
ISoapConnector::~ISoapConnector() = default;

// One reading of the file serves every execute(); changed settings need a new connector.
struct WinInetSoapConnectorImpl::Session {
    std::optional<PortalSettings> settings;
    std::string refusal; // why the settings were refused
};

WinInetSoapConnectorImpl::WinInetSoapConnectorImpl() : m_session(std::make_unique<Session>())
{
    // Refused settings do not stop the construction; they show when execute() is called, which
    // then fails with the stored reason in the trace.
    m_session->settings = loadPortalSettings(&m_session->refusal);
    ZV_TRACE_INFO(logger(), "SOAP-Conncetor created");
}

WinInetSoapConnectorImpl::~WinInetSoapConnectorImpl() { ZV_TRACE_INFO(logger(), "SOAP-Conncetor destroyed"); }

std::string WinInetSoapConnectorImpl::execute(SoapCall* call, URL* url, std::string& error)
{
    ZV_TRACE_INFO(logger(), "entering execute");
    ZV_TRACE_DEBUG(logger(), "open HTTP connection");
    std::string result;
    const auto networkFailure = [&](const std::string& reason) {
        ZV_TRACE_ERROR(logger(), "HTTP connection error occured");
        ZV_TRACE_ERROR(logger(), reason);
        error = kNetworkError;
    };

    std::string why;
    std::optional<std::string> target;
    if (call == nullptr || url == nullptr) {
        networkFailure("no call or no endpoint given");
    } else if (!m_session->settings) {
        networkFailure("settings refused: " + m_session->refusal);
    } else if (target = targetOf(*url, why); !target) {
        networkFailure(why);
    } else {
        const std::string envelope = call->getCall();
        const PortalSettings& settings = *m_session->settings;
        zv::platform::HttpPostShape shape;
        // Content-Length counts the bytes of the same string that is posted. The empty SOAPAction
        // is sent because SOAP 1.1 requires the header.
        shape.headers = {"Content-Type: text/xml; charset=utf-8",
                         "Content-Length:" + std::to_string(envelope.size()), "SOAPAction: \"\""};
        // SOAP 1.1 servers send faults with status 500, so such a body has to reach the caller as
        // an answer and not as an error.
        shape.answerStatuses = {200, 500};
        shape.proxyOverridesNoProxy = true;
        zv::platform::NetworkOptions network;
        network.connectTimeoutSeconds = settings.connectTimeoutSeconds;
        network.timeoutSeconds = settings.timeoutSeconds;
        network.proxy = settings.proxy;
        network.caFile = settings.caFile.string();

        const zv::platform::HttpReply reply =
            zv::platform::httpPostExact(*target, envelope, shape, network, kMaxAnswerBytes);
        const bool answered =
            reply.failure == zv::platform::HttpFailure::None || reply.failure == zv::platform::HttpFailure::Status;
        ZV_TRACE_DEBUG(logger(), "post operation return " << (answered ? 1 : 0));
        if (answered) {
            ZV_TRACE_DEBUG(logger(), "status code=" << reply.status);
        }
        if (reply.ok) {
            result = joinLines(reply.body);
            error.clear();
        } else if (reply.failure == zv::platform::HttpFailure::Status) {
            // Here the caller does learn the cause, for example "error code = 404", unlike the
            // fixed text of networkFailure().
            error = "HTTP-Connection failed, error code = " + std::to_string(reply.status);
        } else {
            networkFailure(reply.error);
        }
    }
    ZV_TRACE_DEBUG(logger(), "Http connection finished");
    ZV_TRACE_DEBUG(logger(), "free ressources");
    return result;
}

} // namespace peltotsa::soap
