#include "zvplatform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace zv::platform {

namespace {

struct EasyFree {
    void operator()(CURL* p) const noexcept { curl_easy_cleanup(p); }
};
struct ListFree {
    void operator()(curl_slist* p) const noexcept { curl_slist_free_all(p); }
};
using EasyPtr = std::unique_ptr<CURL, EasyFree>;
using ListPtr = std::unique_ptr<curl_slist, ListFree>;

// libcurl's global start is not safe against itself on every version; it
// runs once, and the library never ends it (it may be unloaded and loaded
// again, and other users of libcurl in the process keep theirs).
bool startCurl()
{
    static std::once_flag once;
    static CURLcode started = CURLE_FAILED_INIT;
    std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return started == CURLE_OK;
}

struct Sink {
    std::string* body;
    std::size_t limit;
    bool overflow = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body->size() + n > sink->limit) {
        sink->overflow = true;
        return 0; // makes libcurl stop with CURLE_WRITE_ERROR
    }
    sink->body->append(data, n);
    return n;
}

HttpFailure failureOf(CURLcode rc, bool overflow)
{
    if (overflow) return HttpFailure::TooLarge;
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpFailure::Url;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpFailure::Connect;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpFailure::TooLarge;
    default:
        return HttpFailure::Other;
    }
}

HttpReply perform(const std::string& url, const std::string_view* post, const char* contentType,
                  const NetworkOptions& network, std::size_t maxBody, const HttpPostShape* shape = nullptr)
{
    HttpReply reply;
    if (!startCurl()) {
        reply.error = "libcurl cannot be started";
        return reply;
    }
    EasyPtr curl(curl_easy_init());
    if (!curl) {
        reply.error = "libcurl handle cannot be made";
        return reply;
    }
    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string body;
    Sink sink{&body, maxBody};
    ListPtr headers;

    // Every option is checked: a libcurl that refuses one (above all the
    // protocols it may use, also after a redirect) makes no request.
    const char* refused = nullptr;
    const auto set = [&](CURLoption option, const char* name, auto value) {
        if (refused == nullptr && curl_easy_setopt(h, option, value) != CURLE_OK) refused = name;
    };
    set(CURLOPT_URL, "URL", url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR", "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "REDIR_PROTOCOLS_STR", "http,https");
    set(CURLOPT_NOSIGNAL, "NOSIGNAL", 1L);
    set(CURLOPT_CONNECTTIMEOUT, "CONNECTTIMEOUT", static_cast<long>(network.connectTimeoutSeconds));
    set(CURLOPT_TIMEOUT, "TIMEOUT", static_cast<long>(network.timeoutSeconds));
    set(CURLOPT_ERRORBUFFER, "ERRORBUFFER", errorBuffer);
    set(CURLOPT_WRITEFUNCTION, "WRITEFUNCTION", collect);
    set(CURLOPT_WRITEDATA, "WRITEDATA", static_cast<void*>(&sink));
    set(CURLOPT_MAXFILESIZE_LARGE, "MAXFILESIZE_LARGE", static_cast<curl_off_t>(maxBody));
    if (!network.proxy.empty()) set(CURLOPT_PROXY, "PROXY", network.proxy.c_str());
    if (!network.caFile.empty()) {
        set(CURLOPT_CAINFO, "CAINFO", network.caFile.c_str());
        // The bundle named is the only one: a folder of the system's CAs
        // beside it would let them in again.
        set(CURLOPT_CAPATH, "CAPATH", static_cast<const char*>(nullptr));
    }
    if (post != nullptr) {
        set(CURLOPT_POST, "POST", 1L);
        set(CURLOPT_POSTFIELDS, "POSTFIELDS", post->data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, "POSTFIELDSIZE_LARGE", static_cast<curl_off_t>(post->size()));
        std::vector<std::string> lines;
        if (contentType != nullptr) lines.push_back(std::string("Content-Type: ") + contentType);
        if (shape != nullptr) {
            lines.insert(lines.end(), shape->headers.begin(), shape->headers.end());
            // Empty values take libcurl's own headers away.
            lines.insert(lines.end(), {"Accept:", "Expect:", "User-Agent:"});
            if (contentType == nullptr) lines.emplace_back("Content-Type:");
        }
        for (const std::string& line : lines) {
            curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
            if (longer == nullptr) {
                reply.error = "out of memory";
                return reply;
            }
            static_cast<void>(headers.release());
            headers.reset(longer);
        }
        set(CURLOPT_HTTPHEADER, "HTTPHEADER", headers.get());
        if (shape != nullptr) {
            set(CURLOPT_HTTP_VERSION, "HTTP_VERSION", static_cast<long>(CURL_HTTP_VERSION_1_1));
            if (shape->proxyOverridesNoProxy && !network.proxy.empty()) set(CURLOPT_NOPROXY, "NOPROXY", "");
        }
    } else {
        set(CURLOPT_FOLLOWLOCATION, "FOLLOWLOCATION", 1L);
        set(CURLOPT_MAXREDIRS, "MAXREDIRS", 3L);
    }
    if (refused != nullptr) {
        reply.error = std::string("libcurl refuses the option CURLOPT_") + refused + "; no request made";
        return reply;
    }

    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    if (rc != CURLE_OK) {
        reply.failure = failureOf(rc, sink.overflow);
        reply.error = reply.failure == HttpFailure::TooLarge
                          ? "answer larger than " + std::to_string(maxBody) + " bytes"
                          : std::string(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc));
        return reply;
    }
    const bool answered = shape != nullptr ? std::find(shape->answerStatuses.begin(), shape->answerStatuses.end(),
                                                       reply.status) != shape->answerStatuses.end()
                                           : reply.status == 200;
    if (!answered) {
        reply.failure = HttpFailure::Status;
        reply.error = "HTTP status " + std::to_string(reply.status);
        return reply;
    }
    reply.ok = true;
    reply.failure = HttpFailure::None;
    reply.body = std::move(body);
    return reply;
}

} // namespace

HttpReply httpGet(const std::string& url, const NetworkOptions& network, std::size_t maxBody)
{
    return perform(url, nullptr, nullptr, network, maxBody);
}

HttpReply httpPost(const std::string& url, std::string_view body, const char* contentType,
                   const NetworkOptions& network, std::size_t maxBody)
{
    return perform(url, &body, contentType, network, maxBody);
}

HttpReply httpPostExact(const std::string& url, std::string_view body, const HttpPostShape& shape,
                        const NetworkOptions& network, std::size_t maxBody)
{
    return perform(url, &body, nullptr, network, maxBody, &shape);
}

} // namespace zv::platform
