#include "engines/soap/CSOAPEngine.h"

#include "core/MessageText.h"
#include "engines/soap/CSOAPEngineWorker.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/OpenedDocument.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"

#include <zvplatform/handoff.h>

#include <algorithm>
#include <chrono>

using Zorvalis::MsgText;
using Zorvalis::Engines::SpoolJournal;

namespace {

// Task statuses.
constexpr int kTaskWaiting = 2;
constexpr int kTaskBusy = 4;
constexpr int kTaskSigned = 6;
constexpr int kTaskFailed = 7;
// Engine statuses.
constexpr int kEngineRowRunning = 2;
constexpr int kEngineRowStopped = 3;

constexpr int kReconnectAttempts = 5;

constexpr SpoolEngineTraits kTraits{"Zorvalis.SOAPEngine", "CSOAPEngine", kTaskSigned, kTaskFailed, kTaskBusy,
                                    kTaskWaiting, 10323, 10320, 10319, false};

} // namespace

CSOAPEngine::CSOAPEngine() : CSpoolEngine(kTraits) { Trace("CSOAPEngine"); }

CSOAPEngine::~CSOAPEngine()
{
    Trace("~CSOAPEngine");
    ReleaseWorkers();
    CloseDatabase();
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
    Trace("Initialize");
    const int base = CBaseEngine::Initialize(core);
    if (core == nullptr) {
        return 2;
    }
    auto settings = std::make_unique<SpoolDatabaseSettings>();
    if (const auto* configuration = core->GetConfig(); configuration != nullptr) {
        if (const auto* soap = configuration->GetSOAPDescriptor(); soap != nullptr) {
            settings->dsn = soap->GetDSN();
            settings->user = soap->GetUser();
            settings->password = soap->GetPassword();
            settings->engineId = soap->GetEngineId();
        }
    }
    if (!OpenSpool(core, std::move(settings))) {
        return 2;
    }

    if (!RetrieveEngine()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10321));
        return base;
    }
    // Shared by every station that serves the row: the settlement tells by
    // it whether one serves the row beside this one.
    std::string error;
    if (TakeGuard("engine-" + std::to_string(Settings()->engineId), true, &error) == GuardOutcome::Failed) {
        ZV_TRACE_WARN(Logger(), "the engine row's shared guard could not be taken: " << error);
    }
    SettleJournal();

    std::lock_guard lock(workerMutex_);
    stopping_ = false;
    worker_ = std::make_unique<CSOAPEngineWorker>(this, Settings());
    const bool initialised = worker_->IsInitialized();
    if (initialised) {
        Raise(kSeveritySuccess, kModuleConfiguration, "", CMsg(10324));
    } else {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10323));
    }
    SetEngineStatus(kEngineRowStopped);
    return initialised ? base : 2;
}

