#pragma once
// Inserts each event as a row of the ODBC table `events` (tstamp, moduleid,
// severityid, msg, "file"), with bound parameters, over a connection made
// with the data source name, user and password of the configuration.
//
// A connection that cannot be made or that was lost is made again at the
// next event; a statement that found the connection lost runs once more on
// the new connection, so that the first event after a server restart is not
// lost. The password is held in memory for that, and wiped with the target.

#include "zorvalis/core/ILogTarget.h"

#include <memory>
#include <string>

namespace zv::platform::odbc {
class Connection;
}

class CDatabaseLogger : public ILogTarget {
public:
    CDatabaseLogger();
    ~CDatabaseLogger() override;

    // Active when a data source name is configured; connects at once.
    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    bool IsActive() const { return m_bActive; }
    bool IsConnected() const;

private:
    bool Connect();

    std::unique_ptr<zv::platform::odbc::Connection> m_Database;
    ZorvalisCore* m_pCore = nullptr;
    std::string m_sDSN;
    std::string m_sUser;
    std::string m_sPassword;
    bool m_bActive = false;
};
