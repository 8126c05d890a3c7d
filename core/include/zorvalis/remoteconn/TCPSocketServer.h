#pragma once
// The remote console's server: one TCP listener on the configured port and
// one client at a time, whose command lines (ended by CR LF) it hands to
// the command processor and whose replies it sends back, each followed by
// an empty line.
//
// Threads. One listener thread serves the sessions and runs every command.
// Stop may come from any other thread: it wakes the listener wherever it
// blocks (accept, receive, send, the delay after a failed password) through
// an event descriptor and shutdown(), and waits for it to end. Descriptors
// are closed only by the thread that uses them.
//
// Guards beyond the line protocol: a line that does not fit the line buffer
// (1024 bytes with its line end) is read to its end and answered with 301;
// a client that has not logged on is dropped when it ends no line within
// the idle time-out; each failed password delays its own reply, the
// delay doubling with every failure in a row up to a cap.

#include "zorvalis/core/IRemoteConnector.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CmdProcessor;

struct ConsoleOptions {
    // Above 0: this port rather than the configured one.
    int port = 0;
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    std::chrono::milliseconds failedLogonDelay{500};
    std::chrono::milliseconds failedLogonDelayCap{std::chrono::seconds(4)};
};

class TCPSocketServer : public IRemoteConnector {
public:
    static constexpr std::size_t kLineBuffer = 1024;

    TCPSocketServer();
    explicit TCPSocketServer(ConsoleOptions options);
    ~TCPSocketServer() override;

    // Keeps the core (not owned; it must outlive the server) and takes the
    // port from its configuration; makes the command processor.
    void Initialize(ZorvalisCore* core) override;
    // Binds the port on every local IPv4 address and starts the listener
    // thread. False, with an error event, when the port cannot be bound,
    // or before Initialize.
    bool Start() override;
    bool Stop() override;
    int GetStatus() const override { return status_.load(); }
    int GetPort() const { return port_; }

    // The welcome text for a new client at `peer`.
    std::string RemoteConnectionEstablished(const std::string& peer);
    // The framed reply to one command line; its code in `code`.
    std::string ExecuteCommand(const std::string& line, int& code);
    // The command processor's session state (ConsoleSessionState).
    int GetCurrentLifecyclePosition() const;

private:
    void Listen();
    void Serve(int session, const std::string& peer);
    // Waits until `fd` is readable (true), the time-out passes or a stop
    // comes (false). A negative time-out waits without end.
    bool AwaitReadable(int fd, int timeoutMs) const;
    // Sends all of `data`; false when the client is gone or a stop came.
    bool SendAll(int fd, const std::string& data) const;
    // Sleeps for `delay` unless a stop comes first.
    void Pause(std::chrono::milliseconds delay) const;
    bool Stopping() const { return status_.load() == 2; }

    ConsoleOptions options_;
    std::unique_ptr<CmdProcessor> processor_;
    ZorvalisCore* core_ = nullptr;
    int port_ = 7890;
    std::atomic<int> status_{0};
    // Owned by the listener thread once it runs; Stop only signals wake_.
    int listening_ = -1;
    // Readable once Stop has been called.
    int wake_ = -1;
    // The session's descriptor, for Stop's shutdown(); closed by the
    // listener thread under the lock.
    mutable std::mutex sessionMutex_;
    int session_ = -1;
    std::thread thread_;
};
