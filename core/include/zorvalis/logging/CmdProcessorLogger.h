#pragma once
// The remote console's event buffer: the newest events in memory, each with
// a running id (1, 2, 3 ... for the life of the buffer). When more than 500
// are held, the oldest are dropped until 300 remain.
//
// The buffer has its own lock, held by every operation and for the whole of
// a walk over the entries; it is the innermost lock of the system, so a
// walk's visitor takes no other lock and raises no event.

#include "zorvalis/core/ILogTarget.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

class EventEntry {
public:
    EventEntry() = default;
    EventEntry(int id, int module, int severity, std::int64_t time, std::string file, std::string message);
    virtual ~EventEntry();
    EventEntry(const EventEntry&) = default;
    EventEntry& operator=(const EventEntry&) = default;

    int GetId() const { return m_iId; }
    void SetId(int value) { m_iId = value; }
    int GetModule() const { return m_iModule; }
    void SetModule(int value) { m_iModule = value; }
    int GetSeverity() const { return m_iSeverity; }
    void SetSeverity(int value) { m_iSeverity = value; }
    // Seconds since 1970-01-01 00:00 UTC when the buffer took the event.
    std::int64_t GetTime() const { return m_tTime; }
    void SetTime(std::int64_t value) { m_tTime = value; }
    const std::string& GetFile() const { return m_sFile; }
    void SetFile(std::string value) { m_sFile = std::move(value); }
    const std::string& GetMessage() const { return m_sMessage; }
    void SetMessage(std::string value) { m_sMessage = std::move(value); }

private:
    int m_iId = 0;
    int m_iModule = 0;
    int m_iSeverity = 0;
    std::int64_t m_tTime = 0;
    std::string m_sFile;
    std::string m_sMessage;
};

class CmdProcessorLogger : public ILogTarget {
public:
    static constexpr std::size_t kHighWater = 500;
    static constexpr std::size_t kKeep = 300;

    CmdProcessorLogger() = default;
    ~CmdProcessorLogger() override;

    // Events before Initialize are ignored.
    void Initialize(ZorvalisCore* core) override;
    // Safe from any thread. File and message are kept with CR, LF and "|"
    // escaped, so that each entry stays one "|"-separated console line.
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    // Ids of the oldest and the newest entry; -1 when the buffer is empty.
    int GetFirstEventId() const;
    int GetLastEventId() const;
    // Calls `visit` for every entry in id order, under the buffer's lock.
    void ForEachEntry(const std::function<void(const EventEntry&)>& visit) const;

private:
    mutable std::mutex m_Lock;
    ZorvalisCore* m_pCore = nullptr;
    bool m_bActive = false;
    std::deque<EventEntry> m_Entries;
    int m_iNextId = 1;
};
