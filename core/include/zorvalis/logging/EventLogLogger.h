#pragma once
// Reports each event to the system log (ident "Zorvalis", the socket of
// $ZV_SYSLOG_SOCKET or /dev/log): severity 0 and 1 (and unknown ones) at
// priority info, 2 warning, 3 and 4 error; the record is
// "Module: NAME | File: FILE | Message: TEXT", the file part left out when
// there is none, with "|" and line ends escaped in file and message. A
// report that cannot be sent is told on standard output as
// "Error code N" with the system's error number.

#include "zorvalis/core/ILogTarget.h"

#include <memory>
#include <string>

namespace zv::platform {
class SyslogSender;
}

class EventLogLogger : public ILogTarget {
public:
    EventLogLogger();
    ~EventLogLogger() override;

    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    // The record of an event as it goes to the system log.
    static std::string FormatRecord(int module, const std::string& file, const std::string& message);

private:
    std::unique_ptr<zv::platform::SyslogSender> m_Sender;
};
