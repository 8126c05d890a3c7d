#include "zvplatform/syslog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zv::platform {

namespace {

constexpr std::size_t kMaxTextBytes = 8000;

std::string chooseSocketPath(std::string socketPath)
{
    if (!socketPath.empty()) {
        return socketPath;
    }
    const char* fromEnv = std::getenv("ZV_SYSLOG_SOCKET");
    return fromEnv != nullptr && fromEnv[0] != '\0' ? std::string(fromEnv) : std::string("/dev/log");
}

// RFC 3164 wants English month names whatever the locale, and the day
// padded with a blank.
std::string timestamp()
{
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr || local.tm_mon < 0 || local.tm_mon > 11) {
        return "Jan  1 00:00:00";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon], local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

// Cuts at a character boundary, so that a long text stays valid UTF-8.
std::string_view limitUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

SyslogSender::SyslogSender(std::string ident, std::string socketPath, int facility)
    : ident_(std::move(ident)), socketPath_(chooseSocketPath(std::move(socketPath))),
      facility_(facility >= 0 && facility <= 23 ? facility : 1)
{
    fd_.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

bool SyslogSender::send(SyslogSeverity severity, std::string_view text)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!fd_.valid() || socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath_.data(), socketPath_.size());

    try {
        const int priority = facility_ * 8 + static_cast<int>(severity);
        std::string datagram = "<" + std::to_string(priority) + ">" + timestamp() + " " + ident_ + "[" +
                               std::to_string(::getpid()) + "]: ";
        const std::size_t textStart = datagram.size();
        datagram.append(limitUtf8(text, kMaxTextBytes));
        for (std::size_t i = textStart; i < datagram.size(); ++i) {
            if (datagram[i] == '\n' || datagram[i] == '\r') {
                datagram[i] = ' ';
            }
        }
        // Unconnected: a restarted syslog daemon is reached again without
        // reopening. The socket is non-blocking, so a full queue of the
        // reader drops the message instead of stalling the caller.
        const ssize_t sent = ::sendto(fd_.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return sent == static_cast<ssize_t>(datagram.size());
    } catch (...) {
        return false; // out of memory: the message is lost, never the caller
    }
}

} // namespace zv::platform
