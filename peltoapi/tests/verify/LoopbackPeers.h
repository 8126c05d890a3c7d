#pragma once
// Peers of the check tests on 127.0.0.1: a small HTTP server with one
// canned answer (a CRL, an OCSP answer, junk, an error, or silence), and
// outside programs (the openssl OCSP responder) run as children and stopped
// by their process id.

#include <gtest/gtest.h>
#include <zvplatform/errno_text.h>

#include <zvplatform/unique_fd.h>

#include "loopback.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace peltoapi::test {

// A port on 127.0.0.1 that was free a moment ago, for a peer that binds it
// itself.
inline int freeLoopbackPort()
{
    const zv::test::BoundPort bound = zv::test::bindLoopbackPort();
    if (bound.port == 0) ADD_FAILURE() << "no free port: " << zv::platform::errnoText(errno);
    return bound.port;
}

// Waits until `file` holds `text` (a peer's "ready" line), at most `limit`.
// A peer that serves one connection at a time may hang on a probing
// connection that never sends a request, so readiness is read, not probed.
inline bool waitForText(const std::string& file, const std::string& text, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(file, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// An HTTP/1.0-style server on 127.0.0.1 (a port of its own) that answers
// every request with the same canned answer and closes the connection.
class LoopbackHttpServer {
public:
    struct Answer {
        std::string status = "200 OK";
        std::string body;
        // Read the request, then say nothing until the server stops.
        bool silent = false;
    };

    explicit LoopbackHttpServer(Answer answer) : answer_(std::move(answer))
    {
        listenFd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int listen = listenFd_.get();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        int stop[2] = {-1, -1};
        const bool piped = ::pipe2(stop, O_CLOEXEC) == 0;
        stopRead_.reset(stop[0]);
        stopWrite_.reset(stop[1]);
        if (listen < 0 || ::bind(listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen, 8) != 0 || ::getsockname(listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
            !piped) {
            ADD_FAILURE() << "loopback server: " << zv::platform::errnoText(errno);
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        if (thread_.joinable()) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(stopWrite_.get(), &byte, 1);
            thread_.join();
        }
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Replaces the canned answer for the requests still to come.
    void setAnswer(Answer answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_.load(); }

private:
    // False when the server is to stop.
    bool waitReadable(int fd)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) return false;
        }
        return (fds[1].revents & POLLIN) == 0;
    }

    void serve()
    {
        for (;;) {
            if (!waitReadable(listenFd_.get())) return;
            const zv::platform::UniqueFd client(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.valid()) continue;
            if (!respond(client.get())) return;
        }
    }

    // Reads one request (head and a Content-Length body) and answers it.
    bool respond(int client)
    {
        std::string request;
        std::size_t wanted = std::string::npos;
        char buffer[4096];
        while (wanted == std::string::npos || request.size() < wanted) {
            if (!waitReadable(client)) return false;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
            const auto headEnd = request.find("\r\n\r\n");
            if (wanted == std::string::npos && headEnd != std::string::npos) {
                std::size_t bodyLength = 0;
                const auto at = request.find("Content-Length:");
                if (at != std::string::npos && at < headEnd) bodyLength = std::stoul(request.substr(at + 15));
                wanted = headEnd + 4 + bodyLength;
            }
        }
        ++requests_;
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            answer = answer_;
        }
        if (answer.silent) {
            // Until the client gives up (or the server stops).
            for (;;) {
                if (!waitReadable(client)) return false;
                if (::read(client, buffer, sizeof buffer) <= 0) return true;
            }
        }
        const std::string reply = "HTTP/1.1 " + answer.status +
                                  "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + answer.body;
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::mutex mutex_;
    Answer answer_;
    zv::platform::UniqueFd listenFd_;
    zv::platform::UniqueFd stopRead_;
    zv::platform::UniqueFd stopWrite_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// An outside program run as a child, its output in `log`; stopped (SIGTERM,
// then waited for) when the object ends.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& log)
    {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << zv::platform::errnoText(rc);
            pid_ = -1;
        }
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

} // namespace peltoapi::test
