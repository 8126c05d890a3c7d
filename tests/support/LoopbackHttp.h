#pragma once
// The HTTP peer of the tests on 127.0.0.1: the one test server for CRLs,
// OCSP answers, time stamps and whatever later tests need, used inside a
// test program or as the program loopback_peer that scripts start and stop
// by its process id.
//
// It serves one connection at a time on a port of its own, reads one
// request (head and a Content-Length body) and answers it:
//   - with a canned answer (status and body; or silence until the client
//     gives up), the same for every request;
//   - in TSA mode, requests of type application/timestamp-query through
//     `openssl ts -reply` as the test PKI's time-stamp authority (SHA-1,
//     SHA-2 and RIPEMD-160 imprints), or on demand with one of the faults
//     of TsaFault. The request's path chooses a fault ("/reject", "/mods",
//     "/garbage", "/big", "/slow", "/replay", "/other-digest"); any other
//     path takes the one set with setTsaFault (none at first);
//   - in portal mode, SOAP requests by their operation (the element
//     "<m:NAME" of the body) with the response file NAME.xml of a folder,
//     as status 200; an operation without a file gets status 500 with the
//     folder's fault.xml. The request's path chooses a behaviour:
//     "/status/NNN" answers with status NNN instead, "/slow" sends the
//     answer one byte every quarter second, "/huge" a body of 100 MiB with
//     its Content-Length, "/huge-unsized" the same without a length until
//     the connection closes, "/redirect" a 302 to file:///etc/passwd,
//     "/close" closes the connection without an answer. A request line with
//     an absolute URL (as a proxy receives it) is answered the same, by the
//     URL's path;
//   - over TLS when a certificate and key are given.
// The body of the last request is kept, and the whole request (request
// line, header lines and body) as its bytes arrived.

#include <zvplatform/unique_fd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::test {

class LoopbackHttpServer {
public:
    struct Answer {
        std::string status = "200 OK";
        std::string body;
        // Read the request, then say nothing until the client gives up or
        // the server stops.
        bool silent = false;
    };

    // TLS with this certificate (PEM, may hold the chain) and key.
    struct Tls {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    // The time-stamp authority of a test PKI made by scripts/make-test-pki.sh.
    struct Tsa {
        std::filesystem::path pki;
        // Options placed before the others of `openssl ts -reply` (such as
        // providers).
        std::vector<std::string> opensslOptions;
    };

    // Portal mode: the folder of the response files.
    struct Portal {
        std::filesystem::path responses;
    };

    enum class TsaFault {
        None,          // the reply openssl gives
        Reject,        // status rejection (2) with failInfo badAlg, no token
        GrantedWithMods, // openssl's reply with status 1
        Garbage,       // 200 with a body that is no DER
        Oversized,     // 200 with a body of 20 KiB
        Slow,          // nothing until the client gives up
        Replay,        // the reply to an earlier request again (another nonce)
        OtherDigest,   // a true reply, with this nonce, for another imprint
    };

    explicit LoopbackHttpServer(Answer answer, std::optional<Tls> tls = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Replaces the canned answer for the requests still to come.
    void setAnswer(Answer answer);
    // TSA mode from now on; false (and error()) when its configuration
    // cannot be written.
    bool setTsa(Tsa tsa);
    void setTsaFault(TsaFault fault);
    // Portal mode from now on (it takes precedence over TSA mode).
    void setPortal(Portal portal);
    // Every request's bytes are also written to DIR/request-N.http (N
    // counting from 1) before it is answered.
    void setRawRequestFolder(std::filesystem::path folder);
    // Every request's body is also written to `file` before it is answered.
    void setLastRequestFile(std::filesystem::path file);

    // 0 when the server could not start (error() says why).
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    int requests() const { return requests_.load(); }
    // The body of the last request read.
    std::string lastRequest() const;
    // The bytes of the last request read: request line, header lines and
    // body, as they arrived.
    std::string lastRawRequest() const;
    std::string error() const;

private:
    struct Connection;
    struct Request {
        std::string path;
        std::string contentType;
        std::string body;
        std::string raw;
    };

    bool waitReadable(int fd);
    void serve();
    bool respond(Connection& connection);
    bool readRequest(Connection& connection, Request& request);
    // What TSA mode answers to `request`; nullopt for silence.
    std::optional<Answer> tsaAnswer(const Request& request);
    std::optional<std::string> stamp(const std::string& query);
    // Answers `request` in portal mode; false when the server stops.
    bool portalRespond(Connection& connection, const Request& request, const Portal& portal);
    // Sends `bytes` in pieces of `piece` bytes, `pause` milliseconds apart;
    // false when the server stops.
    bool trickle(Connection& connection, std::string_view bytes, std::size_t piece, int pause);
    void fail(const std::string& what);

    mutable std::mutex mutex_;
    Answer answer_;
    std::optional<Tsa> tsa_;
    TsaFault fault_ = TsaFault::None;
    std::string lastRequest_;
    std::filesystem::path lastRequestFile_;
    std::string lastGranted_;
    std::optional<Portal> portal_;
    std::string lastRaw_;
    std::filesystem::path rawRequestFolder_;
    std::string error_;

    std::filesystem::path work_;
    struct TlsContext;
    std::unique_ptr<TlsContext> tls_;
    zv::platform::UniqueFd listenFd_;
    zv::platform::UniqueFd stopRead_;
    zv::platform::UniqueFd stopWrite_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace zv::test
