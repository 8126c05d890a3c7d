#include "LoopbackHttp.h"

#include <zvplatform/errno_text.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/ts.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to the openssl child in stamp(), which thus runs with the environment of the test.
extern char** environ;

namespace zv::test {

namespace fs = std::filesystem;

namespace {

// One MiB. The check comes after a block is appended, so the data can exceed this by up to one
// read buffer before reading stops.
constexpr std::size_t kMaxRequest = 1 << 20;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 0x7F can have.
std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A file that cannot be opened yields an empty text, just as an empty file does.
std::string readWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Earlier content is cut off first, so nothing of a longer old file remains behind the new bytes.
bool writeWhole(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A TimeStampReq changed by `change`, re-encoded; empty when it is none.
template <class Change>
std::string changedQuery(const std::string& query, Change&& change)
{
    // d2i_TS_REQ moves the pointer it is given past the bytes it read, hence a separate variable.
    const auto* p = reinterpret_cast<const unsigned char*>(query.data());
    TS_REQ* request = d2i_TS_REQ(nullptr, &p, static_cast<long>(query.size()));
    if (request == nullptr) {
        // OpenSSL queues its errors per thread. Entries left here would be picked up by a later
        // TLS call on the same thread.
        ERR_clear_error();
        return {};
    }
    std::string result;
    // When `change` returns false, the result stays empty, which callers take as failure.
    if (change(request)) {
        // With a null pointer i2d_TS_REQ allocates the buffer itself, so it has to be released
        // with OPENSSL_free.
        unsigned char* der = nullptr;
        const int n = i2d_TS_REQ(request, &der);
        if (n > 0) result.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
    }
    TS_REQ_free(request);
    ERR_clear_error();
    return result;
}

// The reply with its status set to `status`; the token is left as it is.
std::string withStatus(const std::string& reply, int status)
{
    const auto* p = reinterpret_cast<const unsigned char*>(reply.data());
    TS_RESP* response = d2i_TS_RESP(nullptr, &p, static_cast<long>(reply.size()));
    if (response == nullptr) {
        ERR_clear_error();
        return {};
    }
    std::string result;
    // TS_RESP_get_status_info returns a pointer into the response, not a copy, so this changes the
    // response that is encoded next.
    if (TS_STATUS_INFO_set_status(TS_RESP_get_status_info(response), status) == 1) {
        unsigned char* der = nullptr;
        const int n = i2d_TS_RESP(response, &der);
        if (n > 0) result.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
        OPENSSL_free(der);
    }
    TS_RESP_free(response);
    ERR_clear_error();
    return result;
}

} // namespace

// Owns the context from which serve() makes one SSL object per client. That tls_ is set at all
// also decides whether url() says https.
struct LoopbackHttpServer::TlsContext {
    SSL_CTX* ctx = nullptr;
    ~TlsContext()
    {
        if (ctx != nullptr) SSL_CTX_free(ctx);
    }
};

// One accepted client, plain or over TLS.
struct LoopbackHttpServer::Connection {
    // Released after the destructor body has run, so SSL_shutdown can still send its closing
    // message over the open socket.
    zv::platform::UniqueFd fd;
    SSL* ssl = nullptr;
    ~Connection()
    {
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }
    // Bytes waiting inside the TLS layer need no poll.
    bool pending() const { return ssl != nullptr && SSL_pending(ssl) > 0; }
    // Over TLS every result without data becomes -1, while a plain socket returns 0 when the
    // client has closed. readRequest() ends its reading on both.
    ssize_t read(char* buffer, std::size_t size)
    {
        if (ssl == nullptr) return ::read(fd.get(), buffer, size);
        const int n = SSL_read(ssl, buffer, static_cast<int>(size));
        return n > 0 ? n : -1;
    }
    // Repeats until all bytes are out, since one call may take only part of them. False means that
    // the client is gone or that the send timeout set in serve() has passed.
    bool write(std::string_view bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = 0;
            if (ssl != nullptr) {
                n = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
            } else {
                // MSG_NOSIGNAL covers plain sockets only; SSL_write has no such flag, which is why
                // serve() blocks SIGPIPE as well.
                n = ::send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            }
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
};

// Does not throw when the set-up fails: it records the reason through fail() and returns without
// starting the thread, so a test should look at error() first.
LoopbackHttpServer::LoopbackHttpServer(Answer answer, std::optional<Tls> tls) : answer_(std::move(answer))
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) +
                          "/loopback-peer.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of `pattern`,
    // which afterwards holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("no work folder: " + zv::platform::errnoText(errno));
        return;
    }
    // Set only once the folder exists; the destructor deletes whatever work_ names.
    work_ = pattern;

