#include "engines/soap/CSOAPEngine.h"

#include "core/MessageText.h"
#include "engines/soap/CSOAPEngineWorker.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <zvplatform/handoff.h>
#include <zvplatform/protection.h>

#include <log4cxx/logger.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <limits>

using Zorvalis::MsgText;
using Zorvalis::Engines::SpoolJournal;
using Value = zv::platform::odbc::Value;

namespace {

const log4cxx::LoggerPtr& Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("Zorvalis.SOAPEngine");
    return logger;
}

#define ZV_SOAP_ENTRY(name) LOG4CXX_DEBUG(Logger(), "entering CSOAPEngine::" name)

// Task statuses.
constexpr int kTaskWaiting = 2;
constexpr int kTaskBusy = 4;
constexpr int kTaskSigned = 6;
constexpr int kTaskFailed = 7;
// Engine statuses.
constexpr int kEngineClosed = 1;
constexpr int kEngineRowRunning = 2;
constexpr int kEngineRowStopped = 3;

constexpr int kReconnectAttempts = 5;

} // namespace

SOAPEngineSettings::~SOAPEngineSettings() { zv::platform::wipe(password); }

CSOAPEngine::CSOAPEngine() { ZV_SOAP_ENTRY("CSOAPEngine"); }

CSOAPEngine::~CSOAPEngine()
{
    ZV_SOAP_ENTRY("~CSOAPEngine");
    ReleaseWorkers();
    if (databaseOpen_.load()) {
        SetEngineStatus(kEngineClosed);
        std::lock_guard lock(databaseMutex_);
        databaseOpen_ = false;
        database_.close();
    }
}

void CSOAPEngine::ReleaseWorkers()
{
    std::unique_ptr<CSOAPEngineWorker> current;
    std::vector<std::unique_ptr<CSOAPEngineWorker>> replaced;
    {
        std::lock_guard lock(workerMutex_);
        stopping_ = true;
        current = std::move(worker_);
        replaced = std::move(replaced_);
    }
    // Each destructor stops its worker and joins its thread.
    current.reset();
    replaced.clear();
}

std::string CSOAPEngine::GetName() { return CMsg(10325); }

void CSOAPEngine::Raise(int severity, int module, const std::string& file, const std::string& message)
{
    if (GetCore() != nullptr) {
        GetCore()->LogEvent(severity, module, file, message);
    }
}

std::optional<int> CSOAPEngine::ParseId(const std::optional<std::string>& text)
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

std::string CSOAPEngine::CleanText(const std::optional<std::string>& text)
{
    std::string clean = text.value_or("");
    // Reason and location reach the signature dictionary and the log as
    // they are: a line break or an escape sequence must not forge either.
    for (char& c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    while (!clean.empty() && clean.back() == ' ') {
        clean.pop_back();
    }
    return clean;
}

int CSOAPEngine::Initialize(ZorvalisCore* core)
{
    ZV_SOAP_ENTRY("Initialize");
    const int base = CBaseEngine::Initialize(core);
    if (core == nullptr) {
        return 2;
    }
    spoolRoots_ = Zorvalis::Configuration::SpoolRoots();
    if (spoolRoots_.empty()) {
        Raise(kSeverityError, kModuleConfiguration, "SpoolRoots", CMsg(10094));
        return 2;
    }

    settings_ = std::make_unique<SOAPEngineSettings>();
    if (const auto* configuration = core->GetConfig(); configuration != nullptr) {
        if (const auto* soap = configuration->GetSOAPDescriptor(); soap != nullptr) {
            settings_->dsn = soap->GetDSN();
            settings_->user = soap->GetUser();
            settings_->password = soap->GetPassword();
            settings_->engineId = soap->GetEngineId();
        }
    }

    const std::string instance = core->GetAppContext() != nullptr ? core->GetAppContext()->GetInstanceId() : "";
    const auto journalFile = SpoolJournal::FileFor(instance);
    std::string error;
    if (!journal_.Open(journalFile, &error)) {
        LOG4CXX_ERROR(Logger(), error);
        Raise(kSeverityError, kModuleConfiguration, journalFile.string(), CMsg(10323));
        return 2;
    }

    if (!OpenDatabase()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10320));
        return 2;
    }
    Raise(kSeveritySuccess, kModuleApplication, "", CMsg(10319));

    if (!RetrieveEngine()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10321));
        return base;
    }
    SettleJournal();

    std::lock_guard lock(workerMutex_);
    stopping_ = false;
    worker_ = std::make_unique<CSOAPEngineWorker>(this, settings_.get());
    const bool initialised = worker_->IsInitialized();
    if (initialised) {
        Raise(kSeveritySuccess, kModuleConfiguration, "", CMsg(10324));
    } else {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10323));
    }
    SetEngineStatus(kEngineRowStopped);
    return initialised ? base : 2;
}

