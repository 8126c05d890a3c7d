#include "peltotsa/soap/URL.h"

#include <log4cxx/logger.h>

#include <utility>

namespace peltotsa::soap {

namespace {
log4cxx::LoggerPtr logger()
{
    static const log4cxx::LoggerPtr instance = log4cxx::Logger::getLogger("peltotsa.soap.URL");
    return instance;
}
} // namespace

URL::URL(const URL* other)
{
    LOG4CXX_INFO(logger(), "creating a new URL container");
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
    LOG4CXX_INFO(logger(), "creating a new URL container");
}

URL::URL(const URL& other) : URL(&other) {}

URL& URL::operator=(const URL& other) = default;

URL::~URL() { LOG4CXX_INFO(logger(), "deleting url container"); }

std::string URL::toString() const
{
    std::string text = m_protocol + "://" + m_host;
    if (m_port > 0) text += ":" + std::to_string(m_port);
    return text + "/" + m_path;
}

std::string URL::getProtocol() const { return m_protocol; }
std::string URL::getHost() const { return m_host; }
int URL::getPort() const { return m_port; }
std::string URL::getPath() const { return m_path; }

} // namespace peltotsa::soap
