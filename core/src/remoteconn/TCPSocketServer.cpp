/*
 * Runs the remote console's listener: one thread accepts a client, serves it to its end and only
 * then accepts the next, so the command processor deals with one session at a time. Initialize()
 * must come before Start(), which binds the address and starts the thread; Stop() ends it for
 * good. Received bytes are cut at CR LF into lines, and each line's reply goes back before the
 * next line is carried out. Waits poll the wake descriptor beside the socket, so that Stop() can
 * end them; the session's descriptor is shared with Stop() under a mutex.
 */
#include "zorvalis/remoteconn/TCPSocketServer.h"

#include "CmdProcessor.h"
#include "core/MessageText.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvtrace/trace.h>
#include <zvplatform/protection.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstring>

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("TCPSocketServer");
    return logger;
}

#define ZV_SERVER_ENTRY(name) ZV_TRACE_DEBUG(Logger(), "entering TCPSocketServer::" name "()\n")

// Received bytes may hold a password or a PIN.
void WipeBytes(std::string& bytes) { zv::platform::wipe(bytes); }

using Received = std::basic_string<char, std::char_traits<char>, zv::platform::WipingAllocator<char>>;

// Wipes the whole capacity, not just the current size: erasing from the front moves the rest down
// and leaves old bytes behind the new end.
void WipeBytes(Received& bytes)
{
    zv::platform::wipe(bytes.data(), bytes.capacity());
    bytes.clear();
}

std::string HostName()
{
    char name[256] = {};
    // One byte less than the array is offered, so the name stays terminated even when it is cut
    // short.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

// Clamps to what poll() can take. A negative value would make poll() wait without limit, so
// callers first check that some time is left.
int Milliseconds(std::chrono::milliseconds value)
{
    return static_cast<int>(std::min<long long>(value.count(), INT_MAX));
}

} // namespace

TCPSocketServer::TCPSocketServer() : TCPSocketServer(ConsoleOptions{}) {}

TCPSocketServer::TCPSocketServer(ConsoleOptions options) : options_(options)
{
    ZV_SERVER_ENTRY("TCPSocketServer");
}

