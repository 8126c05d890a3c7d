#pragma once
// The one HTTP client of the system (libcurl): OCSP requests, CRL downloads
// and time-stamp requests, with the time-outs and the proxy the caller's
// settings give. Only http and https, also after a redirect; https with
// libcurl's certificate checks against the caller's CA bundle or the
// system's.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// What a POST of httpPostExact sends beyond the body and how the answer is
// judged: for peers that expect their request lines exactly as written.
struct HttpPostShape {
    // Header lines sent as given, in this order, after Host (for example
    // "Content-Length:312"). A line naming Content-Type or Content-Length
    // replaces libcurl's own; "Name:" with nothing after the colon keeps
    // libcurl from sending a header of that name.
    std::vector<std::string> headers;
    // The statuses whose body is the answer (ok true); any other status
    // is HttpFailure::Status with an empty body.
    std::vector<long> answerStatuses{200};
    // A proxy in NetworkOptions is used for every host, whatever no_proxy
    // in the environment says.
    bool proxyOverridesNoProxy = false;
};

// POST `body` to `url` over HTTP/1.1 with exactly the headers of `shape`
// beside Host: libcurl adds no Accept, Expect, User-Agent or Content-Type
// of its own (and Content-Length only when `shape` names none). No
// redirects; http and https only.
HttpReply httpPostExact(const std::string& url, std::string_view body, const HttpPostShape& shape,
                        const NetworkOptions& network, std::size_t maxBody);

} // namespace zv::platform
