#pragma once
// The one HTTP client of the system (libcurl): OCSP requests, CRL downloads
// and time-stamp requests, with the time-outs and the proxy the caller's
// settings give. Only http and https, also after a redirect; https with
// libcurl's certificate checks against the caller's CA bundle or the
// system's.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::platform {

struct NetworkOptions {
    int connectTimeoutSeconds = 10;
    int timeoutSeconds = 30;
    std::string proxy; // empty: libcurl's choice from the environment
    // PEM bundle of the CAs an https server's certificate must chain to;
    // empty: the system's bundle.
    std::string caFile;
};

// Why a request brought no answer, in the kinds callers report apart.
enum class HttpFailure {
    None,       // a 200 answer arrived whole
    Url,        // the address is no http(s) URL libcurl can use
    Connect,    // no connection, no TLS session (certificate refused), or the time ran out
    Status,     // the server answered with another HTTP status
    TooLarge,   // the answer is longer than the caller's limit
    Other,      // anything else (libcurl refused an option, out of memory)
};

struct HttpReply {
    bool ok = false;   // a 200 answer, received whole within the limits
    HttpFailure failure = HttpFailure::Other;
    long status = 0;   // HTTP status; 0 when none arrived
    std::string body;  // empty unless ok
    std::string error; // why not ok (English, for the trace)
};

// GET `url` (up to three redirects).
HttpReply httpGet(const std::string& url, const NetworkOptions& network, std::size_t maxBody);

// POST `body` with `contentType` to `url` (no redirects: a POST that moves
// is no answer).
HttpReply httpPost(const std::string& url, std::string_view body, const char* contentType,
                   const NetworkOptions& network, std::size_t maxBody);

} // namespace zv::platform
