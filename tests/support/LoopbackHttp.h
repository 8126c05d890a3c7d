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
//   - over TLS when a certificate and key are given.
// The body of the last request is kept.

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
    // Every request's body is also written to `file` before it is answered.
    void setLastRequestFile(std::filesystem::path file);

    // 0 when the server could not start (error() says why).
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    int requests() const { return requests_.load(); }
    // The body of the last request read.
    std::string lastRequest() const;
    std::string error() const;

private:
    struct Connection;
    struct Request {
        std::string path;
        std::string contentType;
        std::string body;
    };

    bool waitReadable(int fd);
    void serve();
    bool respond(Connection& connection);
    bool readRequest(Connection& connection, Request& request);
    // What TSA mode answers to `request`; nullopt for silence.
    std::optional<Answer> tsaAnswer(const Request& request);
    std::optional<std::string> stamp(const std::string& query);
    void fail(const std::string& what);

    mutable std::mutex mutex_;
    Answer answer_;
    std::optional<Tsa> tsa_;
    TsaFault fault_ = TsaFault::None;
    std::string lastRequest_;
    std::filesystem::path lastRequestFile_;
    std::string lastGranted_;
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
