#pragma once
// The SMTP peers of the tests, both on 127.0.0.1:
//   - AiosmtpdPeer: Debian's `python3 -m aiosmtpd` with the handler of
//     smtp_store.py, a real server that stores what arrives; a child process
//     started by the test and stopped by its process id;
//   - ScriptedSmtpServer: a fake in a thread of the test program that
//     answers each command as the test says (another code, a reply in
//     pieces, a multi-line reply, silence, a closed connection) and keeps
//     every byte the client sent.

#include <zvplatform/unique_fd.h>

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zv::test {

// One message as aiosmtpd stored it (see smtp_store.py).
struct StoredMail {
    std::string raw;                                   // the DATA bytes, unstuffed
    std::vector<std::pair<std::string, std::string>> fields; // N.parsed in order

    // The values of a field, in order.
    std::vector<std::string> all(const std::string& name) const;
    // The first value of a field, empty when none.
    std::string first(const std::string& name) const;
    // The decoded values of the header lines called `name` (any case).
    std::vector<std::string> header(const std::string& name) const;
};

class AiosmtpdPeer {
public:
    // Starts the server on a free port, storing into `folder` (created when
    // missing). port() is 0 when it did not start (error() says why).
    explicit AiosmtpdPeer(std::filesystem::path folder);
    ~AiosmtpdPeer();
    AiosmtpdPeer(const AiosmtpdPeer&) = delete;
    AiosmtpdPeer& operator=(const AiosmtpdPeer&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }
    // "127.0.0.1:PORT", as an e-mail account names its server.
    std::string server() const;

    // Message `n` (from 1), waiting up to `timeoutMs` for it to arrive.
    std::optional<StoredMail> mail(int n, int timeoutMs = 5000) const;
    // How many messages are stored now.
    int count() const;
    // Stops the server (SIGTERM to its process id, then SIGKILL).
    void stop();

private:
    bool startOn(int port);

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

class ScriptedSmtpServer {
public:
    // What the server sends at one point of the dialogue.
    struct Reply {
        // Sent one after the other, `pauseMs` apart: a reply in pieces.
        std::vector<std::string> chunks;
        int pauseMs = 0;
        // Send nothing and keep the connection until the client gives up.
        bool silent = false;
        // Close the connection after the chunks.
        bool close = false;
    };

    // Points of the dialogue: "GREETING", the verbs "HELO", "EHLO",
    // "MAIL", "RCPT", "DATA", "QUIT", "RSET", "NOOP", and "." for the end
    // of the message. Defaults: 220, 250, 354 for DATA, 221 (and close) for
    // QUIT; 500 for any other command.
    ScriptedSmtpServer();
    ~ScriptedSmtpServer();
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    void setReply(const std::string& point, Reply reply);
    static Reply line(const std::string& text) { return Reply{{text + "\r\n"}, 0, false, false}; }

    int port() const { return port_; }
    // Every byte the clients sent, in order.
    std::string transcript() const;
    // The command lines the clients sent (without CRLF), message text
    // excluded.
    std::vector<std::string> commands() const;
    // The bytes of the last message as they arrived after DATA, up to and
    // including the final CRLF "." CRLF.
    std::string data() const;
    // Waits until a client has closed its connection (or `timeoutMs`).
    bool waitForHangUp(int timeoutMs) const;

private:
    void run();
    void serve(int fd);
    bool sendReply(int fd, const Reply& reply);

    zv::platform::UniqueFd listener_;
    zv::platform::UniqueFd stopRead_;
    zv::platform::UniqueFd stopWrite_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    std::string transcript_;
    std::vector<std::string> commands_;
    std::string data_;
    int hangUps_ = 0;
    std::thread thread_;
};

} // namespace zv::test