bool CSOAPEngine::OpenDatabase()
{
    ZV_SOAP_ENTRY("OpenDatabase");
    std::string error;
    std::lock_guard lock(databaseMutex_);
    const bool opened = database_.open(settings_->dsn, settings_->user, settings_->password, &error);
    if (!opened) {
        LOG4CXX_WARN(Logger(), "the connection to " << settings_->dsn << " did not open: " << error);
    }
    databaseOpen_ = opened;
    return opened;
}

zv::platform::odbc::Result CSOAPEngine::Execute(const std::string& sql, const std::vector<Value>& values)
{
    std::lock_guard lock(databaseMutex_);
    auto result = database_.execute(sql, values);
    if (!result.ok) {
        LOG4CXX_WARN(Logger(), "statement failed: " << sql << ": " << result.error);
    }
    return result;
}

bool CSOAPEngine::RetrieveEngine()
{
    ZV_SOAP_ENTRY("RetrieveEngine");
    if (!databaseOpen_.load()) {
        return false;
    }
    const auto result = Execute("SELECT name, spooldir FROM engines WHERE id = ?", {std::int64_t{settings_->engineId}});
    if (!result.ok) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10320));
        return false;
    }
    if (result.rows.empty() || result.rows.front().size() < 2) {
        Raise(kSeverityFatal, kModuleApplication, "", CMsg(10089));
        return false;
    }
    const auto& row = result.rows.front();
    spoolDir_ = row[1].value_or("");
    Raise(kSeveritySuccess, kModuleApplication, "", MsgText(10091, {CleanText(row[0]), CleanText(row[1])}));
    return true;
}

int CSOAPEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    if (result != nullptr) {
        result->SetStatus(kResultError);
    }
    return 6;
}

int CSOAPEngine::Start(bool pinGiven, const std::string& pin)
{
    ZV_SOAP_ENTRY("Start");
    const int started = CBaseEngine::Start(pinGiven, pin);
    if (started != 1) {
        return started;
    }
    const int worker = StartWorker();
    if (worker != 1) {
        // No worker will sign in it: the session the base start opened
        // closes.
        CBaseEngine::Stop();
    }
    return worker;
}

int CSOAPEngine::Start(bool pinGiven) { return Start(pinGiven, std::string()); }

int CSOAPEngine::Start() { return Start(false, std::string()); }

int CSOAPEngine::StartWorker()
{
    ZV_SOAP_ENTRY("StartWorker");
    bool running = false;
    {
        std::lock_guard lock(workerMutex_);
        if (worker_ && worker_->IsInitialized() && !stopping_) {
            worker_->Start();
            running = true;
        }
    }
    if (running) {
        SetEngineStatus(kEngineRowRunning);
        return 1;
    }
    SetEngineStatus(kEngineRowStopped);
    return 6;
}

int CSOAPEngine::Pause()
{
    ZV_SOAP_ENTRY("Pause");
    {
        std::lock_guard lock(workerMutex_);
        if (worker_) {
            worker_->Pause();
        }
    }
    SetEngineStatus(kEngineRowStopped);
    return CBaseEngine::Pause();
}

int CSOAPEngine::Resume()
{
    ZV_SOAP_ENTRY("Resume");
    const int resumed = CBaseEngine::Resume();
    {
        std::lock_guard lock(workerMutex_);
        if (worker_) {
            worker_->Resume();
        }
    }
    SetEngineStatus(kEngineRowRunning);
    return resumed;
}

int CSOAPEngine::Stop()
{
    ZV_SOAP_ENTRY("Stop");
    std::vector<CSOAPEngineWorker*> workers;
    {
        // From here on no reconnection installs a worker, so the list
        // joined below is complete and stays put.
        std::lock_guard lock(workerMutex_);
        stopping_ = true;
        if (worker_) {
            workers.push_back(worker_.get());
        }
        for (const auto& old : replaced_) {
            workers.push_back(old.get());
        }
        for (auto* worker : workers) {
            worker->Stop();
        }
    }
    InterruptWaits();
    for (auto* worker : workers) {
        worker->Join();
    }
    SetEngineStatus(kEngineRowStopped);
    return CBaseEngine::Stop();
}

