#include "engines/zvpro/CZvProEngine.h"

#include "core/MessageText.h"
#include "engines/zvpro/CZvProEngineWorker.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <zvplatform/handoff.h>
#include <zvplatform/protection.h>

#include <log4cxx/logger.h>

#include <charconv>
#include <filesystem>
#include <limits>

using Zorvalis::MsgText;
using Zorvalis::Engines::SpoolJournal;
using Value = zv::platform::odbc::Value;

namespace {

const log4cxx::LoggerPtr& Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("Zorvalis.ZvProEngine");
    return logger;
}

#define ZV_ZVPRO_ENTRY(name) LOG4CXX_DEBUG(Logger(), "entering CZvProEngine::" name)

// Task statuses.
constexpr int kTaskSigned = 3;
constexpr int kTaskFailed = 4;
// Engine statuses.
constexpr int kNodeClosed = 1;
constexpr int kNodeRunning = 2;
constexpr int kNodeStopped = 3;
constexpr int kNodePaused = 4;

} // namespace

ZvProNodeSettings::~ZvProNodeSettings() { zv::platform::wipe(password); }

CZvProEngine::CZvProEngine() { ZV_ZVPRO_ENTRY("CZvProEngine"); }

CZvProEngine::~CZvProEngine()
{
    ZV_ZVPRO_ENTRY("~CZvProEngine");
    ReleaseWorker();
    if (databaseOpen_.load()) {
        SetEngineStatus(kNodeClosed);
        std::lock_guard lock(databaseMutex_);
        databaseOpen_ = false;
        database_.close();
    }
}

void CZvProEngine::ReleaseWorker()
{
    if (worker_) {
        worker_->Stop();
        worker_.reset();
    }
}

std::string CZvProEngine::GetName() { return CMsg(10082); }

void CZvProEngine::Raise(int severity, int module, const std::string& file, const std::string& message)
{
    if (GetCore() != nullptr) {
        GetCore()->LogEvent(severity, module, file, message);
    }
}

std::optional<int> CZvProEngine::ParseId(const std::optional<std::string>& text)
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

int CZvProEngine::Initialize(ZorvalisCore* core)
{
    ZV_ZVPRO_ENTRY("Initialize");
    const int base = CBaseEngine::Initialize(core);
    if (core == nullptr) {
        return 2;
    }
    spoolRoots_ = Zorvalis::Configuration::SpoolRoots();
    if (spoolRoots_.empty()) {
        Raise(kSeverityError, kModuleConfiguration, "SpoolRoots", CMsg(10094));
        return 2;
    }

    settings_ = std::make_unique<ZvProNodeSettings>();
    if (const auto* configuration = core->GetConfig(); configuration != nullptr) {
        if (const auto* node = configuration->GetZVProDescriptor(); node != nullptr) {
            settings_->dsn = node->GetDSN();
            settings_->user = node->GetUser();
            settings_->password = node->GetPassword();
            settings_->siteId = node->GetSiteId();
            settings_->nodeId = node->GetNodeId();
        }
    }

    const std::string instance = core->GetAppContext() != nullptr ? core->GetAppContext()->GetInstanceId() : "";
    const auto journalFile = SpoolJournal::FileFor(instance);
    std::string error;
    if (!journal_.Open(journalFile, &error)) {
        LOG4CXX_ERROR(Logger(), error);
        Raise(kSeverityError, kModuleConfiguration, journalFile.string(), CMsg(10080));
        return 2;
    }

    if (!OpenDatabase()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10111));
        return 2;
    }
    Raise(kSeveritySuccess, kModuleApplication, "", CMsg(10110));

    if (!RetrieveSiteId() || !RetrieveNodeId()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10312));
        return base;
    }
    SettleJournal();
    InitQueueList();

    worker_ = std::make_unique<CZvProEngineWorker>(this, settings_.get());
    if (worker_->IsInitialized()) {
        Raise(kSeveritySuccess, kModuleConfiguration, "", CMsg(10081));
        SetEngineStatus(kNodeStopped);
        return base;
    }
    Raise(kSeverityError, kModuleConfiguration, "", CMsg(10080));
    SetEngineStatus(kNodeStopped);
    return 2;
}

bool CZvProEngine::OpenDatabase()
{
    ZV_ZVPRO_ENTRY("OpenDatabase");
    std::string error;
    std::lock_guard lock(databaseMutex_);
    const bool opened = database_.open(settings_->dsn, settings_->user, settings_->password, &error);
    if (!opened) {
        LOG4CXX_WARN(Logger(), "the connection to " << settings_->dsn << " did not open: " << error);
    }
    databaseOpen_ = opened;
    return opened;
}

