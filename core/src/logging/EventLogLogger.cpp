/*
 * Sends log events to the system log. Initialize creates the sender, and LogEvent drops events
 * silently until then. An event becomes one line of fields parted by "|", built by FormatRecord,
 * while its severity number picks the syslog priority.
 */
#include "zorvalis/logging/EventLogLogger.h"

#include "logging/RecordText.h"

#include <zvplatform/syslog.h>

#include <cerrno>
#include <cstdio>

using namespace Zorvalis::Logging;

EventLogLogger::EventLogLogger() = default;
EventLogLogger::~EventLogLogger() = default;

void EventLogLogger::Initialize(ZorvalisCore*)
{
    m_Sender = std::make_unique<zv::platform::SyslogSender>("Zorvalis");
}

std::string EventLogLogger::FormatRecord(int module, const std::string& file, const std::string& message)
{
    std::string record = "Module: " + ModuleName(module);
    if (!file.empty()) {
        record += " | File: " + EscapeField(file, "|");
    }
    record += " | Message: " + EscapeField(message, "|");
    return record;
}

void EventLogLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!m_Sender) {
        return;
    }
    using zv::platform::SyslogSeverity;
    // Severities 0 and 1 and unknown numbers stay Info; 3 and 4 share Error.
    SyslogSeverity priority = SyslogSeverity::Info;
    if (severity == 2) {
        priority = SyslogSeverity::Warning;
    } else if (severity == 3 || severity == 4) {
        priority = SyslogSeverity::Error;
    }
    // Cleared first, so that a number left by an earlier call is not printed as this failure.
    errno = 0;
    if (!m_Sender->send(priority, FormatRecord(module, file, message))) {
        std::printf("Error code %lu\n", static_cast<unsigned long>(errno));
        std::fflush(stdout);
    }
}
