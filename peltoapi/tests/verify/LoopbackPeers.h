#pragma once
// Peers of the check tests on 127.0.0.1: the loopback HTTP server with one
// canned answer (a CRL, an OCSP answer, junk, an error, or silence), and
// outside programs (the openssl OCSP responder) run as children and stopped
// by their process id.

#include <gtest/gtest.h>
#include <zvplatform/errno_text.h>

#include <zvplatform/unique_fd.h>

#include "LoopbackHttp.h"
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

// The loopback HTTP server of every test (tests/support).
using LoopbackHttpServer = zv::test::LoopbackHttpServer;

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
