/*
 * Keeps a prefix and a URI exactly as given, without checking either, and hands out copies of
 * them.
 */
#include "Namespace.h"

#include <zvtrace/trace.h>

#include <utility>

namespace peltotsa::soap {

namespace {
zv::trace::LoggerPtr logger()
{
    static const zv::trace::LoggerPtr instance = zv::trace::getLogger("peltotsa.soap.Namespace");
    return instance;
}
} // namespace

Namespace::Namespace(std::string prefix, std::string uri) : m_prefix(std::move(prefix)), m_uri(std::move(uri))
{
    // The members are traced because the parameters have been moved from.
    ZV_TRACE_INFO(logger(), "creating a new namespace record, Prefix=" << m_prefix << ", URL=" << m_uri);
}

std::string Namespace::getPrefix() const { return m_prefix; }
std::string Namespace::getUrl() const { return m_uri; }

} // namespace peltotsa::soap
