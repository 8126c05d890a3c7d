#include "zorvalis/remoteconn/TCPSocketServer.h"

#include "CmdProcessor.h"
#include "core/MessageText.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <log4cxx/logger.h>

#include <arpa/inet.h>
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

const log4cxx::LoggerPtr& Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("TCPSocketServer");
    return logger;
}

#define ZV_SERVER_ENTRY(name) LOG4CXX_DEBUG(Logger(), "entering TCPSocketServer::" name "()\n")

void WipeBytes(std::string& bytes)
{
    volatile char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0;
    }
    bytes.clear();
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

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
    Stop();
    processor_.reset();
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

void TCPSocketServer::Initialize(ZorvalisCore* core)
{
    ZV_SERVER_ENTRY("Initialize");
    core_ = core;
    if (const auto configuration = core_->GetConfigShared()) {
        if (const auto* remote = configuration->GetRemoteConnDescriptor()) {
            port_ = remote->GetPort();
        }
    }
    if (options_.port > 0) {
        port_ = options_.port;
    }
    processor_ = std::make_unique<CmdProcessor>(core_, options_);
}

bool TCPSocketServer::Start()
{
    ZV_SERVER_ENTRY("Start");
    if (core_ == nullptr || !processor_ || status_.load() != 0) {
        return false;
    }
    const auto refuse = [this](int error) {
        core_->LogEvent(kSeverityError, kModuleRemote, "", Zorvalis::MsgText(10254, {port_, std::strerror(error)}));
        return false;
    };
    if (port_ <= 0 || port_ > 65535) {
        return refuse(EINVAL);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return refuse(errno);
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 10) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(error);
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const int error = errno;
        ::close(fd);
        return refuse(error);
    }
    listening_ = fd;
    status_ = 1;
    try {
        thread_ = std::thread([this] { Listen(); });
    } catch (...) {
        status_ = 0;
        ::close(listening_);
        listening_ = -1;
        return refuse(EAGAIN);
    }
    return true;
}

bool TCPSocketServer::Stop()
{
    ZV_SERVER_ENTRY("Stop");
    if (status_.exchange(2) == 1) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        // A send blocked on a full socket wakes only through shutdown().
        std::lock_guard lock(sessionMutex_);
        if (session_ >= 0) {
            ::shutdown(session_, SHUT_RDWR);
        }
    }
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
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

bool TCPSocketServer::SendAll(int fd, const std::string& data) const
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (Stopping()) {
            return false;
        }
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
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
        if (::poll(&wake, 1, Milliseconds(left) + 1) > 0) {
            return;
        }
    }
}

void TCPSocketServer::Listen()
{
    while (!Stopping()) {
        if (!AwaitReadable(listening_, -1)) {
            continue;
        }
        sockaddr_in peer{};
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
            std::lock_guard lock(sessionMutex_);
            session_ = session;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        Serve(session, text);
        {
            std::lock_guard lock(sessionMutex_);
            session_ = -1;
            ::close(session);
        }
        processor_->Disconnect();
    }
    ::close(listening_);
    listening_ = -1;
}

void TCPSocketServer::Serve(int session, const std::string& peer)
{
    if (!SendAll(session, RemoteConnectionEstablished(peer))) {
        return;
    }
    // Bytes of the line not yet ended; with `dropping`, the rest of a line
    // too long for the buffer is being read and thrown away.
    std::string pending;
    bool dropping = false;
    bool endedWithCR = false;
    char block[kLineBuffer];
    bool closing = false;
    // A client that has not logged on must end a line within the idle
    // time-out; bytes that end none (a line sent byte by byte) do not count.
    auto lastLine = std::chrono::steady_clock::now();
    while (!closing) {
        int timeout = -1;
        if (GetCurrentLifecyclePosition() != kConsoleLoggedOn) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                lastLine + options_.idleTimeout - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            timeout = Milliseconds(left);
        }
        if (!AwaitReadable(session, timeout)) {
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
                    endedWithCR = block[size - 1] == '\r';
                    std::memset(block, 0, size);
                    at = size;
                    break;
                }
                dropping = false;
                endedWithCR = false;
                at = end;
                lastLine = std::chrono::steady_clock::now();
                if (!SendAll(session, CmdProcessor::Frame(301, "") + "\r\n")) {
                    closing = true;
                }
                continue;
            }
            pending.append(block + at, size - at);
            at = size;
            std::size_t from = 0;
            for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n", from)) {
                std::string line = pending.substr(from, end - from);
                from = end + 2;
                lastLine = std::chrono::steady_clock::now();
                int code = 0;
                std::string reply = ExecuteCommand(line, code);
                WipeBytes(line);
                Pause(processor_->TakeReplyDelay());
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
            std::memset(pending.data(), 0, from);
            pending.erase(0, from);
            // A line with its CR LF must fit the buffer: longer ones are
            // dropped whole. A last CR may still be met by its LF.
            const std::size_t body = pending.size() - (!pending.empty() && pending.back() == '\r' ? 1 : 0);
            if (!closing && body > kLineBuffer - 2) {
                endedWithCR = !pending.empty() && pending.back() == '\r';
                dropping = true;
                WipeBytes(pending);
            }
        }
        std::memset(block, 0, sizeof block);
    }
    WipeBytes(pending);
}
