/*
 * Appends events to one text file per day, directly on the calling thread. Initialize settles the
 * folder and the file prefix and opens the first file; LogEvent then compares the current day with
 * m_sFileDate for each event and moves to a new file when they differ. Write closes the file on an
 * error, and LogEvent tries to open one whenever none is open, so logging resumes by itself once
 * the cause is gone.
 */
#include "zorvalis/logging/CRollingFileLogger.h"

#include "logging/RecordText.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvplatform/files.h>
#include <zvplatform/syslog.h>

#include <zvtrace/trace.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Zorvalis::Logging;

// Used both in the file name and to notice a new day, so the format decides how often files
// change.
constexpr const char* kDateFormat = "%Y-%m-%d";
constexpr const char* kTimeFormat = "%d.%m.%Y %H:%M:%S";

constexpr const char* kOpenBanner = "--\n--\n----------------- Logfile created / reopened on %s --------------------\n";
constexpr const char* kSwitchBanner = "--------------- Logfile created / reopened on %s --------------------\n";
constexpr const char* kCloseBanner = "--\n--------------------- Logfile closed on %s ----------------------------\n";

// The pattern must contain "%s": without it find returns npos and replace throws
// std::out_of_range.
std::string WithTime(const char* pattern, std::time_t when)
{
    std::string text = pattern;
    text.replace(text.find("%s"), 2, LocalTime(when, kTimeFormat));
    return text;
}

// Creates every missing folder of `path` with mode 0700; folders that exist
// are left as they are.
bool MakeFolder(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    // The search starts at 1 to pass over a leading slash. For "/var/log/zv" the rounds try
    // "/var", "/var/log" and, when no slash is left, the whole path. EEXIST is expected for the
    // parents that are already there.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST also comes back for a plain file of that name, so the result is checked once more.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Write may already have closed the file after an error; Close then finds -1 and does nothing.
CRollingFileLogger::~CRollingFileLogger()
{
    if (IsOpen()) {
        Write(WithTime(kCloseBanner, Now(m_pCore)));
        Close();
    }
}

void CRollingFileLogger::Initialize(ZorvalisCore* core)
{
    m_pCore = core;
    const Zorvalis::Configuration::CConfiguration* configuration = core != nullptr ? core->GetConfig() : nullptr;
    if (configuration == nullptr) {
        return;
    }
    // A fixed folder, when set, takes precedence over the configured one.
    m_sLogFolder = m_sFixedFolder.empty() ? configuration->GetLogLocation() : m_sFixedFolder;
    // The instance id names the file: a slash in it must not lead elsewhere.
    m_sFilePrefix = core->GetAppContext() != nullptr ? core->GetAppContext()->GetInstanceId() : std::string();
    for (char& c : m_sFilePrefix) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    m_bActive = !m_sLogFolder.empty();
    if (m_bActive) {
        Open(Now(m_pCore), kOpenBanner);
    }
}

// Folder "/var/log/zv" and prefix "A1" give "/var/log/zv/A1-<date>.log".
std::string CRollingFileLogger::PathFor(const std::string& date) const
{
    return m_sLogFolder + "/" + m_sFilePrefix + "-" + date + ".log";
}

// Closes the current file before trying the new one, so after a failure no file is open and
// LogEvent drops the event and tries again with the next. The banner is written on each successful
// open, also when the day's file already has content.
bool CRollingFileLogger::Open(std::time_t now, const char* banner)
{
    Close();
    m_sFileDate = LocalTime(now, kDateFormat);
    m_sFilePath = PathFor(m_sFileDate);
    if (!MakeFolder(m_sLogFolder)) {
        return false;
    }
    // Only a regular file of this station's user, never through a link: a
    // link planted at the day's name would have the station append its
    // events to whatever file it points to.
    std::string why;
    zv::platform::UniqueFd fd = zv::platform::openAppendFile(m_sFilePath, 0600, &why);
    if (!fd.valid()) {
        const int cause = errno;
        if (cause != ENOENT && m_sRefusedPath != m_sFilePath) {
            // Said once per file, where it can be read without the file:
            // the events go on to the other targets only.
            m_sRefusedPath = m_sFilePath;
            ZV_TRACE_ERROR(zv::trace::getLogger("Zorvalis.CRollingFileLogger"), "log file refused: " << why);
            zv::platform::SyslogSender().send(zv::platform::SyslogSeverity::Error,
                                              "The log file " + m_sFilePath +
                                                  " is not used: it is no regular file of this user (" + why +
                                                  "). Events are not written to a log file until it is "
                                                  "removed; signing goes on.");
        }
        return false;
    }
    // Ownership passes from the UniqueFd to m_iFile; from here on only Close ends the descriptor.
    m_iFile = fd.release();
    // Forgotten after a success, so that a later refusal of the same path is reported anew.
    m_sRefusedPath.clear();
    return Write(WithTime(banner, now));
}

void CRollingFileLogger::Close()
{
    if (m_iFile != -1) {
        ::close(m_iFile);
        m_iFile = -1;
    }
}

// Writes every line feed as carriage return and line feed, so "a\nb" goes out as four bytes;
// callers pass plain "\n". The file must be open.
bool CRollingFileLogger::Write(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    std::size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped; an
    // interruption by a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_iFile, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // Closing here is what makes the next LogEvent open the file again.
            Close();
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void CRollingFileLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!m_bActive) {
        return;
    }
    const std::time_t now = Now(m_pCore);
    // The day is the local one and is checked only when an event arrives, so days without events
    // get no file. The old file's last line names the new one.
    if (IsOpen() && LocalTime(now, kDateFormat) != m_sFileDate) {
        const std::string next = PathFor(LocalTime(now, kDateFormat));
        Write("\n---- Switching logfile, next message on " + next + " ----\n");
        Open(now, kSwitchBanner);
    } else if (!IsOpen()) {
        Open(now, kOpenBanner);
    }
    // Opening may have failed just above; the event is then left out of the file.
    if (!IsOpen()) {
        return;
    }
    std::string record = LocalTime(now, kTimeFormat) + " [" + FileSeverityName(severity) + "] [" +
                         ModuleName(module) + "]\n";
    // The file line is written only for events that concern a file; the empty line after the
    // message separates the records.
    if (!file.empty()) {
        record += "File: " + EscapeField(file) + "\n";
    }
    record += "Message: " + EscapeField(message) + "\n\n";
    Write(record);
}
