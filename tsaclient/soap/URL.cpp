/*
 * Holds the four parts of an endpoint address and joins them to a text on request; the parts are
 * stored and returned as given, with no check or encoding.
 */
#include "peltotsa/soap/URL.h"

#include <zvtrace/trace.h>

#include <utility>

namespace peltotsa::soap {

namespace {
zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance = zv::trace::getLogger("peltotsa.soap.URL");
    return instance;
}
} // namespace

URL::URL(const URL* other)
{
    ZV_TRACE_INFO(logger(), "creating a new URL container");
    // A null `other` copies nothing; the copy constructor comes through here too.
    if (other != nullptr) {
        m_protocol = other->m_protocol;
        m_host = other->m_host;
        m_path = other->m_path;
        m_port = other->m_port;
    }
}

URL::URL(std::string protocol, std::string host, int port, std::string path)
    : m_protocol(std::move(protocol)), m_host(std::move(host)), m_path(std::move(path)), m_port(port)
{
    ZV_TRACE_INFO(logger(), "creating a new URL container");
}

URL::URL(const URL& other) : URL(&other) {}

URL& URL::operator=(const URL& other) = default;

URL::~URL() { ZV_TRACE_INFO(logger(), "deleting url container"); }

std::string URL::toString() const
{
    std::string text = m_protocol + "://" + m_host;
    // A port of 0 or below is left out: host "h" with 8443 gives "h:8443", with 0 just "h".
    if (m_port > 0) text += ":" + std::to_string(m_port);
    // The slash is supplied here, so a path that brings its own, like "/tsa", would yield "//tsa".
    return text + "/" + m_path;
}

std::string URL::getProtocol() const { return m_protocol; }
std::string URL::getHost() const { return m_host; }
int URL::getPort() const { return m_port; }
std::string URL::getPath() const { return m_path; }

} // namespace peltotsa::soap
