#pragma once
// One XML namespace declaration of an envelope or a request: prefix and URI.

#include <string>

namespace peltotsa::soap {

class Namespace {
public:
    Namespace(std::string prefix, std::string uri);

    std::string getPrefix() const;
    std::string getUrl() const;

private:
    std::string m_prefix;
    std::string m_uri;
};

} // namespace peltotsa::soap