bool CSOAPEngine::RetrieveEngine()
{
    Trace("RetrieveEngine");
    if (!DatabaseOpen()) {
        return false;
    }
    const auto result = Execute("SELECT name, spooldir FROM engines WHERE id = ?", {std::int64_t{Settings()->engineId}});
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

int CSOAPEngine::Start(bool pinGiven, const std::string& pin)
{
    Trace("Start");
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

int CSOAPEngine::StartWorker()
{
    Trace("StartWorker");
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
    Trace("Pause");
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
    Trace("Resume");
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
    Trace("Stop");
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

CSpoolEngine::ClaimOutcome CSOAPEngine::Claim(int taskId)
{
    if (!Settings() || !DatabaseOpen()) {
        return ClaimOutcome::NotClaimed;
    }
    return ClaimInTransaction(
        "UPDATE tasks SET statusid = ? WHERE id = ? AND statusid = ?",
        {std::int64_t{kTaskBusy}, std::int64_t{taskId}, std::int64_t{kTaskWaiting}},
        [&](std::optional<long long> transaction) { return Journal().Claimed(taskId, transaction); });
}

void CSOAPEngine::FatalDatabaseError(unsigned int message)
{
    Raise(kSeverityError, kModuleConfiguration, "", CMsg(message));
    EndSession();
}

void CSOAPEngine::PollFailed(const std::string& error)
{
    ZV_TRACE_ERROR(Logger(), "the poll of the spool database failed: " << error);
    FatalDatabaseError(10108);
}

void CSOAPEngine::PollStatementFailed(CSpoolEngineWorker& worker, const std::string&, std::stop_token stop)
{
    if (worker.IsConnectionAlive()) {
        FatalDatabaseError(10108);
    } else {
        ReconnectDatabase(stop);
    }
}

void CSOAPEngine::ReconnectDatabase(std::stop_token stop)
{
    Trace("ReconnectDatabase");
    CloseConnection();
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
        worker_ = std::make_unique<CSOAPEngineWorker>(this, Settings());
    }
    if (GetStatus() == kEnginePaused) {
        // The new worker waits, paused, for the Resume that runs it.
        return;
    }
    if (StartWorker() != 1) {
        FatalDatabaseError(10323);
    }
}

bool CSOAPEngine::ReleaseUnsignedTask(const SpoolJournal::Entry& entry)
{
    return WriteClaimedStatus(entry, kTaskWaiting);
}

std::optional<SOAPTask> CSOAPEngine::AcceptRow(const Row& row)
{
    if (row.size() < 5) {
        return std::nullopt;
    }
    const auto id = AcceptTaskId(row[0], CleanText(row[1]));
    if (!id) {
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

void CSOAPEngine::HandleRow(const Row& row)
{
    if (const auto task = AcceptRow(row)) {
        SignDocument(*task);
    }
}

std::string CSOAPEngine::ConfineDocument(const std::vector<std::string>& roots, const std::string& spoolDir,
                                         const std::string& localFile, std::shared_ptr<const OpenedDocument>* opened)
{
    if (spoolDir.empty() || localFile.empty()) {
        return {};
    }
    // Joined as text: an absolute local name stays below the spool folder
    // instead of replacing it.
    const std::string candidate = spoolDir + "/" + localFile;
    std::error_code error;
    const std::filesystem::path realSpool = std::filesystem::canonical(spoolDir, error);
    if (error) {
        return {};
    }
    const bool rooted = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        std::error_code rootError;
        const std::filesystem::path realRoot = std::filesystem::canonical(root, rootError);
        return !rootError && zv::platform::isWithinFolder(root, spoolDir) &&
               zv::platform::isWithinFolder(realRoot, realSpool);
    });
    if (!rooted) {
        return {};
    }
    // One open below the spool folder through no link: what lies below it
    // lies below the root too.
    zv::platform::ConfinedFile inSpool;
    if (!zv::platform::openConfinedFile(spoolDir, candidate, inSpool)) {
        return {};
    }
    if (opened != nullptr) {
        const struct stat status = inSpool.status;
        *opened = std::make_shared<const OpenedDocument>(std::move(inSpool.fd), status);
    }
    return inSpool.real.string();
}

void CSOAPEngine::SignDocument(const SOAPTask& task)
{
    Trace("SignDocument");
    SignResultDescriptor result;
    if (GetStatus() != kEngineRunning) {
        return;
    }
    const std::string shownName = CleanText(task.localFile);
    std::shared_ptr<const OpenedDocument> opened;
    const std::string real = ConfineDocument(SpoolRoots(), spoolDir_, task.localFile, &opened);
    // Recorded before the claim, the claim recorded inside its transaction
    // and its commit after it: a kill anywhere leaves an entry that tells
    // whether the task is this station's, so that it is neither stuck at 4
    // nor taken from another station. A document that cannot be reached is
    // recorded under the name the task gives, without a digest.
    const std::string recorded = real.empty() ? spoolDir_ + "/" + task.localFile : real;
    const std::string shownFile = real.empty() ? shownName : real;
    if (!Journal().Begin(task.id, recorded, opened ? DigestOf(*opened) : std::string())) {
        Raise(kSeverityFatal, kModuleApplication, shownFile, CMsg(10323));
        EndSession();
        return;
    }
    switch (Claim(task.id)) {
    case ClaimOutcome::Claimed:
        break;
    case ClaimOutcome::NotClaimed:
        // Another station took it, or it is no longer waiting.
        Journal().Done(task.id);
        return;
    case ClaimOutcome::Unknown:
        // Whether the commit reached the database is told at the next
        // start; until then the journal keeps the task from this station.
        return;
    case ClaimOutcome::RecordFailed:
        Raise(kSeverityFatal, kModuleApplication, shownFile, CMsg(10323));
        Journal().Done(task.id);
        EndSession();
        return;
    }
    if (!Journal().Committed(task.id)) {
        // The claim stands; the entry without its commit is settled at the
        // next start.
        Raise(kSeverityFatal, kModuleApplication, shownFile, CMsg(10323));
        EndSession();
        return;
    }
    if (real.empty()) {
        Raise(kSeveritySuccess, kModuleSignature, CleanText(task.fileName), MsgText(10244, {shownName, task.id}));
        Raise(kSeverityError, kModuleSignature, shownName, CMsg(10165));
        FinishTask(task.id, kTaskFailed);
        return;
    }
    Raise(kSeveritySuccess, kModuleSignature, CleanText(task.fileName), MsgText(10244, {shownName, task.id}));

    CTaskDescriptor descriptor;
    descriptor.SetReason(task.reason);
    descriptor.SetLocation(task.location);
    const int signedResult = SignInPlace(task.id, real, opened, descriptor, &result);
    if (result.GetStatus() == kResultRefused) {
        // Not attempted (the session ended or its limit was reached): the
        // task waits for a later session.
        if (SetTaskStatus(task.id, kTaskWaiting)) {
            Journal().Done(task.id);
        }
        return;
    }
    FinishTask(task.id, signedResult == 1 ? kTaskSigned : kTaskFailed);
}
