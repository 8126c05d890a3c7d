#include "zvplatform/http.h"

#include "zvplatform/dynlib.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace zv::platform {

namespace {

// libcurl is loaded when the first request is made, not with the program:
// it brings a long chain of libraries (TLS, Kerberos, LDAP, SSH, ...) whose
// binding would cost every program that links the platform, also the many
// calls that never go on the network. Only the functions below are used;
// the build links nothing against libcurl.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// libcurl from `file` into `library`, with every function of `curl` bound;
// the error text when not.
std::string bindCurl(const std::filesystem::path& file, DynamicLibrary& library, Curl& curl)
{
    std::string error = openLibrary(library, "libcurl", file);
    if (!error.empty()) return error;
    bindFunction(library, "libcurl", "curl_global_init", curl.globalInit, error);
    bindFunction(library, "libcurl", "curl_easy_init", curl.easyInit, error);
    bindFunction(library, "libcurl", "curl_easy_setopt", curl.easySetopt, error);
    bindFunction(library, "libcurl", "curl_easy_perform", curl.easyPerform, error);
    bindFunction(library, "libcurl", "curl_easy_getinfo", curl.easyGetinfo, error);
    bindFunction(library, "libcurl", "curl_easy_strerror", curl.easyStrerror, error);
    bindFunction(library, "libcurl", "curl_easy_cleanup", curl.easyCleanup, error);
    bindFunction(library, "libcurl", "curl_slist_append", curl.slistAppend, error);
    bindFunction(library, "libcurl", "curl_slist_free_all", curl.slistFreeAll, error);
    return error;
}

struct LoadedCurl {
    Curl curl;
    std::string error; // empty when libcurl is ready
    // Never unloaded: libcurl's global start is never ended (another copy
    // of this code in the process may load it again, and other users of
    // libcurl keep theirs), and its TLS libraries keep handlers of their own.
    const DynamicLibrary* library = nullptr;
};

// The process's libcurl, the one the build was made against, loaded and
// started by the first request.
const LoadedCurl& processCurl()
{
    static const LoadedCurl loaded = [] {
        LoadedCurl load;
        auto* library = new DynamicLibrary();
        load.library = library;
        load.error = bindCurl(ZV_LIBCURL_FILE, *library, load.curl);
        // libcurl's global start is not safe against itself on every
        // version: it runs once per copy of this code.
        if (load.error.empty() && load.curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            load.error = "libcurl cannot be started";
        }
        return load;
    }();
    return loaded;
}

// Handles of the loaded libcurl; they exist only once it is loaded.
struct EasyFree {
    void operator()(CURL* p) const noexcept { processCurl().curl.easyCleanup(p); }
};
struct ListFree {
    void operator()(curl_slist* p) const noexcept { processCurl().curl.slistFreeAll(p); }
};
using EasyPtr = std::unique_ptr<CURL, EasyFree>;
using ListPtr = std::unique_ptr<curl_slist, ListFree>;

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
    const LoadedCurl& loaded = processCurl();
    if (!loaded.error.empty()) {
        reply.error = loaded.error;
        return reply;
    }
    const Curl& api = loaded.curl;
    EasyPtr curl(api.easyInit());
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
        if (refused == nullptr && api.easySetopt(h, option, value) != CURLE_OK) refused = name;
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
            curl_slist* longer = api.slistAppend(headers.get(), line.c_str());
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

    const CURLcode rc = api.easyPerform(h);
    api.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    if (rc != CURLE_OK) {
        reply.failure = failureOf(rc, sink.overflow);
        reply.error = reply.failure == HttpFailure::TooLarge
                          ? "answer larger than " + std::to_string(maxBody) + " bytes"
                          : std::string(errorBuffer[0] != '\0' ? errorBuffer : api.easyStrerror(rc));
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

namespace detail {

std::string curlLoadError(const std::filesystem::path& file)
{
    DynamicLibrary library;
    Curl curl;
    return bindCurl(file, library, curl);
}

} // namespace detail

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
