#pragma once
// Mails each event it receives through the SMTP client: one connection and
// one message per event, sender the account's reply-to address, the
// recipient its only To address, no authentication. The core hands it only
// the events that reach the configured e-mail threshold.

#include "zorvalis/core/ILogTarget.h"

#include <string>

class CEmailLogger : public ILogTarget {
public:
    CEmailLogger() = default;
    ~CEmailLogger() override;

    // Active only when the account names a server, a recipient and a reply-to
    // address. The server may be "host" (port 25) or "host:port".
    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    bool IsActive() const { return m_bActive; }

private:
    ZorvalisCore* m_pCore = nullptr;
    std::string m_sServer;
    std::string m_sRecipient;
    std::string m_sReplyTo;
    bool m_bActive = false;
    std::string m_sInstanceId;
};
