#pragma once
// The one HTTP client of the system (libcurl): OCSP requests, CRL downloads
// and time-stamp requests, with the time-outs and the proxy the caller's
// settings give. Only http and https, also after a redirect; https with
// libcurl's certificate checks.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::platform {

struct NetworkOptions {
    int connectTimeoutSeconds = 10;
    int timeoutSeconds = 30;
    std::string proxy; // empty: libcurl's choice from the environment
};

struct HttpReply {
    bool ok = false;   // a 200 answer, received whole within the limits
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
