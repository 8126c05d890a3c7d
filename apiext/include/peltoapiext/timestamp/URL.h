#pragma once
// The address of a time-stamp service, split into protocol, host, port and
// path. Only http and https addresses are usable: anything else has its
// error flag set, and so has an address without a host or without a path
// after it ("http://tsa.example/" has the path "/").

#include <string>

namespace peltoapi::timestamp::entities {

class URL {
public:
    // Parses `text` as "protocol://host[:port]/path". The port is 80 for
    // http and 443 for https when the address names none; a port that is
    // not a number from 1 to 65535 sets the error flag. A host may be an
    // IPv6 literal in brackets.
    explicit URL(const std::string& text);
    // Stores the four parts as given; the error flag is clear.
    URL(const std::string& protocol, const std::string& host, int port, const std::string& path);
    ~URL();
    URL(const URL&) = default;
    URL& operator=(const URL&) = default;

    const std::string& getProtocol() const { return protocol_; }
    const std::string& getHost() const { return host_; }
    // With its leading "/".
    const std::string& getPath() const { return path_; }
    int getPort() const { return port_; }
    bool isError() const { return error_; }

    // "protocol://host:port/path": the address as a request takes it.
    std::string toString() const;

private:
    bool parse(const std::string& text);

    std::string protocol_;
    std::string host_;
    std::string path_;
    int port_ = 0;
    bool error_ = false;
};

} // namespace peltoapi::timestamp::entities