    if (tls) {
        tls_ = std::make_unique<TlsContext>();
        // The certificate is loaded before the key because OpenSSL then checks that the key
        // belongs to it, and a mismatched pair fails here instead of in a handshake.
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        if (tls_->ctx == nullptr ||
            SSL_CTX_use_certificate_chain_file(tls_->ctx, tls->certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->ctx, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
            char text[256] = {};
            ERR_error_string_n(ERR_get_error(), text, sizeof text);
            ERR_clear_error();
            fail(std::string("TLS set-up: ") + text);
            return;
        }
    }

    listenFd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one and servers running side by side do not
    // collide. getsockname() below finds out which it was.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int stop[2] = {-1, -1};
    const bool piped = ::pipe2(stop, O_CLOEXEC) == 0;
    stopRead_.reset(stop[0]);
    stopWrite_.reset(stop[1]);
    if (!listenFd_.valid() || ::bind(listenFd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_.get(), 8) != 0 ||
        ::getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0 || !piped) {
        fail("loopback server: " + zv::platform::errnoText(errno));
        return;
    }
    port_ = ntohs(addr.sin_port);
    // Last, because serve() at once uses the sockets, the pipe and the TLS context set up above.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Not joinable when the constructor gave up early; then there is no one to wake.
    if (thread_.joinable()) {
        // Nothing reads this byte, so the pipe stays readable and every later wait of the thread
        // sees the stop as well.
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopWrite_.get(), &byte, 1);
        thread_.join();
    }
    // After the join, since the thread writes its query, reply and log files into this folder. The
    // error_code overload keeps the destructor from throwing.
    if (!work_.empty()) {
        std::error_code ec;
        fs::remove_all(work_, ec);
    }
}

// Keeps the first message, as later ones are often mere consequences of it. It takes mutex_
// itself, so it is called outside the locked blocks.
void LoopbackHttpServer::fail(const std::string& what)
{
    std::lock_guard lock(mutex_);
    if (error_.empty()) error_ = what;
}

