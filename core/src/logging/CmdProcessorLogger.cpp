#include "zorvalis/logging/CmdProcessorLogger.h"

#include "logging/RecordText.h"

using namespace Zorvalis::Logging;

EventEntry::EventEntry(int id, int module, int severity, std::int64_t time, std::string file, std::string message)
    : m_iId(id), m_iModule(module), m_iSeverity(severity), m_tTime(time), m_sFile(std::move(file)),
      m_sMessage(std::move(message))
{
}

EventEntry::~EventEntry() = default;

CmdProcessorLogger::~CmdProcessorLogger() = default;

void CmdProcessorLogger::Initialize(ZorvalisCore* core)
{
    std::lock_guard lock(m_Lock);
    m_pCore = core;
    m_Entries.clear();
    m_bActive = true;
}

void CmdProcessorLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    // Texts and time are prepared before the lock is taken: it is the
    // innermost lock (the clock has one of its own). The core pointer is set
    // by Initialize, before the buffer is handed to any other thread.
    const auto time = static_cast<std::int64_t>(Now(m_pCore));
    std::string escapedFile = EscapeField(file, "|");
    std::string escapedMessage = EscapeField(message, "|");
    std::lock_guard lock(m_Lock);
    if (!m_bActive) {
        return;
    }
    m_Entries.emplace_back(m_iNextId++, module, severity, time,
                           std::move(escapedFile), std::move(escapedMessage));
    if (m_Entries.size() > kHighWater) {
        m_Entries.erase(m_Entries.begin(), m_Entries.end() - static_cast<std::ptrdiff_t>(kKeep));
    }
}

int CmdProcessorLogger::GetFirstEventId() const
{
    std::lock_guard lock(m_Lock);
    return m_Entries.empty() ? -1 : m_Entries.front().GetId();
}

int CmdProcessorLogger::GetLastEventId() const
{
    std::lock_guard lock(m_Lock);
    return m_Entries.empty() ? -1 : m_Entries.back().GetId();
}

void CmdProcessorLogger::ForEachEntry(const std::function<void(const EventEntry&)>& visit) const
{
    std::lock_guard lock(m_Lock);
    for (const EventEntry& entry : m_Entries) {
        visit(entry);
    }
}
