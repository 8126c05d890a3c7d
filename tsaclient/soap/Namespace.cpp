#include "Namespace.h"

#include <log4cxx/logger.h>

#include <utility>

namespace peltotsa::soap {

namespace {
log4cxx::LoggerPtr logger()
{
    static const log4cxx::LoggerPtr instance = log4cxx::Logger::getLogger("peltotsa.soap.Namespace");
    return instance;
}
} // namespace

Namespace::Namespace(std::string prefix, std::string uri) : m_prefix(std::move(prefix)), m_uri(std::move(uri))
{
    LOG4CXX_INFO(logger(), "creating a new namespace record, Prefix=" << m_prefix << ", URL=" << m_uri);
}

std::string Namespace::getPrefix() const { return m_prefix; }
std::string Namespace::getUrl() const { return m_uri; }

} // namespace peltotsa::soap