void CSOAPEngine::SetEngineStatus(int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return;
    }
    Execute("UPDATE engines SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{settings_->engineId}});
}

bool CSOAPEngine::SetTaskStatus(int taskId, int status)
{
    if (!settings_ || !databaseOpen_.load()) {
        return false;
    }
    return Execute("UPDATE tasks SET statusid = ? WHERE id = ?", {std::int64_t{status}, std::int64_t{taskId}}).ok;
}

bool CSOAPEngine::Claim(int taskId)
{
    if (!settings_ || !databaseOpen_.load()) {
        return false;
    }
    const auto result = Execute("UPDATE tasks SET statusid = ? WHERE id = ? AND statusid = ?",
                                {std::int64_t{kTaskBusy}, std::int64_t{taskId}, std::int64_t{kTaskWaiting}});
    return result.ok && result.rowCount == 1;
}

void CSOAPEngine::EndSession()
{
    if (GetCore() != nullptr) {
        GetCore()->Abort();
    }
}

void CSOAPEngine::FatalDatabaseError(unsigned int message)
{
    Raise(kSeverityError, kModuleConfiguration, "", CMsg(message));
    EndSession();
}

void CSOAPEngine::PollFailed(const std::string& error)
{
    LOG4CXX_ERROR(Logger(), "the poll of the spool database failed: " << error);
    FatalDatabaseError(10108);
}

void CSOAPEngine::ReconnectDatabase(std::stop_token stop)
{
    ZV_SOAP_ENTRY("ReconnectDatabase");
    {
        std::lock_guard lock(databaseMutex_);
        databaseOpen_ = false;
        database_.close();
    }
    bool opened = false;
    for (int attempt = 0; attempt < kReconnectAttempts && !stop.stop_requested(); ++attempt) {
        if (OpenDatabase()) {
            opened = true;
            break;
        }
        GetCore()->GetClock().WaitFor(std::chrono::seconds(1), stop);
    }
    if (!opened) {
        if (!stop.stop_requested()) {
            FatalDatabaseError(10320);
        }
        return;
    }
    {
        std::lock_guard lock(workerMutex_);
        if (stopping_ || stop.stop_requested()) {
            return;
        }
        // This thread belongs to the worker being replaced: it is kept
        // until the controlling thread joins it.
        replaced_.push_back(std::move(worker_));
        worker_ = std::make_unique<CSOAPEngineWorker>(this, settings_.get());
    }
    if (GetStatus() == kEnginePaused) {
        // The new worker waits, paused, for the Resume that runs it.
        return;
    }
    if (StartWorker() != 1) {
        FatalDatabaseError(10323);
    }
}

