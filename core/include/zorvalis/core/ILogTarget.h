#pragma once
// A receiver of the instance's events (log file, e-mail, database, system
// log, console buffer, the desktop's event list).

#include <string>

class ZorvalisCore;

class ILogTarget {
public:
    ILogTarget() = default;
    ILogTarget(const ILogTarget&) = delete;
    ILogTarget& operator=(const ILogTarget&) = delete;
    virtual ~ILogTarget();

    // Reads the target's settings through the core and opens what it writes
    // to. A target copies the settings it needs here: the core may replace
    // its configuration later, so no pointer into it may be kept.
    virtual void Initialize(ZorvalisCore* core) = 0;
    // Writes one event. Failures are the target's own business and are
    // never reported back; the target must not raise events itself. The
    // core never calls one target from two threads at once, except the view
    // target, which must take events from any thread.
    virtual void LogEvent(int severity, int module, const std::string& file, const std::string& message) = 0;
};
