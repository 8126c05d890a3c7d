#pragma once
// The remote console's server: one TCP listener on the configured address
// and port and one client at a time, whose command lines (ended by CR LF)
// it hands to the command processor and whose replies it sends back, each
// followed by an empty line.
//
// Threads. One listener thread serves the sessions and runs every command.
// Stop may come from any other thread: it wakes the listener wherever it
// blocks (accept, receive, send, the delay after a failed password) through
// an event descriptor and shutdown(), and waits for it to end. Descriptors
// are closed only by the thread that uses them.
//
// Guards beyond the line protocol, so that no client holds the only slot:
// - a client must have logged on within the logon deadline from connecting
//   (or from leaving its logon), whatever it sends meanwhile;
// - a client that ends no command line within the idle time-out is
//   dropped, logged on or not (bytes that end no line do not count);
// - a reply that cannot be sent within the send time-out (the client does
//   not read) drops the client;
// a dropped client's slot is free at once, and the disconnect event is
// raised as for any other end of a session. A line that does not fit the
// line buffer (1024 bytes with its line end) is read to its end and
// answered with 301. Failed logons back off per peer address and account
// (LogonGuard). The console does not start while no account has a usable
// password: an event names the setting to give one.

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
    // Above 0: these rather than the configured ones (logondeadline,
    // idletimeout, in seconds there).
    std::chrono::milliseconds logonDeadline{0};
    std::chrono::milliseconds idleTimeout{0};
    std::chrono::milliseconds sendTimeout{std::chrono::seconds(10)};
    // Failed logons of one peer address and account: the wait before the
    // next password is checked starts here and doubles up to the cap; so
    // many failures within the window refuse the pair for the lock-out.
    std::chrono::milliseconds failedLogonDelay{std::chrono::seconds(1)};
    std::chrono::milliseconds failedLogonDelayCap{std::chrono::minutes(5)};
    int lockoutFailures = 10;
    std::chrono::milliseconds lockoutWindow{std::chrono::minutes(15)};
    std::chrono::milliseconds lockoutDuration{std::chrono::minutes(15)};
};

class TCPSocketServer : public IRemoteConnector {
public:
    static constexpr std::size_t kLineBuffer = 1024;

    TCPSocketServer();
    explicit TCPSocketServer(ConsoleOptions options);
    ~TCPSocketServer() override;

    // Keeps the core (not owned; it must outlive the server) and takes
    // address, port and time-outs from its configuration; makes the command
    // processor.
    void Initialize(ZorvalisCore* core) override;
    // Binds the configured address and port and starts the listener
    // thread. False, with an error event, when no account has a usable
    // password, the address is none or cannot be bound, or before
    // Initialize.
    bool Start() override;
    bool Stop() override;
    int GetStatus() const override { return status_.load(); }
    int GetPort() const { return port_; }
    const std::string& GetListenAddress() const { return address_; }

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
    // Sends all of `data` within the send time-out; false when it could
    // not, the client is gone or a stop came.
    bool SendAll(int fd, const std::string& data) const;
    bool AnyUsablePassword() const;
    // Sleeps for `delay` unless a stop comes first.
    void Pause(std::chrono::milliseconds delay) const;
    bool Stopping() const { return status_.load() == 2; }

    ConsoleOptions options_;
    std::unique_ptr<CmdProcessor> processor_;
    ZorvalisCore* core_ = nullptr;
    int port_ = 7890;
    std::string address_ = "0.0.0.0";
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