void CSOAPEngine::FinishTask(int taskId, int status)
{
    if (!journal_.Outcome(taskId, status)) {
        Raise(kSeverityFatal, kModuleApplication, "", CMsg(10323));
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

void CSOAPEngine::RetryPendingUpdates()
{
    for (const auto& entry : journal_.Entries()) {
        if (entry.status != 0) {
            FinishTask(static_cast<int>(entry.task), entry.status);
        }
    }
}

void CSOAPEngine::SettleJournal()
{
    ZV_SOAP_ENTRY("SettleJournal");
    for (const auto& entry : journal_.Entries()) {
        const int taskId = static_cast<int>(entry.task);
        int status = entry.status;
        if (status == 0) {
            const std::string now = SpoolJournal::Digest(entry.path);
            if (entry.result && !now.empty() && now == *entry.result) {
                status = kTaskSigned;
            } else if (!entry.claimed) {
                // Killed before the claim: the task waits, or another
                // station has it.
                journal_.Done(taskId);
                continue;
            } else if (entry.before && now == *entry.before) {
                // Killed before the result took the file's place. Only this
                // station claimed the task: it waits again and is signed
                // at the next poll.
                std::error_code ignored;
                const std::string temporary = entry.path + ".processing";
                if (std::filesystem::is_regular_file(std::filesystem::symlink_status(temporary, ignored))) {
                    std::filesystem::remove(temporary, ignored);
                }
                if (Execute("UPDATE tasks SET statusid = ? WHERE id = ? AND statusid = ?",
                            {std::int64_t{kTaskWaiting}, std::int64_t{taskId}, std::int64_t{kTaskBusy}})
                        .ok) {
                    journal_.Done(taskId);
                }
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

std::optional<SOAPTask> CSOAPEngine::AcceptRow(const std::vector<std::optional<std::string>>& row)
{
    if (row.size() < 5) {
        return std::nullopt;
    }
    const auto id = ParseId(row[0]);
    if (!id) {
        const std::string key = row[0].value_or("NULL") + "\n" + row[1].value_or("");
        if (reportedRows_.insert(key).second) {
            Raise(kSeverityError, kModuleApplication, CleanText(row[1]), CMsg(10108));
        }
        return std::nullopt;
    }
    if (journal_.Find(*id)) {
        return std::nullopt;
    }
    SOAPTask task;
    task.id = *id;
    task.localFile = row[1].value_or("");
    task.fileName = row[2].value_or("");
    task.reason = CleanText(row[3]);
    task.location = CleanText(row[4]);
    return task;
}

std::string CSOAPEngine::ConfineDocument(const std::vector<std::string>& roots, const std::string& spoolDir,
                                         const std::string& localFile)
{
    if (spoolDir.empty() || localFile.empty()) {
        return {};
    }
    // Joined as text: an absolute local name stays below the spool folder
    // instead of replacing it.
    const std::string candidate = spoolDir + "/" + localFile;
    for (const auto& root : roots) {
        if (!zv::platform::isWithinFolder(root, spoolDir)) {
            continue;
        }
        zv::platform::ConfinedFile inRoot;
        zv::platform::ConfinedFile inSpool;
        if (zv::platform::openConfinedFile(root, candidate, inRoot) &&
            zv::platform::openConfinedFile(spoolDir, candidate, inSpool) && inRoot.real == inSpool.real) {
            return inRoot.real.string();
        }
    }
    return {};
}

void CSOAPEngine::SignDocument(const SOAPTask& task)
{
    ZV_SOAP_ENTRY("SignDocument");
    SignResultDescriptor result;
    if (GetStatus() != kEngineRunning) {
        return;
    }
    const std::string shownName = CleanText(task.localFile);
    const std::string real = ConfineDocument(spoolRoots_, spoolDir_, task.localFile);
    if (real.empty()) {
        if (Claim(task.id)) {
            Raise(kSeveritySuccess, kModuleSignature, CleanText(task.fileName), MsgText(10244, {shownName, task.id}));
            Raise(kSeverityError, kModuleSignature, shownName, CMsg(10165));
            FinishTask(task.id, kTaskFailed);
        }
        return;
    }
    // Recorded before the claim and the claim recorded after it: a kill in
    // between leaves an entry that tells whether the task is this
    // station's, so that it is neither stuck at 4 nor taken from another.
    if (!journal_.Begin(task.id, real, SpoolJournal::Digest(real))) {
        Raise(kSeverityFatal, kModuleApplication, real, CMsg(10323));
        EndSession();
        return;
    }
    if (!Claim(task.id)) {
        // Another station took it, or it is no longer waiting.
        journal_.Done(task.id);
        return;
    }
    if (!journal_.Claimed(task.id)) {
        Raise(kSeverityFatal, kModuleApplication, real, CMsg(10323));
        if (SetTaskStatus(task.id, kTaskWaiting)) {
            journal_.Done(task.id);
        }
        EndSession();
        return;
    }
    Raise(kSeveritySuccess, kModuleSignature, CleanText(task.fileName), MsgText(10244, {shownName, task.id}));

    CTaskDescriptor descriptor;
    TaskDocumentDescriptor* document = descriptor.GetDocument();
    document->setSourcedir("");
    document->setDestdir("");
    document->setBackupdir("");
    document->setErrordir("");
    descriptor.SetDocument(real);
    descriptor.SetReason(task.reason);
    descriptor.SetLocation(task.location);

    taskInHand_ = task.id;
    const int signedResult = SignTask(&descriptor, &result);
    taskInHand_ = 0;
    if (result.GetStatus() == kResultRefused) {
        // Not attempted (the session ended or its limit was reached): the
        // task waits for a later session.
        if (SetTaskStatus(task.id, kTaskWaiting)) {
            journal_.Done(task.id);
        }
        return;
    }
    FinishTask(task.id, signedResult == 1 ? kTaskSigned : kTaskFailed);
}

bool CSOAPEngine::OnResultReady(const std::string& temporary, const std::string&)
{
    if (taskInHand_ == 0) {
        return true;
    }
    return journal_.Result(taskInHand_, SpoolJournal::Digest(temporary));
}