zv::platform::odbc::Result CZvProEngine::Execute(const std::string& sql, const std::vector<Value>& values)
{
    std::lock_guard lock(databaseMutex_);
    auto result = database_.execute(sql, values);
    if (!result.ok && result.lost) {
        // A server that restarted: one new connection, one more try.
        std::string error;
        if (database_.open(settings_->dsn, settings_->user, settings_->password, &error)) {
            result = database_.execute(sql, values);
        }
    }
    if (!result.ok) {
        LOG4CXX_WARN(Logger(), "statement failed: " << sql << ": " << result.error);
    }
    return result;
}

bool CZvProEngine::RetrieveSiteId()
{
    ZV_ZVPRO_ENTRY("RetrieveSiteId");
    if (!databaseOpen_.load()) {
        return false;
    }
    const auto result = Execute("SELECT name FROM sites WHERE id = ?", {std::int64_t{settings_->siteId}});
    if (!result.ok) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
        return false;
    }
    if (result.rows.empty() || result.rows.front().empty()) {
        return false;
    }
    Raise(kSeveritySuccess, kModuleApplication, "", MsgText(10090, {result.rows.front()[0].value_or("")}));
    return true;
}

bool CZvProEngine::RetrieveNodeId()
{
    ZV_ZVPRO_ENTRY("RetrieveNodeId");
    if (!databaseOpen_.load()) {
        return false;
    }
    const auto result = Execute("SELECT name, comment FROM engines WHERE id = ?", {std::int64_t{settings_->nodeId}});
    if (!result.ok) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
        return false;
    }
    if (result.rows.empty() || result.rows.front().size() < 2) {
        return false;
    }
    const auto& row = result.rows.front();
    Raise(kSeveritySuccess, kModuleApplication, "", MsgText(10245, {row[0].value_or(""), row[1].value_or("")}));
    return true;
}

bool CZvProEngine::InitQueueList()
{
    ZV_ZVPRO_ENTRY("InitQueueList");
    if (!databaseOpen_.load()) {
        return false;
    }
    const auto result = Execute("SELECT id, name, comment FROM queues", {});
    if (!result.ok) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10233));
        return false;
    }
    for (const auto& row : result.rows) {
        if (row.size() < 3) {
            continue;
        }
        // A queue whose id is no whole number matches no task: its tasks
        // are announced as of an unknown queue.
        if (const auto id = ParseId(row[0])) {
            queues_.push_back(
                std::make_unique<CQueueMapEntry>(*id, row[1].value_or("") + "(" + row[2].value_or("") + ")"));
        }
    }
    Raise(kSeveritySuccess, kModuleApplication, "", CMsg(10234));
    return true;
}

std::string CZvProEngine::GetQueueName(int queueId) const
{
    for (const auto& queue : queues_) {
        if (queue->GetId() == queueId) {
            return queue->GetName();
        }
    }
    return "<unknown>";
}

int CZvProEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    if (result != nullptr) {
        result->SetStatus(kResultError);
    }
    return 6;
}

int CZvProEngine::Start(bool pinGiven, const std::string& pin)
{
    ZV_ZVPRO_ENTRY("Start");
    const int started = CBaseEngine::Start(pinGiven, pin);
    if (started != 1) {
        return started;
    }
    return StartWorker();
}

int CZvProEngine::Start(bool pinGiven) { return Start(pinGiven, std::string()); }

int CZvProEngine::Start() { return Start(false, std::string()); }

int CZvProEngine::StartWorker()
{
    ZV_ZVPRO_ENTRY("StartWorker");
    if (worker_ && worker_->IsInitialized()) {
        worker_->Start();
        SetEngineStatus(kNodeRunning);
        return 1;
    }
    SetEngineStatus(kNodeStopped);
    // No worker will sign in it: the session the base start opened closes.
    CBaseEngine::Stop();
    return 6;
}

int CZvProEngine::Pause()
{
    ZV_ZVPRO_ENTRY("Pause");
    if (worker_) {
        worker_->Pause();
    }
    SetEngineStatus(kNodePaused);
    return CBaseEngine::Pause();
}

int CZvProEngine::Resume()
{
    ZV_ZVPRO_ENTRY("Resume");
    const int resumed = CBaseEngine::Resume();
    if (worker_) {
        worker_->Resume();
    }
    SetEngineStatus(kNodeRunning);
    return resumed;
}

int CZvProEngine::Stop()
{
    ZV_ZVPRO_ENTRY("Stop");
    if (worker_) {
        worker_->Stop();
    }
    InterruptWaits();
    if (worker_) {
        worker_->Join();
    }
    SetEngineStatus(kNodeStopped);
    return CBaseEngine::Stop();
}

void CZvProEngine::SetEngineStatus(int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return;
    }
    Execute("UPDATE engines SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{settings_->nodeId}});
}