// Counts from the next request on: a request already being answered works with its own copy.
void LoopbackHttpServer::setAnswer(Answer answer)
{
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

bool LoopbackHttpServer::setTsa(Tsa tsa)
{
    // RIPEMD-160 beside SHA-1 and SHA-2: every digest number of the signing
    // library can be stamped.
    const std::string config = "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + (work_ / "tsa.serial").string() +
                               "\ncrypto_device = builtin\nsigner_cert = " + (tsa.pki / "tsa" / "tsa.crt").string() +
                               "\ncerts = " + (tsa.pki / "chain.pem").string() +
                               "\nsigner_key = " + (tsa.pki / "tsa" / "tsa.key").string() +
                               "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                               "digests = sha1, sha256, sha384, sha512, ripemd160\n"
                               "ess_cert_id_alg = sha256\naccuracy = secs:1\n";
    // The files are written before tsa_ is set, so the thread cannot begin to stamp without them.
    // The test for an empty work_ comes first because the paths would otherwise point into the
    // current folder.
    if (work_.empty() || !writeWhole(work_ / "tsa.cnf", config) || !writeWhole(work_ / "tsa.serial", "01\n")) {
        fail("the TSA configuration cannot be written in " + work_.string());
        return false;
    }
    std::lock_guard lock(mutex_);
    tsa_ = std::move(tsa);
    return true;
}

void LoopbackHttpServer::setLastRequestFile(fs::path file)
{
    std::lock_guard lock(mutex_);
    lastRequestFile_ = std::move(file);
}

// Applies until it is set again, but a request path listed in tsaAnswer() overrules it for that
// one request.
void LoopbackHttpServer::setTsaFault(TsaFault fault)
{
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

// `path` is appended as it is and needs its own leading slash. The host is the bare address, so a
// client that checks names needs a certificate made out for 127.0.0.1.
std::string LoopbackHttpServer::url(const std::string& path) const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Only the body, and empty if the request broke off. It is stored before the reply goes out, so a
// test that has its reply finds its own request here.
std::string LoopbackHttpServer::lastRequest() const
{
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

// Request line, headers and body as they arrived, including whatever came of a request that broke
// off.
std::string LoopbackHttpServer::lastRawRequest() const
{
    std::lock_guard lock(mutex_);
    return lastRaw_;
}

// A portal goes before both the TSA and the fixed answer in respond().
void LoopbackHttpServer::setPortal(Portal portal)
{
    std::lock_guard lock(mutex_);
    portal_ = std::move(portal);
}

// Each request gets a file of its own, request-1.http, request-2.http and so on. The folder must
// exist, as it is not created here.
void LoopbackHttpServer::setRawRequestFolder(fs::path folder)
{
    std::lock_guard lock(mutex_);
    rawRequestFolder_ = std::move(folder);
}

std::string LoopbackHttpServer::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

// Waits without a time limit until `fd` has data or is closed by the other side. False means that
// the server is to stop, also when `fd` is ready at the same time, or that poll() failed.
bool LoopbackHttpServer::waitReadable(int fd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return (fds[1].revents & POLLIN) == 0;
}

void LoopbackHttpServer::serve()
{
    // Writes to a client that went away (over TLS too) fail with EPIPE
    // instead of ending the test program: the signal is thread-directed and
    // stays pending on this thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        if (!waitReadable(listenFd_.get())) return;
        // Made anew in each pass, so the client is closed at the end of the pass, as the
        // "Connection: close" in the replies promises.
        Connection connection;
        // Close-on-exec keeps the openssl child from inheriting the socket, which would hold the
        // connection open beyond this pass.
        connection.fd.reset(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // A client that left before it was accepted is no reason to stop serving.
        if (!connection.fd.valid()) continue;
        // A client that stalls inside the handshake cannot hold the server.
        const timeval limit{5, 0};
        ::setsockopt(connection.fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(connection.fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (tls_) {
            connection.ssl = SSL_new(tls_->ctx);
            if (connection.ssl == nullptr || SSL_set_fd(connection.ssl, connection.fd.get()) != 1 ||
                SSL_accept(connection.ssl) != 1) {
                // A client that refuses our certificate ends here.
                ERR_clear_error();
                continue;
            }
        }
        // False here means stop, not a failed client.
        if (!respond(connection)) return;
    }
}

// Returns false only when the wait was ended. A request that is cut short, too large or too slow
// still returns true, with an empty body and the bytes received so far in `raw`.
bool LoopbackHttpServer::readRequest(Connection& connection, Request& request)
{
    std::string data;
    // npos says that the end of the head has not been seen; after that it is the full length of
    // the request.
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    while (wanted == std::string::npos || data.size() < wanted) {
        // Data already decrypted by TLS does not make the socket readable, so waiting for it with
        // poll() could last forever.
        if (!connection.pending() && !waitReadable(connection.fd.get())) return false;
        const ssize_t n = connection.read(buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > kMaxRequest) break;
        const auto headEnd = data.find("\r\n\r\n");
        if (wanted == std::string::npos && headEnd != std::string::npos) {
            // Header names are matched in lower case. The two extra characters keep the line break
            // after the last header, which the search for the end of the content type relies on.
            const std::string head = lower(data.substr(0, headEnd + 2));
            std::size_t bodyLength = 0;
            if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
                // 17 is the length of the line break and "content-length:". strtoul skips the
                // blank after the colon and gives 0 if no digits follow.
                bodyLength = std::strtoul(head.c_str() + at + 17, nullptr, 10);
            }
            if (const auto at = head.find("\r\ncontent-type:"); at != std::string::npos) {
                const auto end = head.find("\r\n", at + 2);
                // Taken from the lowered copy, so respond() can compare it with a lower-case type.
                request.contentType = head.substr(at + 15, end - at - 15);
                while (!request.contentType.empty() && request.contentType.front() == ' ') {
                    request.contentType.erase(0, 1);
                }
            }
            const auto lineEnd = data.find("\r\n");
            const auto first = data.find(' ');
            const auto second = first == std::string::npos ? first : data.find(' ', first + 1);
            // For "POST /slow HTTP/1.1" the blanks are at 4 and 10, which gives the five
            // characters "/slow". It is cut from `data`, not from `head`, so its case is kept.
            if (second != std::string::npos && second < lineEnd) request.path = data.substr(first + 1, second - first - 1);
            // The four is the blank line's CR LF CR LF: a head ending at 100 with a body of 12
            // bytes makes 116.
            wanted = headEnd + 4 + bodyLength;
        }
    }
    // The body is handed over only when it is complete.
    if (wanted != std::string::npos && data.size() >= wanted) {
        const auto headEnd = data.find("\r\n\r\n");
        request.body = data.substr(headEnd + 4, wanted - headEnd - 4);
    }
    // Drops bytes beyond the announced length; with `wanted` still npos it takes everything.
    request.raw = data.substr(0, wanted);
    return true;
}

// The return value tells serve() whether to go on; a client that fails or leaves still gives true.
bool LoopbackHttpServer::respond(Connection& connection)
{
    Request request;
    if (!readRequest(connection, request)) return false;
    ++requests_;
    std::optional<Answer> answer;
    bool tsaMode = false;
    fs::path keep;
    fs::path rawFolder;
    std::optional<Portal> portal;
    {
        // All settings are copied under one lock, so a setter cannot change them halfway through a
        // request, and the lock is free again before the slow work starts.
        std::lock_guard lock(mutex_);
        lastRequest_ = request.body;
        lastRaw_ = request.raw;
        tsaMode = tsa_.has_value();
        answer = answer_;
        keep = lastRequestFile_;
        rawFolder = rawRequestFolder_;
        portal = portal_;
    }
    if (!keep.empty() && !writeWhole(keep, request.body)) fail("cannot write " + keep.string());
    if (!rawFolder.empty()) {
        const fs::path file = rawFolder / ("request-" + std::to_string(requests_.load()) + ".http");
        if (!writeWhole(file, request.raw)) fail("cannot write " + file.string());
    }
    // The portal comes first, then time-stamp queries, then the fixed answer, which in TSA mode
    // still serves requests of other types.
    if (portal) return portalRespond(connection, request, *portal);
    if (tsaMode && request.contentType.starts_with("application/timestamp-query")) answer = tsaAnswer(request);
    if (!answer || answer->silent) {
        // Until the client gives up (or the server stops).
        char buffer[4096];
        for (;;) {
            if (!connection.pending() && !waitReadable(connection.fd.get())) return false;
            const ssize_t n = connection.read(buffer, sizeof buffer);
            // EAGAIN comes from the five-second receive timeout and only means that the client is
            // still waiting.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
        }
    }
    std::string reply = "HTTP/1.1 " + answer->status + "\r\n";
    // Depends on the mode, not on the request, so a fixed answer carries this type too once a TSA
    // is set.
    if (tsaMode) reply += "Content-Type: application/timestamp-reply\r\n";
    reply += "Content-Length: " + std::to_string(answer->body.size()) + "\r\nConnection: close\r\n\r\n" + answer->body;
    connection.write(reply);
    return true;
}

// Has the openssl program sign a reply to `query`; nullopt when that fails. tsa_ must be set,
// which respond() has checked before it calls tsaAnswer(). The fixed file names suffice because a
// single thread serves one client at a time.
std::optional<std::string> LoopbackHttpServer::stamp(const std::string& query)
{
    Tsa tsa;
    {
        std::lock_guard lock(mutex_);
        tsa = *tsa_;
    }
    const fs::path queryFile = work_ / "query.tsq";
    const fs::path replyFile = work_ / "reply.tsr";
    const fs::path log = work_ / "openssl.log";
    std::error_code ec;
    // Without this, a run that wrote nothing could pass off the reply to an earlier query as its
    // own.
    fs::remove(replyFile, ec);
    if (!writeWhole(queryFile, query)) return std::nullopt;

    std::vector<std::string> argv = {"openssl", "ts", "-reply"};
    argv.insert(argv.end(), tsa.opensslOptions.begin(), tsa.opensslOptions.end());
    // The empty strings are places for the paths. Counted from the end they are 5, 3 and 1,
    // whatever number of options precedes them: without options the list has 9 entries and the
    // paths go to 4, 6 and 8.
    for (const char* a : {"-config", "", "-queryfile", "", "-out", ""}) argv.emplace_back(a);
    argv[argv.size() - 5] = (work_ / "tsa.cnf").string();
    argv[argv.size() - 3] = queryFile.string();
    argv[argv.size() - 1] = replyFile.string();
    std::vector<char*> args;
    // These pointers lead into the strings of `argv`, which must not change until the child has
    // been started.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the log was opened as descriptor 1, so that standard error lands in the same
    // file, which is quoted if the run fails.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "openssl", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns the error number instead of setting errno.
        fail("openssl cannot be started: " + zv::platform::errnoText(rc));
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("openssl ts -reply failed: " + readWhole(log));
        return std::nullopt;
    }
    return readWhole(replyFile);
}

// Answers a query faithfully or with the chosen fault. No value means that no reply is to be sent;
// respond() then stays silent until the client gives up.
std::optional<LoopbackHttpServer::Answer> LoopbackHttpServer::tsaAnswer(const Request& request)
{
    static const std::pair<const char*, TsaFault> kPaths[] = {
        {"/reject", TsaFault::Reject},   {"/mods", TsaFault::GrantedWithMods}, {"/garbage", TsaFault::Garbage},
        {"/big", TsaFault::Oversized},   {"/slow", TsaFault::Slow},            {"/replay", TsaFault::Replay},
        {"/other-digest", TsaFault::OtherDigest}};
    TsaFault fault;
    {
        std::lock_guard lock(mutex_);
        fault = fault_;
    }
    // The whole path must match: "/slow" selects a fault, "/slow/x" does not.
    for (const auto& [path, f] : kPaths) {
        if (request.path == path) fault = f;
    }
    const auto ok = [](std::string body) -> std::optional<Answer> { return Answer{"200 OK", std::move(body), false}; };
    const auto broken = []() -> std::optional<Answer> {
        return Answer{"500 Internal Server Error", "the test TSA failed", false};
    };

    switch (fault) {
    case TsaFault::Slow: return std::nullopt;
    case TsaFault::Garbage: return ok("<html>this is no time-stamp reply</html>");
    // 20480 bytes.
    case TsaFault::Oversized: return ok(std::string(20 * 1024, '\x30'));
    case TsaFault::Reject:
        // TimeStampResp { PKIStatusInfo { rejection, failInfo badAlg } }
        return ok(std::string("\x30\x09\x30\x07\x02\x01\x02\x03\x02\x07\x80", 11));
    // The stamp is properly signed but for another digest: the lowest bit of the first byte is
    // flipped, so 0x4A becomes 0x4B. Its length still fits the algorithm.
    case TsaFault::OtherDigest: {
        const std::string other = changedQuery(request.body, [](TS_REQ* r) {
            TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(r);
            ASN1_OCTET_STRING* digest = TS_MSG_IMPRINT_get_msg(imprint);
            if (digest == nullptr || ASN1_STRING_length(digest) == 0) return false;
            std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)),
                              static_cast<std::size_t>(ASN1_STRING_length(digest)));
            bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
            return ASN1_OCTET_STRING_set(digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<int>(bytes.size())) == 1;
        });
        if (other.empty()) return broken();
        auto reply = stamp(other);
        return reply ? ok(*reply) : broken();
    }
    case TsaFault::Replay: {
        std::string earlier;
        {
            std::lock_guard lock(mutex_);
            earlier = lastGranted_;
        }
        // Only a reply granted without a fault is kept in lastGranted_, so this one belongs to an
        // earlier request.
        if (!earlier.empty()) return ok(earlier);
        // No earlier reply yet: one to this request with another nonce.
        const std::string other = changedQuery(request.body, [](TS_REQ* r) {
            const ASN1_INTEGER* nonce = TS_REQ_get_nonce(r);
            // A request without a nonce starts from 0 and gets the nonce 1.
            BIGNUM* number = nonce != nullptr ? ASN1_INTEGER_to_BN(nonce, nullptr) : BN_new();
            bool done = false;
            if (number != nullptr && BN_add_word(number, 1) == 1) {
                ASN1_INTEGER* next = BN_to_ASN1_INTEGER(number, nullptr);
                // TS_REQ_set_nonce stores a copy, so `next` is freed here in either case.
                done = next != nullptr && TS_REQ_set_nonce(r, next) == 1;
                ASN1_INTEGER_free(next);
            }
            BN_free(number);
            return done;
        });
        if (other.empty()) return broken();
        auto reply = stamp(other);
        return reply ? ok(*reply) : broken();
    }
    case TsaFault::GrantedWithMods: {
        auto reply = stamp(request.body);
        if (!reply) return broken();
        // Status 1 is grantedWithMods in the time-stamp protocol; the token inside remains the one
        // just made.
        const std::string modified = withStatus(*reply, 1);
        return modified.empty() ? broken() : ok(modified);
    }
    case TsaFault::None: break;
    }
    auto reply = stamp(request.body);
    if (!reply) return broken();
    {
        std::lock_guard lock(mutex_);
        // Kept for a later Replay.
        lastGranted_ = *reply;
    }
    return ok(*reply);
}

