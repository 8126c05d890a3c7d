/*
 * Takes an http or https address apart into protocol, host, port and path, and puts it together
 * again in toString(). The constructor from text runs parse() and records a refusal in error_; the
 * one from four parts stores them as given.
 */
#include "peltoapiext/timestamp/URL.h"

#include "Loggers.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace peltoapi::timestamp::entities {

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative char values other
// than EOF.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Characters a host name or address may hold here: no blank, no control
// character, nothing that would make libcurl read another address.
bool plainHost(const std::string& host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

} // namespace

URL::URL(const std::string& text)
{
    ZV_TRACE_INFO(loggers::Url(), "creating a new URL container from uri " << text);
    error_ = !parse(text);
}

// Fields are filled as the text is read, so after a refusal some may hold parts of it; error_ has
// to be consulted first.
bool URL::parse(const std::string& text)
{
    const auto scheme = text.find("://");
    if (scheme == std::string::npos) return false;
    protocol_ = text.substr(0, scheme);
    const std::string kind = lowerCase(protocol_);
    if (kind != "http" && kind != "https") return false;
    const std::size_t start = scheme + 3;
    // The authority ends at the path's "/": a ":" after it belongs to the path.
    const auto slash = text.find('/', start);
    if (slash == std::string::npos) return false;
    const std::string authority = text.substr(start, slash - start);
    path_ = text.substr(slash);
    std::string portText;
    // An IPv6 literal has colons of its own, so the port's colon is looked for only after the
    // closing bracket.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return false;
        host_ = authority.substr(0, close + 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
            if (portText.empty()) return false;
        }
    } else {
        const auto colon = authority.find(':');
        host_ = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            // A colon without a port is refused here, since an empty portText later means the
            // default port.
            if (portText.empty()) return false;
        }
    }
    if (!plainHost(host_) || host_.find('@') != std::string::npos) return false;
    if (portText.empty()) {
        port_ = kind == "https" ? 443 : 80;
    } else {
        int port = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first non-digit, so "80a" is caught by the end test, while 0 and
        // 65536 fail the range.
        if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) return false;
        port_ = port;
    }
    for (const char c : path_) {
        // Where char is signed, an octet such as 0xC3 would be -61 and be refused below.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

URL::URL(const std::string& protocol, const std::string& host, int port, const std::string& path)
    : protocol_(protocol), host_(host), path_(path), port_(port)
{
    ZV_TRACE_INFO(loggers::Url(), "creating a new URL container");
}

URL::~URL() { ZV_TRACE_INFO(loggers::Url(), "deleting url container"); }

// The port is written even when it is the default, so https without one comes out with ":443".
std::string URL::toString() const
{
    return lowerCase(protocol_) + "://" + host_ + ":" + std::to_string(port_) + path_;
}

} // namespace peltoapi::timestamp::entities
