/*
 * Mails each event to one configured recipient, from a queue's worker thread so that the caller
 * does not wait for the mail server. Initialize copies the server, the addresses and the instance
 * id into an Account shared with that worker. LogEvent posts the event, and Account::Send then
 * builds the message and carries out one complete SMTP exchange for it. If the account is
 * incomplete the target stays inactive and LogEvent does nothing.
 */
#include "zorvalis/logging/CEmailLogger.h"

#include "logging/QueuedDelivery.h"
#include "logging/RecordText.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/smtp/SMTPConnection.h"


#include <zvtrace/trace.h>

using namespace Zorvalis::Logging;

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.CEmailLogger");
    return logger;
}

// A message dated with the event's time, which the body names too: the
// core's clock, not the system's.
class EventMail : public CSMTPMessage {
public:
    explicit EventMail(std::time_t when) : when_(when) {}
    std::string GetHeader() override { return GetHeaderAt(when_); }

private:
    std::time_t when_;
};

// A text of the mail: valid UTF-8, escaped like every record.
std::string Text(const std::string& text)
{
    return EscapeField(text);
}

} // namespace

// What the worker needs to send: copies, since the core may replace its
// configuration while the target lives, and shared with the worker.
struct CEmailLogger::Account {
    std::string server;
    std::string recipient;
    std::string replyTo;
    std::string instanceId;
    // Initialize replaces this default with the configured mail time-out.
    std::chrono::seconds deadline{60};

    // Opens a new connection for each event, so a failed exchange leaves no state behind for the
    // next mail.
    Delivery Send(const QueuedEvent& event) const
    {
        const std::string body = "Event: " + LocalTime(event.when, "%d.%m.%Y %H:%M:%S") + " [" +
                                 MailSeverityName(event.severity) + "] [" + ModuleName(event.module) +
                                 "]\nFile: " + Text(event.file) + "\nMessage: " + Text(event.message) + "\n";
        CSMTPConnection connection;
        // One fixed end time covers the whole exchange, not each step. The steady clock keeps it
        // unaffected by changes to the system time.
        connection.SetDeadline(std::chrono::steady_clock::now() + deadline);
        // The last error is kept per class, not per connection, so it is cleared first; otherwise
        // the trace below could name an error from an earlier mail.
        CSMTPConnection::SetLastError(0);
        bool sent = false;
        if (connection.Connect(server)) {
            EventMail mail(event.when);
            mail.m_From = CSMTPAddress(replyTo);
            mail.AddRecipient(CSMTPAddress(recipient));
            // Instance "A1" and message "Signed" give the subject "A1: Signed"; without an
            // application context the part before the colon is empty.
            mail.m_sSubject = instanceId + ": " + Text(event.message);
            mail.AddBody(body);
            sent = connection.SendMessage(mail);
        }
        // Error and reply are read before Disconnect, whose own exchange with the server could
        // replace them.
        const int error = CSMTPConnection::GetLastError();
        const std::string reply = connection.GetLastCommandResponse();
        connection.Disconnect();
        if (sent) {
            return Delivery::Done;
        }
        ZV_TRACE_WARN(Logger(), "an event was not mailed through " << server << ": error " << error
                                                                  << (error == 10060 ? " (time-out)" : "")
                                                                  << ", last reply: " << reply);
        // A server that could not be reached is reported as Refused too; this target does not use
        // PeerDown.
        return Delivery::Refused;
    }
};

CEmailLogger::CEmailLogger() = default;

// Stops the worker if there is one; the Account it works with lives on through the callback's
// share.
CEmailLogger::~CEmailLogger()
{
    if (m_Delivery) {
        m_Delivery->Stop();
    }
}

bool CEmailLogger::WaitIdle(std::chrono::milliseconds limit)
{
    return !m_Delivery || m_Delivery->WaitIdle(limit);
}

// Switches the target off and stops the old queue before reading anything, so each early return
// below leaves it inactive instead of mailing with former settings.
void CEmailLogger::Initialize(ZorvalisCore* core)
{
    m_pCore = core;
    m_bActive = false;
    if (m_Delivery) {
        m_Delivery->Stop();
        m_Delivery.reset();
    }
    if (core == nullptr) {
        return;
    }
    auto account = std::make_shared<Account>();
    if (core->GetAppContext() != nullptr) {
        account->instanceId = core->GetAppContext()->GetInstanceId();
    }
    const Zorvalis::Configuration::CConfiguration* configuration = core->GetConfig();
    const auto* settings = configuration != nullptr ? configuration->GetEmailAccount() : nullptr;
    if (settings == nullptr) {
        return;
    }
    account->server = settings->GetServer();
    account->recipient = settings->GetRecipient();
    account->replyTo = settings->GetReplyto();
    // Server, recipient and reply address are all needed, the last because it also serves as the
    // sender. If one is empty, no queue is made.
    if (account->server.empty() || account->recipient.empty() || account->replyTo.empty()) {
        return;
    }
    const auto delivery = Zorvalis::Configuration::ReadLogDeliverySettings();
    account->deadline = std::chrono::seconds(delivery.mailTimeoutSeconds);
    QueuedDelivery::Options options;
    options.limit = delivery.queueLimit;
    options.drain = std::chrono::seconds(delivery.drainSeconds);
    // The callback captures the account by shared pointer, so the data outlives this function and
    // does not depend on the core's configuration.
    m_Delivery = std::make_unique<QueuedDelivery>(
        core, "e-mail", options, [account](const QueuedEvent& event) { return account->Send(event); });
    m_bActive = true;
}

void CEmailLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!m_bActive || !m_Delivery) {
        return;
    }
    // The event carries its own time, which Send uses for both the mail's date header and its
    // body, however long the event was queued.
    m_Delivery->Post({Now(m_pCore), severity, module, file, message});
}
