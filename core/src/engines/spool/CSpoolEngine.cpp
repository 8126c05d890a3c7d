#include "engines/spool/CSpoolEngine.h"

#include "engines/TemporaryNames.h"

#include "engines/spool/CSpoolEngineWorker.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/OpenedDocument.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <zvplatform/beneath.h>
#include <zvplatform/protection.h>

#include <charconv>
#include <filesystem>
#include <limits>

using Zorvalis::Engines::SpoolJournal;
using Value = zv::platform::odbc::Value;

SpoolDatabaseSettings::~SpoolDatabaseSettings() { zv::platform::wipe(password); }

CSpoolEngine::CSpoolEngine(const SpoolEngineTraits& traits)
    : traits_(traits), logger_(log4cxx::Logger::getLogger(traits.loggerName))
{
}

void CSpoolEngine::Trace(const char* method) const
{
    LOG4CXX_DEBUG(logger_, "entering " << traits_.className << "::" << method);
}

void CSpoolEngine::Raise(int severity, int module, const std::string& file, const std::string& message)
{
    if (GetCore() != nullptr) {
        GetCore()->LogEvent(severity, module, file, message);
    }
}

void CSpoolEngine::EndSession()
{
    if (GetCore() != nullptr) {
        GetCore()->Abort();
    }
}

std::optional<int> CSpoolEngine::ParseId(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->front() < '0' || text->front() > '9') {
        return std::nullopt;
    }
    long long value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || value <= 0 || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

bool CSpoolEngine::OpenSpool(ZorvalisCore* core, std::unique_ptr<SpoolDatabaseSettings> settings)
{
    spoolRoots_ = Zorvalis::Configuration::SpoolRoots();
    if (spoolRoots_.empty()) {
        Raise(kSeverityError, kModuleConfiguration, "SpoolRoots", CMsg(10094));
        return false;
    }
    settings_ = std::move(settings);

    const std::string instance = core->GetAppContext() != nullptr ? core->GetAppContext()->GetInstanceId() : "";
    const auto journalFile = SpoolJournal::FileFor(instance);
    std::string error;
    if (!journal_.Open(journalFile, &error)) {
        LOG4CXX_ERROR(logger_, error);
        Raise(kSeverityError, kModuleConfiguration, journalFile.string(), CMsg(traits_.journalFailure));
        return false;
    }

    if (!OpenDatabase()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(traits_.connectFailure));
        return false;
    }
    Raise(kSeveritySuccess, kModuleApplication, "", CMsg(traits_.connected));
    return true;
}

bool CSpoolEngine::OpenDatabase()
{
    Trace("OpenDatabase");
    std::string error;
    std::lock_guard lock(databaseMutex_);
    const bool opened = database_.open(settings_->dsn, settings_->user, settings_->password, &error);
    if (!opened) {
        LOG4CXX_WARN(logger_, "the connection to " << settings_->dsn << " did not open: " << error);
    }
    databaseOpen_ = opened;
    return opened;
}

void CSpoolEngine::CloseConnection()
{
    std::lock_guard lock(databaseMutex_);
    databaseOpen_ = false;
    database_.close();
}

void CSpoolEngine::CloseDatabase()
{
    if (databaseOpen_.load()) {
        SetEngineStatus(1);
        CloseConnection();
    }
}

zv::platform::odbc::Result CSpoolEngine::Execute(const std::string& sql, const std::vector<Value>& values)
{
    std::lock_guard lock(databaseMutex_);
    auto result = database_.execute(sql, values);
    if (!result.ok && result.lost && traits_.reopenLostConnection) {
        // A server that restarted: one new connection, one more try.
        std::string error;
        if (database_.open(settings_->dsn, settings_->user, settings_->password, &error)) {
            result = database_.execute(sql, values);
        }
    }
    if (!result.ok) {
        LOG4CXX_WARN(logger_, "statement failed: " << sql << ": " << result.error);
    }
    return result;
}

int CSpoolEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    if (result != nullptr) {
        result->SetStatus(kResultError);
    }
    return 6;
}

int CSpoolEngine::Start(bool pinGiven) { return Start(pinGiven, std::string()); }

int CSpoolEngine::Start() { return Start(false, std::string()); }

