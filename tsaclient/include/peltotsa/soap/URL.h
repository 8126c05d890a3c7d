#pragma once
// The endpoint of one portal service: protocol word, host, port and path.
// Callers build it to choose the endpoint of an engine; the engine keeps its
// own copy. Only the protocol "https" (in any case) makes the transport use
// TLS; any other word means plain http.

#include <string>

#if defined(__GNUC__)
#define PELTOTSA_EXPORT __attribute__((visibility("default")))
#else
#define PELTOTSA_EXPORT
#endif

namespace peltotsa::soap {

class PELTOTSA_EXPORT URL {
public:
    // A copy of `other`'s four fields; a null `other` gives an endpoint with
    // empty fields and port 0, which the transport refuses to use.
    explicit URL(const URL* other);
    // `path` is taken without its leading slash; a port of 0 or less means
    // the protocol's default port.
    URL(std::string protocol, std::string host, int port, std::string path);
    URL(const URL& other);
    URL& operator=(const URL& other);
    ~URL();

    // protocol "://" host [":" port, when port > 0] "/" path
    std::string toString() const;
    std::string getProtocol() const;
    std::string getHost() const;
    int getPort() const;
    std::string getPath() const;

private:
    std::string m_protocol;
    std::string m_host;
    std::string m_path;
    int m_port = 0;
};

} // namespace peltotsa::soap