TCPSocketServer::~TCPSocketServer()
{
    ZV_SERVER_ENTRY("~TCPSocketServer");
    // The thread uses both the processor and the wake descriptor, so it must be joined before
    // either goes.
    Stop();
    processor_.reset();
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

// Settles each setting by rank: a positive value in the options wins, then one from the
// configuration, then the default for the two time-outs. The listen address comes from the
// configuration alone. The time-outs must be settled before the processor is made, as it is given
// the options here.
void TCPSocketServer::Initialize(ZorvalisCore* core)
{
    ZV_SERVER_ENTRY("Initialize");
    using Zorvalis::Configuration::CRemoteConnDescriptor;
    core_ = core;
    int logonDeadline = CRemoteConnDescriptor::kDefaultLogonDeadline;
    int idleTimeout = CRemoteConnDescriptor::kDefaultIdleTimeout;
    if (const auto configuration = core_->GetConfigShared()) {
        if (const auto* remote = configuration->GetRemoteConnDescriptor()) {
            port_ = remote->GetPort();
            address_ = remote->GetListenAddress();
            logonDeadline = remote->GetLogonDeadline() > 0 ? remote->GetLogonDeadline() : logonDeadline;
            idleTimeout = remote->GetIdleTimeout() > 0 ? remote->GetIdleTimeout() : idleTimeout;
        }
    }
    if (options_.port > 0) {
        port_ = options_.port;
    }
    if (options_.logonDeadline.count() <= 0) {
        options_.logonDeadline = std::chrono::seconds(logonDeadline);
    }
    if (options_.idleTimeout.count() <= 0) {
        options_.idleTimeout = std::chrono::seconds(idleTimeout);
    }
    processor_ = std::make_unique<CmdProcessor>(core_, options_);
}

bool TCPSocketServer::AnyUsablePassword() const
{
    // Holding the shared configuration keeps the users valid during the search, even if the core
    // takes on another one meanwhile.
    const auto configuration = core_->GetConfigShared();
    const auto* remote = configuration ? configuration->GetRemoteConnDescriptor() : nullptr;
    if (remote == nullptr) {
        return false;
    }
    const auto& users = remote->GetUsers();
    return std::any_of(users.begin(), users.end(),
                       [](const auto& user) { return user && user->hasUsablePassword(); });
}

// Returns true once the socket is listening and the thread runs. Every refusal after the first
// check also logs an event with its reason. Stop() leaves the status at 2, so a stopped server
// cannot be started again.
bool TCPSocketServer::Start()
{
    ZV_SERVER_ENTRY("Start");
    if (core_ == nullptr || !processor_ || status_.load() != 0) {
        return false;
    }
    // A console nobody can log on to would only take strangers' guesses.
    if (!AnyUsablePassword()) {
        core_->LogEvent(kSeverityError, kModuleRemote, "",
                        Zorvalis::MsgText(10600, {std::string(Zorvalis::Configuration::kConsolePasswordSetting),
                                                  Zorvalis::Configuration::InstallationSettingsFile().string()}));
        return false;
    }
    const auto refuse = [this](const std::string& error) {
        core_->LogEvent(kSeverityError, kModuleRemote, "", Zorvalis::MsgText(10254, {address_, port_, error}));
        return false;
    };
    if (port_ <= 0 || port_ > 65535) {
        return refuse(std::strerror(EINVAL));
    }
    // A numeric address only: the console never waits for a name service.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    // With no address, the null host and AI_PASSIVE give the wildcard address, so the console
    // listens on all interfaces. Of the addresses found, only the first is used.
    if (const int failed = ::getaddrinfo(address_.empty() ? nullptr : address_.c_str(), service.c_str(), &hints, &found);
        failed != 0 || found == nullptr) {
        return refuse(failed == EAI_NONAME ? std::string("not a numeric IPv4 or IPv6 address") : ::gai_strerror(failed));
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return refuse(std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 10) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return refuse(std::strerror(error));
    }
    // Nothing here reads this descriptor back, so one write by Stop() leaves it readable and every
    // later poll() on it returns at once.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const int error = errno;
        ::close(fd);
        return refuse(std::strerror(error));
    }
    // The descriptor and the status must be set before the thread starts, since Listen() uses them
    // straight away.
    listening_ = fd;
    status_ = 1;
    try {
        thread_ = std::thread([this] { Listen(); });
    } catch (...) {
        status_ = 0;
        ::close(listening_);
        listening_ = -1;
        return refuse(std::strerror(EAGAIN));
    }
    return true;
}

bool TCPSocketServer::Stop()
{
    ZV_SERVER_ENTRY("Stop");
    // Only the call that turns 1 into 2 wakes the thread; repeated calls go straight on to the
    // join.
    if (status_.exchange(2) == 1) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        // A send blocked on a full socket wakes only through shutdown().
        std::lock_guard lock(sessionMutex_);
        if (session_ >= 0) {
            ::shutdown(session_, SHUT_RDWR);
        }
    }
    // A thread cannot join itself, so a call from the console's own thread only asks for the stop
    // and returns.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    return true;
}

std::string TCPSocketServer::RemoteConnectionEstablished(const std::string& peer)
{
    return processor_->Connect(peer, HostName());
}

std::string TCPSocketServer::ExecuteCommand(const std::string& line, int& code)
{
    return processor_->Dispatch(line, code);
}

int TCPSocketServer::GetCurrentLifecyclePosition() const { return processor_ ? processor_->GetState() : 0; }

// Waits until `fd` has something to read. False covers a time-out, a stop and a poll() error
// alike; a caller that must tell them apart looks at the clock and at Stopping(). A negative
// time-out waits without limit.
bool TCPSocketServer::AwaitReadable(int fd, int timeoutMs) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || (fds[1].revents & POLLIN) != 0 || Stopping()) {
            return false;
        }
        // A hang-up or socket error counts as readable, so that the following recv() or accept4()
        // reports it.
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

