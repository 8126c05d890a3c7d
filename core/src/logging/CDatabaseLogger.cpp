#include "zorvalis/logging/CDatabaseLogger.h"

#include "logging/RecordText.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvplatform/odbc.h>
#include <zvplatform/protection.h>

#include <log4cxx/logger.h>

using namespace Zorvalis::Logging;

namespace {

const log4cxx::LoggerPtr& Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("Zorvalis.CDatabaseLogger");
    return logger;
}

constexpr const char* kInsert =
    "INSERT INTO events (tstamp, moduleid, severityid, msg, \"file\") VALUES (?, ?, ?, ?, ?)";

} // namespace

CDatabaseLogger::CDatabaseLogger() : m_Database(std::make_unique<zv::platform::odbc::Connection>()) {}

CDatabaseLogger::~CDatabaseLogger()
{
    m_Database->close();
    zv::platform::wipe(m_sPassword);
}

bool CDatabaseLogger::IsConnected() const
{
    return m_Database->isOpen() && !m_Database->isLost();
}

void CDatabaseLogger::Initialize(ZorvalisCore* core)
{
    m_pCore = core;
    const Zorvalis::Configuration::CConfiguration* configuration = core != nullptr ? core->GetConfig() : nullptr;
    const auto* settings = configuration != nullptr ? configuration->GetLogDSN() : nullptr;
    if (settings == nullptr || settings->GetDSN().empty()) {
        return;
    }
    m_sDSN = settings->GetDSN();
    m_sUser = settings->GetUser();
    zv::platform::wipe(m_sPassword);
    m_sPassword = settings->GetPassword();
    m_bActive = true;
    Connect();
}

bool CDatabaseLogger::Connect()
{
    std::string error;
    if (m_Database->open(m_sDSN, m_sUser, m_sPassword, &error)) {
        return true;
    }
    LOG4CXX_WARN(Logger(), "cannot connect to the log database " << m_sDSN << ": " << error);
    return false;
}

void CDatabaseLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!m_bActive || (!IsConnected() && !Connect())) {
        return;
    }
    const std::vector<zv::platform::odbc::Value> values{
        LocalTime(Now(m_pCore), "%Y.%m.%d %H:%M:%S"), std::int64_t{module}, std::int64_t{severity},
        EscapeField(message), EscapeField(file)};
    auto result = m_Database->execute(kInsert, values);
    if (!result.ok && result.lost && Connect()) {
        result = m_Database->execute(kInsert, values);
    }
    if (!result.ok) {
        LOG4CXX_WARN(Logger(), "an event did not reach the log database: " << result.error);
    }
}
