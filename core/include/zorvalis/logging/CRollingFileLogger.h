#pragma once
// The daily rolling log file of an instance: <log folder>/<instance id>-
// YYYY-MM-DD.log, records and banners with CR LF line ends.
//
// The log folder is created (mode 0700) when missing and the file (0600)
// when missing; an existing file is appended to. A file that cannot be
// opened, at the start or at a change of day, is tried again at the next
// event; the events in between are lost. Each record reaches the file in one
// append, so that two writers of one file never mix their records.

#include "zorvalis/core/ILogTarget.h"

#include <ctime>
#include <string>
#include <utility>

class CRollingFileLogger : public ILogTarget {
public:
    CRollingFileLogger() = default;
    // A file in `folder` rather than the configuration's log folder.
    explicit CRollingFileLogger(std::string folder) : m_sFixedFolder(std::move(folder)) {}
    // Writes the closing banner when a file is open.
    ~CRollingFileLogger() override;

    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

    // The path of the open file, or of the last one tried.
    const std::string& GetFilePath() const { return m_sFilePath; }
    bool IsOpen() const { return m_iFile != -1; }

private:
    // Opens today's file and writes `banner` (formatted with the time).
    bool Open(std::time_t now, const char* banner);
    // Appends `text` with every "\n" written as CR LF; false (and the file
    // closed, to be opened again at the next event) when it fails.
    bool Write(const std::string& text);
    void Close();
    std::string PathFor(const std::string& date) const;

    std::string m_sFilePath;
    std::string m_sFileDate;
    std::string m_sLogFolder;
    std::string m_sFixedFolder;
    std::string m_sFilePrefix;
    int m_iFile = -1;
    // The file last refused (a link or another user's file at the day's
    // name), reported once.
    std::string m_sRefusedPath;
    ZorvalisCore* m_pCore = nullptr;
    // Settings were read: the target writes, opening its file when needed.
    bool m_bActive = false;
};