// Sends all of `data` or returns false, after which the session cannot go on, as part of a reply
// may already be out. The deadline is set once for the whole text and not renewed by partial
// sends, but it is looked at only when the socket is full.
bool TCPSocketServer::SendAll(int fd, const std::string& data) const
{
    const auto deadline = std::chrono::steady_clock::now() + options_.sendTimeout;
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (Stopping()) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that
        // would end the process. MSG_DONTWAIT makes a full socket return at once, so that the
        // waiting is done in poll(), where a stop is noticed.
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client does not read: it has until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ZV_TRACE_INFO(Logger(), "client dropped: a reply was not taken within the send time-out");
                return false;
            }
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, Milliseconds(left)) < 0 && errno != EINTR) {
                return false;
            }
            // Whatever ended the poll, the loop's start decides: it checks for a stop, then tries
            // to send again.
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void TCPSocketServer::Pause(std::chrono::milliseconds delay) const
{
    pollfd wake{wake_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || Stopping()) {
            return;
        }
        // The cast above cuts fractions off, so one is added: with 99.7 ms left, poll() waits 100
        // ms rather than 99. Any event here means a stop.
        if (::poll(&wake, 1, Milliseconds(left) + 1) > 0) {
            return;
        }
    }
}

// The thread's body. While one client is served, others wait in the listen backlog. The listening
// descriptor is closed here, by the thread that uses it, and not by Stop().
void TCPSocketServer::Listen()
{
    while (!Stopping()) {
        if (!AwaitReadable(listening_, -1)) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int session = ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (session < 0) {
            // Out of descriptors or the like: the pending client stays in
            // the backlog, so wait a little rather than spin.
            if (errno != EINTR && errno != ECONNABORTED) {
                Pause(std::chrono::milliseconds(100));
            }
            continue;
        }
        {
            // From here Stop() can shut the session down. A stop that came just before finds no
            // session, but Serve() still notices it.
            std::lock_guard lock(sessionMutex_);
            session_ = session;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (peer.ss_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
        } else {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
        }
        Serve(session, text);
        {
            // Clearing and closing under one lock keeps Stop() from shutting down a descriptor
            // number that has already been given to something else.
            std::lock_guard lock(sessionMutex_);
            session_ = -1;
            ::close(session);
        }
        // Reached however Serve() ended, even when the welcome could not be sent, so each
        // Connect() is followed by a Disconnect().
        processor_->Disconnect();
    }
    ::close(listening_);
    listening_ = -1;
}

// Serves one client until it quits, goes away, runs out of time or the server stops. Each round
// works out the nearer deadline, waits for bytes and receives one block; the inner loop then
// either skips the rest of an overlong line or adds the block to `pending` and carries out each
// complete line. The caller closes the socket.
void TCPSocketServer::Serve(int session, const std::string& peer)
{
    if (!SendAll(session, RemoteConnectionEstablished(peer))) {
        return;
    }
    // Bytes of the line not yet ended; with `dropping`, the rest of a line
    // too long for the buffer is being read and thrown away.
    Received pending;
    bool dropping = false;
    bool endedWithCR = false;
    char block[kLineBuffer];
    bool closing = false;
    // Every client must end a command line within the idle time-out; bytes
    // that end none (a line sent byte by byte) do not count. One that is
    // not logged on must be within the logon deadline too, counted from
    // connecting or from leaving its logon (LOGOFF, a new LOGON), whatever
    // it sends.
    using Clock = std::chrono::steady_clock;
    auto lastLine = Clock::now();
    auto logonFrom = lastLine;
    while (!closing) {
        const bool loggedOn = GetCurrentLifecyclePosition() == kConsoleLoggedOn;
        const auto idleEnd = lastLine + options_.idleTimeout;
        // Say the logon deadline is 60 s and the idle time-out 300 s: a client that sends a line
        // at 50 s but does not log on has its idle end moved to 350 s, yet is still dropped at 60
        // s.
        const bool logonFirst = !loggedOn && logonFrom + options_.logonDeadline < idleEnd;
        const auto deadline = logonFirst ? logonFrom + options_.logonDeadline : idleEnd;
        // Rounded up, so that a remainder below a millisecond does not count as time already run
        // out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !AwaitReadable(session, Milliseconds(left))) {
            if (!Stopping() && Clock::now() >= deadline) {
                ZV_TRACE_INFO(Logger(), (logonFirst ? "client dropped: not logged on within the logon deadline"
                                                   : "client dropped: no command line within the idle time-out"));
            }
            break;
        }
        const auto n = ::recv(session, block, sizeof block, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        std::size_t at = 0;
        const auto size = static_cast<std::size_t>(n);
        while (at < size && !closing) {
            if (dropping) {
                // The line ends at the first CR LF, which may straddle two
                // receives.
                std::size_t end = at;
                bool found = false;
                // The CR was the last byte of the previous receive, so this LF alone ends the
                // line.
                if (endedWithCR && block[at] == '\n') {
                    found = true;
                    end = at + 1;
                } else {
                    for (std::size_t i = at; i + 1 < size; ++i) {
                        if (block[i] == '\r' && block[i + 1] == '\n') {
                            found = true;
                            end = i + 2;
                            break;
                        }
                    }
                }
                if (!found) {
                    // Remembered for the next receive, which may begin with the LF.
                    endedWithCR = block[size - 1] == '\r';
                    std::memset(block, 0, size);
                    at = size;
                    break;
                }
                dropping = false;
                endedWithCR = false;
                at = end;
                lastLine = Clock::now();
                // The refusal is sent only now that the line has ended, so that replies keep the
                // order of the lines. Bytes after it in the block are then handled as new
                // commands.
                if (!SendAll(session, CmdProcessor::Frame(301, "") + "\r\n")) {
                    closing = true;
                }
                continue;
            }
            pending.append(block + at, size - at);
            at = size;
            std::size_t from = 0;
            // One block may end several lines, or none. `from` marks the end of the last line
            // carried out, so what follows it is the unended rest.
            for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n", from)) {
                std::string line(pending.data() + from, end - from);
                from = end + 2;
                lastLine = Clock::now();
                const bool wasLoggedOn = GetCurrentLifecyclePosition() == kConsoleLoggedOn;
                int code = 0;
                std::string reply = ExecuteCommand(line, code);
                WipeBytes(line);
                // Only leaving a logon restarts the logon deadline. A failed attempt by a client
                // that was not logged on gains it no time.
                if (wasLoggedOn && GetCurrentLifecyclePosition() != kConsoleLoggedOn) {
                    logonFrom = Clock::now();
                }
                if (Stopping() || !SendAll(session, reply + "\r\n")) {
                    closing = true;
                    break;
                }
                // Nothing after QUIT is carried out, even in the same block.
                if (GetCurrentLifecyclePosition() == kConsoleClosing) {
                    closing = true;
                    break;
                }
            }
            // Lines already carried out are zeroed before the rest is moved down over them.
            std::memset(pending.data(), 0, from);
            pending.erase(0, from);
            // A line with its CR LF must fit the buffer: longer ones are
            // dropped whole. A last CR may still be met by its LF.
            const std::size_t body = pending.size() - (!pending.empty() && pending.back() == '\r' ? 1 : 0);
            // Taking a buffer of 1024 as an example, an unended rest of 1022 bytes is kept, with
            // or without a CR after it, while 1023 bytes start the dropping. The whole block is
            // used up by then, so skipping begins with the next receive.
            if (!closing && body > kLineBuffer - 2) {
                // Must be read before the wipe empties the buffer; otherwise an LF opening the
                // next block would not be seen as the line's end.
                endedWithCR = !pending.empty() && pending.back() == '\r';
                dropping = true;
                WipeBytes(pending);
            }
        }
        // The block is cleared after every receive, so no command text stays on the stack during
        // the next wait.
        std::memset(block, 0, sizeof block);
    }
    WipeBytes(pending);
}