void CSpoolEngine::SetEngineStatus(int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return;
    }
    Execute("UPDATE engines SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{settings_->engineId}});
}

bool CSpoolEngine::SetTaskStatus(int taskId, int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return false;
    }
    return Execute("UPDATE tasks SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{taskId}}).ok;
}

void CSpoolEngine::PollStatementFailed(CSpoolEngineWorker&, const std::string& error, std::stop_token)
{
    PollFailed(error);
}

std::optional<int> CSpoolEngine::AcceptTaskId(const std::optional<std::string>& id, const std::string& shownFile)
{
    const auto taskId = ParseId(id);
    if (!taskId) {
        if (reportedRows_.insert(id.value_or("NULL") + "\n" + shownFile).second) {
            Raise(kSeverityError, kModuleApplication, shownFile, CMsg(10108));
        }
        return std::nullopt;
    }
    if (journal_.Find(*taskId)) {
        return std::nullopt;
    }
    return taskId;
}

void CSpoolEngine::FinishTask(int taskId, int status)
{
    if (!journal_.Outcome(taskId, status)) {
        Raise(kSeverityFatal, kModuleApplication, "", CMsg(traits_.journalFailure));
        EndSession();
        return;
    }
    if (SetTaskStatus(taskId, status)) {
        journal_.Done(taskId);
        reportedUpdates_.erase(taskId);
    } else if (reportedUpdates_.insert(taskId).second) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
    }
}

void CSpoolEngine::RetryPendingUpdates()
{
    for (const auto& entry : journal_.Entries()) {
        if (entry.status != 0) {
            FinishTask(static_cast<int>(entry.task), entry.status);
        }
    }
}

void CSpoolEngine::SettleJournal()
{
    Trace("SettleJournal");
    for (const auto& entry : journal_.Entries()) {
        const int taskId = static_cast<int>(entry.task);
        int status = entry.status;
        if (status == 0) {
            // Read as the engines read their documents: below a spool root
            // through no link; a file that cannot be reached so has no
            // digest, as a missing one.
            std::string now;
            for (const auto& root : spoolRoots_) {
                if (const auto opened = OpenedDocument::Open(root, entry.path)) {
                    now = DigestOf(*opened);
                    break;
                }
            }
            if (entry.result && !now.empty() && now == *entry.result) {
                status = traits_.taskSigned;
            } else if (traits_.claimsTasks && !entry.claimed) {
                // Killed before the claim: the task waits, or another
                // station has it.
                journal_.Done(taskId);
                continue;
            } else if (entry.before && now == *entry.before) {
                // Killed before the result took the file's place: the task
                // is signed again at a later poll; what the killed process
                // wrote under its temporary name goes.
                zv::engines::RemoveLeftoversOf(entry.path, InstanceTag());
                if (ReleaseUnsignedTask(taskId)) {
                    journal_.Done(taskId);
                }
                continue;
            } else {
                // Neither the document as it was nor its signed result:
                // someone else changed it; it is not signed again.
                status = traits_.taskFailed;
            }
        }
        if (!journal_.Outcome(taskId, status)) {
            continue;
        }
        if (SetTaskStatus(taskId, status)) {
            journal_.Done(taskId);
        }
    }
}

std::string CSpoolEngine::DigestOf(const OpenedDocument& opened)
{
    zv::platform::DescriptorName name;
    return name.assign(opened.Descriptor()) ? SpoolJournal::Digest(name.path()) : std::string();
}

int CSpoolEngine::SignInPlace(long long taskId, const std::string& file, std::shared_ptr<const OpenedDocument> opened,
                              CTaskDescriptor& task, SignResultDescriptor* result)
{
    TaskDocumentDescriptor* document = task.GetDocument();
    document->setSourcedir("");
    document->setDestdir("");
    document->setBackupdir("");
    document->setErrordir("");
    task.SetDocument(file);
    document->setOpened(std::move(opened));

    taskInHand_ = taskId;
    const int signedResult = SignTask(&task, result);
    taskInHand_ = 0;
    return signedResult;
}

bool CSpoolEngine::OnResultReady(const std::string& temporary, const std::string&)
{
    if (taskInHand_ == 0) {
        return true;
    }
    return journal_.Result(taskInHand_, SpoolJournal::Digest(temporary));
}
