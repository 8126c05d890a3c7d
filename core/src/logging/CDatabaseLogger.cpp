/*
 * Writes events into a database table without holding up the caller. LogEvent only posts to a
 * queue, and the queue's worker calls Peer::Write, which inserts one row per event and reconnects
 * when needed. Initialize fills a Peer with the settings and shares it with the worker's
 * callbacks, so connection and password stay with that thread; the atomic connected flag is the
 * part that IsConnected reads from outside. Until Initialize has found a data source, events are
 * dropped.
 */
#include "zorvalis/logging/CDatabaseLogger.h"

#include "logging/QueuedDelivery.h"
#include "logging/RecordText.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvplatform/odbc.h>
#include <zvplatform/protection.h>

#include <zvtrace/trace.h>

#include <atomic>

using namespace Zorvalis::Logging;

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.CDatabaseLogger");
    return logger;
}

// The column name file is quoted because it is a reserved word in some databases. The placeholders
// are filled in the order of the values in Write.
constexpr const char* kInsert =
    "INSERT INTO events (tstamp, moduleid, severityid, msg, \"file\") VALUES (?, ?, ?, ?, ?)";

// A text column: valid UTF-8, escaped like every record.
std::string Column(const std::string& text)
{
    return EscapeField(text);
}

} // namespace

// The connection and its settings: used by the worker only, and kept alive
// by it after a stop that gave up waiting.
struct CDatabaseLogger::Peer {
    zv::platform::odbc::Connection database;
    std::string dsn;
    std::string user;
    std::string password;
    zv::platform::odbc::ConnectOptions options;
    std::atomic<bool> connected{false};

    // Runs when the last holder lets go of the Peer, so a worker that outlives the logger still
    // has the password to reconnect with.
    ~Peer() { zv::platform::wipe(password); }

    bool Connect()
    {
        std::string error;
        const bool opened = database.open(dsn, user, password, &error, options);
        connected = opened;
        if (!opened) {
            ZV_TRACE_WARN(Logger(), "cannot connect to the log database " << dsn << ": " << error);
        }
        return opened;
    }

    // Tells two kinds of failure apart: PeerDown when there is no working connection, Refused when
    // the statement failed although the connection was not reported lost.
    Delivery Write(const QueuedEvent& event)
    {
        if ((!database.isOpen() || database.isLost()) && !Connect()) {
            return Delivery::PeerDown;
        }
        const std::vector<zv::platform::odbc::Value> values{
            LocalTime(event.when, "%Y.%m.%d %H:%M:%S"), std::int64_t{event.module}, std::int64_t{event.severity},
            Column(event.message), Column(event.file)};
        auto result = database.execute(kInsert, values);
        // A connection found lost (a restarted server) is made again at once,
        // so that the first event after a restart goes in without a pause.
        if (!result.ok && result.lost && Connect()) {
            result = database.execute(kInsert, values);
        }
        if (result.ok) {
            return Delivery::Done;
        }
        // Reached when the reconnect failed or when the second insert lost the connection too.
        // Closing it makes isOpen false, so the next Write starts with a fresh Connect.
        if (result.lost) {
            ZV_TRACE_WARN(Logger(), "the log database is not reachable: " << result.error);
            database.close();
            connected = false;
            return Delivery::PeerDown;
        }
        ZV_TRACE_WARN(Logger(), "the log database refused an event: " << result.error);
        return Delivery::Refused;
    }
};

CDatabaseLogger::CDatabaseLogger() = default;

CDatabaseLogger::~CDatabaseLogger()
{
    if (m_Delivery) {
        m_Delivery->Stop();
    }
}

// Reports the outcome of the worker's last connection attempt or insert, without asking the
// database; false before Initialize.
bool CDatabaseLogger::IsConnected() const
{
    return m_Peer && m_Peer->connected.load();
}

// With no delivery there is nothing to wait for, which counts as idle.
bool CDatabaseLogger::WaitIdle(std::chrono::milliseconds limit)
{
    return !m_Delivery || m_Delivery->WaitIdle(limit);
}

void CDatabaseLogger::Initialize(ZorvalisCore* core)
{
    m_pCore = core;
    const Zorvalis::Configuration::CConfiguration* configuration = core != nullptr ? core->GetConfig() : nullptr;
    const auto* settings = configuration != nullptr ? configuration->GetLogDSN() : nullptr;
    if (settings == nullptr || settings->GetDSN().empty()) {
        return;
    }
    if (m_Delivery) {
        m_Delivery->Stop();
        m_Delivery.reset();
    }
    const auto delivery = Zorvalis::Configuration::ReadLogDeliverySettings();
    auto peer = std::make_shared<Peer>();
    peer->dsn = settings->GetDSN();
    peer->user = settings->GetUser();
    peer->password = settings->GetPassword();
    peer->options.loginTimeoutSeconds = delivery.databaseLoginTimeoutSeconds;
    peer->options.queryTimeoutSeconds = delivery.databaseQueryTimeoutSeconds;
    m_Peer = peer;
    QueuedDelivery::Options options;
    options.limit = delivery.queueLimit;
    options.drain = std::chrono::seconds(delivery.drainSeconds);
    // The first connection is made by the worker: a database that does not
    // answer holds up nobody's start.
    options.prepare = [peer] { peer->Connect(); };
    // The callback holds its own share of the Peer, so a later Initialize can replace m_Peer while
    // an old worker is still finishing with the previous one.
    m_Delivery = std::make_unique<QueuedDelivery>(core, "database", options,
                                                  [peer](const QueuedEvent& event) { return peer->Write(event); });
    m_bActive = true;
}

void CDatabaseLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!m_bActive || !m_Delivery) {
        return;
    }
    // The time is taken when the event is posted, so the stored stamp stays right even if the
    // event waits in the queue for the database.
    m_Delivery->Post({Now(m_pCore), severity, module, file, message});
}
