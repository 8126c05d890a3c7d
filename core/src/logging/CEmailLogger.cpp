#include "zorvalis/logging/CEmailLogger.h"

#include "logging/RecordText.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/smtp/SMTPConnection.h"

using namespace Zorvalis::Logging;

namespace {

// A message dated with the event's time, which the body names too: the
// core's clock, not the system's.
class EventMail : public CSMTPMessage {
public:
    explicit EventMail(std::time_t when) : when_(when) {}
    std::string GetHeader() override { return GetHeaderAt(when_); }

private:
    std::time_t when_;
};

} // namespace

CEmailLogger::~CEmailLogger() = default;

void CEmailLogger::Initialize(ZorvalisCore* core)
{
    m_pCore = core;
    m_bActive = false;
    if (core == nullptr) {
        return;
    }
    if (core->GetAppContext() != nullptr) {
        m_sInstanceId = core->GetAppContext()->GetInstanceId();
    }
    const Zorvalis::Configuration::CConfiguration* configuration = core->GetConfig();
    const auto* account = configuration != nullptr ? configuration->GetEmailAccount() : nullptr;
    if (account == nullptr) {
        return;
    }
    // Copies: the core may replace its configuration while the target lives.
    m_sServer = account->GetServer();
    m_sRecipient = account->GetRecipient();
    m_sReplyTo = account->GetReplyto();
    m_bActive = !m_sServer.empty() && !m_sRecipient.empty() && !m_sReplyTo.empty();
}

void CEmailLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!m_bActive) {
        return;
    }
    const std::time_t now = Now(m_pCore);
    const std::string body = "Event: " + LocalTime(now, "%d.%m.%Y %H:%M:%S") + " [" +
                             MailSeverityName(severity) + "] [" + ModuleName(module) + "]\nFile: " +
                             EscapeField(file) + "\nMessage: " + EscapeField(message) + "\n";

    CSMTPConnection connection;
    if (!connection.Connect(m_sServer)) {
        return;
    }
    EventMail mail(now);
    mail.m_From = CSMTPAddress(m_sReplyTo);
    mail.AddRecipient(CSMTPAddress(m_sRecipient));
    mail.m_sSubject = m_sInstanceId + ": " + EscapeField(message);
    mail.AddBody(body);
    connection.SendMessage(mail);
    connection.Disconnect();
}
