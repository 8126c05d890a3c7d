#pragma once
// Mails each event it receives through the SMTP client: one connection and
// one message per event, sender the account's reply-to address, the
// recipient its only To address, no authentication. The core hands it only
// the events that reach the configured e-mail threshold.
//
// The mails are sent by a worker thread of the target's own: LogEvent only
// queues the event with the time it was raised, so a slow or silent mail
// server never holds up the thread that raised it. Each mail has a deadline
// from the connection to QUIT (installation settings, [LogDelivery]
// MailTimeout) on top of the time-out of each reply. A mail that fails, an
// event that finds the queue full, and what is still queued when a stop has
// waited its drain time, are counted, and the count goes to the daily file
// and the system log.

#include "zorvalis/core/ILogTarget.h"

#include <chrono>
#include <memory>
#include <string>

namespace Zorvalis::Logging {
class QueuedDelivery;
}

class CEmailLogger : public ILogTarget {
public:
    CEmailLogger();
    // Delivers what is queued for at most the drain time (see above).
    ~CEmailLogger() override;

    // Active only when the account names a server, a recipient and a reply-to
    // address. The server may be "host" (port 25) or "host:port".
    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    bool IsActive() const { return m_bActive; }
    // Waits up to `limit` until every event queued so far was mailed or
    // counted as lost; true when that came.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    struct Account;
    std::unique_ptr<Zorvalis::Logging::QueuedDelivery> m_Delivery;
    ZorvalisCore* m_pCore = nullptr;
    bool m_bActive = false;
};
