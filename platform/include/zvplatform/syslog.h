#pragma once
// A small syslog sender in place of the Windows event log: RFC 3164 datagrams
// "<PRI>Mmm dd hh:mm:ss ident[pid]: text" to a Unix datagram socket,
// /dev/log unless a test points it elsewhere ($ZV_SYSLOG_SOCKET or the
// constructor). Sending never blocks for long and never throws; a missing
// socket only makes send() return false.

#include "zvplatform/unique_fd.h"

#include <string>
#include <string_view>

namespace zv::platform {

enum class SyslogSeverity { Emergency = 0, Alert, Critical, Error, Warning, Notice, Info, Debug };

class SyslogSender {
public:
    // Facility "user" (1) unless another is given. Socket path: `socketPath`
    // when not empty, else $ZV_SYSLOG_SOCKET when set, else "/dev/log".
    explicit SyslogSender(std::string ident = "Zorvalis", std::string socketPath = {},
                          int facility = 1);
    SyslogSender(const SyslogSender&) = delete;
    SyslogSender& operator=(const SyslogSender&) = delete;

    // Thread-safe. Line breaks in `text` are replaced by blanks; the text is
    // sent as UTF-8, cut at a character boundary after 8000 bytes. False when
    // the socket is missing or its reader's queue is full.
    bool send(SyslogSeverity severity, std::string_view text);
    const std::string& socketPath() const { return socketPath_; }

private:
    std::string ident_;
    std::string socketPath_;
    int facility_;
    UniqueFd fd_;
};

} // namespace zv::platform
