#pragma once
// Inserts each event as a row of the ODBC table `events` (tstamp, moduleid,
// severityid, msg, "file"), with bound parameters, over a connection made
// with the data source name, user and password of the configuration.
//
// The rows are written by a worker thread of the target's own: LogEvent only
// queues the event with the time it was raised, so a slow or frozen database
// never holds up the thread that raised it. Each logon and each statement has
// a time-out (installation settings, [LogDelivery]). A connection that cannot
// be made or that was lost is made again; meanwhile the events wait in the
// queue, in order, up to its limit, and are written when the database is
// back. Events that find the queue full, that the database refuses, or that
// are still queued when a stop has waited its drain time, are counted, and
// the count goes to the daily file and the system log. The password is held
// in memory for the reconnects, and wiped with the target.
//
// Texts are written as valid UTF-8 whatever their source (bytes that are not
// UTF-8 are taken as ISO-8859-1), escaped like every record (RecordText).

#include "zorvalis/core/ILogTarget.h"

#include <chrono>
#include <memory>
#include <string>

namespace Zorvalis::Logging {
class QueuedDelivery;
}

class CDatabaseLogger : public ILogTarget {
public:
    CDatabaseLogger();
    // Delivers what is queued for at most the drain time (see above).
    ~CDatabaseLogger() override;

    // Active when a data source name is configured; the worker connects at
    // once.
    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    bool IsActive() const { return m_bActive; }
    // The worker's connection is open.
    bool IsConnected() const;
    // Waits up to `limit` until every event queued so far was written or
    // counted as lost; true when that came.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    struct Peer;
    std::shared_ptr<Peer> m_Peer;
    std::unique_ptr<Zorvalis::Logging::QueuedDelivery> m_Delivery;
    ZorvalisCore* m_pCore = nullptr;
    bool m_bActive = false;
};