bool CZvProEngine::SetTaskStatus(int taskId, int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return false;
    }
    return Execute("UPDATE tasks SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{taskId}}).ok;
}

void CZvProEngine::FinishTask(int taskId, int status)
{
    if (!journal_.Outcome(taskId, status)) {
        Raise(kSeverityFatal, kModuleApplication, "", CMsg(10080));
        GetCore()->Abort();
        return;
    }
    if (SetTaskStatus(taskId, status)) {
        journal_.Done(taskId);
        reportedUpdates_.erase(taskId);
    } else if (reportedUpdates_.insert(taskId).second) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
    }
}

void CZvProEngine::RetryPendingUpdates()
{
    for (const auto& entry : journal_.Entries()) {
        if (entry.status != 0) {
            FinishTask(static_cast<int>(entry.task), entry.status);
        }
    }
}

void CZvProEngine::SettleJournal()
{
    ZV_ZVPRO_ENTRY("SettleJournal");
    for (const auto& entry : journal_.Entries()) {
        const int taskId = static_cast<int>(entry.task);
        int status = entry.status;
        if (status == 0) {
            const std::string now = SpoolJournal::Digest(entry.path);
            if (entry.result && !now.empty() && now == *entry.result) {
                status = kTaskSigned;
            } else if (entry.before && now == *entry.before) {
                // Killed before the result took the file's place: the task
                // is signed again when it is polled.
                std::error_code ignored;
                const std::string temporary = entry.path + ".processing";
                if (std::filesystem::is_regular_file(std::filesystem::symlink_status(temporary, ignored))) {
                    std::filesystem::remove(temporary, ignored);
                }
                journal_.Done(taskId);
                continue;
            } else {
                // Neither the document as it was nor its signed result:
                // someone else changed it; it is not signed again.
                status = kTaskFailed;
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

bool CZvProEngine::AcceptRow(const std::vector<std::optional<std::string>>& row, std::string& path, int& taskId,
                             int& queueId)
{
    if (row.size() < 3) {
        return false;
    }
    const auto id = ParseId(row[0]);
    if (!id) {
        const std::string key = row[0].value_or("NULL") + "\n" + row[2].value_or("");
        if (reportedRows_.insert(key).second) {
            Raise(kSeverityError, kModuleApplication, row[2].value_or(""), CMsg(10108));
        }
        return false;
    }
    if (journal_.Find(*id)) {
        return false;
    }
    taskId = *id;
    queueId = ParseId(row[1]).value_or(0);
    path = row[2].value_or("");
    return true;
}

void CZvProEngine::PollFailed(const std::string& error)
{
    LOG4CXX_ERROR(Logger(), "the poll of the spool database failed: " << error);
    Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
    GetCore()->Abort();
}

void CZvProEngine::SignDocument(const std::string& path, int taskId, int queueId)
{
    ZV_ZVPRO_ENTRY("SignDocument");
    SignResultDescriptor result;
    if (GetStatus() != kEngineRunning) {
        return;
    }
    Raise(kSeveritySuccess, kModuleSignature, path, MsgText(10243, {GetQueueName(queueId), taskId}));

    std::string real;
    {
        zv::platform::ConfinedFile file;
        for (const auto& root : spoolRoots_) {
            std::string error;
            if (zv::platform::openConfinedFile(root, path, file, &error)) {
                real = file.real.string();
                break;
            }
        }
    }
    if (real.empty()) {
        Raise(kSeverityError, kModuleSignature, path, CMsg(10165));
        FinishTask(taskId, kTaskFailed);
        return;
    }

    if (!journal_.Begin(taskId, real, SpoolJournal::Digest(real))) {
        Raise(kSeverityFatal, kModuleApplication, real, CMsg(10080));
        GetCore()->Abort();
        return;
    }
    CTaskDescriptor task;
    TaskDocumentDescriptor* document = task.GetDocument();
    document->setSourcedir("");
    document->setDestdir("");
    document->setBackupdir("");
    document->setErrordir("");
    task.SetDocument(real);

    taskInHand_ = taskId;
    const int signedResult = SignTask(&task, &result);
    taskInHand_ = 0;
    if (result.GetStatus() == kResultRefused) {
        // Not attempted (the session ended or its limit was reached): the
        // task waits for a later session.
        journal_.Done(taskId);
        return;
    }
    FinishTask(taskId, signedResult == 1 ? kTaskSigned : kTaskFailed);
}

bool CZvProEngine::OnResultReady(const std::string& temporary, const std::string&)
{
    if (taskInHand_ == 0) {
        return true;
    }
    return journal_.Result(taskInHand_, SpoolJournal::Digest(temporary));
}