// Sends `bytes` in pieces with `pause` milliseconds before each. The wait is a poll() on the stop
// pipe, so the server can end in the middle of a long answer; that is the only case that returns
// false. A pause of 0 merely looks for the stop.
bool LoopbackHttpServer::trickle(Connection& connection, std::string_view bytes, std::size_t piece, int pause)
{
    for (std::size_t sent = 0; sent < bytes.size(); sent += piece) {
        pollfd stop{stopRead_.get(), POLLIN, 0};
        if (::poll(&stop, 1, pause) > 0) return false;
        // A client that went away ends the answer.
        if (!connection.write(bytes.substr(sent, piece))) return true;
    }
    return true;
}

bool LoopbackHttpServer::portalRespond(Connection& connection, const Request& request, const Portal& portal)
{
    std::string path = request.path;
    if (const auto scheme = path.find("://"); scheme != std::string::npos && path.front() != '/') {
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    // Nothing arrived (a client that gave up after the TLS handshake), or
    // the client asked for a closed connection.
    if (request.raw.empty() || path == "/close") return true;
    if (path == "/redirect") {
        connection.write("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n");
        return true;
    }
    const std::string type = "Content-Type: text/xml; charset=utf-8\r\n";
    if (path == "/huge" || path == "/huge-unsized") {
        // 100 MiB, sent as 1600 pieces of 64 KiB, so the sum matches the announced length exactly.
        constexpr std::size_t kHuge = std::size_t{100} << 20;
        std::string head = "HTTP/1.1 200 OK\r\n" + type;
        // Without a length the client learns the end of the body only from the closed connection.
        if (path == "/huge") head += "Content-Length: " + std::to_string(kHuge) + "\r\n";
        if (!connection.write(head + "Connection: close\r\n\r\n")) return true;
        const std::string piece(std::size_t{64} << 10, 'x');
        for (std::size_t sent = 0; sent < kHuge; sent += piece.size()) {
            if (!trickle(connection, piece, piece.size(), 0)) return false;
        }
        return true;
    }

    std::string operation;
    // Reads the operation's name from the first element with the prefix m: "<m:GetUser>" leads to
    // GetUser.xml. The accepted characters include no slash, so the name stays within the
    // responses folder.
    if (auto at = request.body.find("<m:"); at != std::string::npos) {
        for (at += 3; at < request.body.size(); ++at) {
            const char c = request.body[at];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') break;
            operation += c;
        }
    }
    std::string status = "200 OK";
    std::string body;
    std::error_code ec;
    if (!operation.empty() && fs::is_regular_file(portal.responses / (operation + ".xml"), ec)) {
        body = readWhole(portal.responses / (operation + ".xml"));
    } else {
        // An unknown or absent operation gets the fault text with status 500.
        status = "500 Internal Server Error";
        body = readWhole(portal.responses / "fault.xml");
    }
    // Replaces the status line only: "/status/503" sends "503 Portal test" with the body chosen
    // above.
    if (path.starts_with("/status/")) status = path.substr(8) + " Portal test";
    const std::string head = "HTTP/1.1 " + status + "\r\n" + type + "Content-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    // One byte every 250 ms, so a body of 400 bytes takes 100 seconds unless the client leaves or
    // the server stops.
    if (path == "/slow") return connection.write(head) ? trickle(connection, body, 1, 250) : true;
    connection.write(head + body);
    return true;
}

} // namespace zv::test
