/*
 * Runs the station as one node of a site whose tasks lie in a spool database. Initialize opens the
 * spool, takes the node's guard, checks site and node, settles the journal, reads the queues and
 * creates the worker, and each step relies on those before it. Once started, the worker passes
 * each polled row to HandleRow; AcceptRow reads it and SignDocument opens the file, notes it in
 * the journal, signs it and writes the outcome. A lost guard or a failed poll ends the session
 * from within that path.
 */
#include "engines/zvpro/CZvProEngine.h"

#include "core/MessageText.h"
#include "engines/zvpro/CZvProEngineWorker.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/OpenedDocument.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"

#include <zvplatform/handoff.h>

#include <chrono>
#include <stop_token>

using Zorvalis::MsgText;
using Zorvalis::Engines::SpoolJournal;

namespace {

// Task statuses.
constexpr int kTaskSigned = 3;
constexpr int kTaskFailed = 4;
// Engine statuses.
constexpr int kNodeRunning = 2;
constexpr int kNodeStopped = 3;
constexpr int kNodePaused = 4;

// The worker's kPoll selects tasks by this same number, so the two have to change together.
constexpr int kTaskWaiting = 1;
// Further tries of a node's guard that another station holds, half a
// second apart.
constexpr int kGuardAttempts = 10;

// Tasks are not claimed: a task stays waiting until its outcome is written.
constexpr SpoolEngineTraits kTraits{"Zorvalis.ZvProEngine", "CZvProEngine", kTaskSigned, kTaskFailed, 0, kTaskWaiting,
                                    10080, 10111, 10110, true};

} // namespace

CZvProEngine::CZvProEngine() : CSpoolEngine(kTraits) { Trace("CZvProEngine"); }

// The worker goes before the database is closed, since the rows it hands over are worked on
// through this engine's connection.
CZvProEngine::~CZvProEngine()
{
    Trace("~CZvProEngine");
    ReleaseWorker();
    CloseDatabase();
}

// Resetting the pointer matters as well as the stop: the other methods take a null worker_ to mean
// that there is nothing to start, pause or join.
void CZvProEngine::ReleaseWorker()
{
    if (worker_) {
        worker_->Stop();
        worker_.reset();
    }
}

std::string CZvProEngine::GetName() { return CMsg(10082); }

int CZvProEngine::Initialize(ZorvalisCore* core)
{
    Trace("Initialize");
    const int base = CBaseEngine::Initialize(core);
    if (core == nullptr) {
        return 2;
    }
    auto settings = std::make_unique<SpoolDatabaseSettings>();
    // Without a configuration or a node descriptor the settings keep their defaults and siteId_
    // stays -1.
    if (const auto* configuration = core->GetConfig(); configuration != nullptr) {
        if (const auto* node = configuration->GetZVProDescriptor(); node != nullptr) {
            settings->dsn = node->GetDSN();
            settings->user = node->GetUser();
            settings->password = node->GetPassword();
            settings->engineId = node->GetNodeId();
            siteId_ = node->GetSiteId();
        }
    }
    if (!OpenSpool(core, std::move(settings))) {
        return 2;
    }
    // The guard is taken before the journal is settled and the worker is made, so a station that
    // does not own the node gets no further than this.
    if (!GuardNode()) {
        return 2;
    }

    // A missing site or node still returns the base result, but worker_ stays null, which is what
    // makes StartWorker answer 6 later. The node is not looked up when the site is missing.
    if (!RetrieveSiteId() || !RetrieveNodeId()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10312));
        return base;
    }
    // Both steps come before the worker exists: SignDocument reads queues_ on the worker's thread
    // without a lock, so the list must be complete by then. A failed queue list does not stop the
    // start; tasks are then announced with the queue "<unknown>".
    SettleJournal();
    InitQueueList();

    worker_ = std::make_unique<CZvProEngineWorker>(this, Settings());
    if (worker_->IsInitialized()) {
        Raise(kSeveritySuccess, kModuleConfiguration, "", CMsg(10081));
        SetEngineStatus(kNodeStopped);
        return base;
    }
    // The worker that failed to initialise stays in worker_, which is why StartWorker asks
    // IsInitialized as well as testing the pointer.
    Raise(kSeverityError, kModuleConfiguration, "", CMsg(10080));
    SetEngineStatus(kNodeStopped);
    return 2;
}

// The guard's name joins both ids, so site 3 and node 7 give "node-3-7", and nodes with the same
// number on different sites do not collide. Only HeldElsewhere is tried again: one first try and
// up to ten more, half a second apart, about five seconds in all. Another failure ends the loop at
// once and is raised as 11051 instead of 11050.
bool CZvProEngine::GuardNode()
{
    Trace("GuardNode");
    const int nodeId = Settings()->engineId;
    const std::string name = "node-" + std::to_string(siteId_) + "-" + std::to_string(nodeId);
    std::string error;
    auto outcome = TakeGuard(name, false, &error);
    // A station restarted after a crash may find its own guard still held
    // for a moment: the server ends the dead station's connection only once
    // it notices it gone.
    for (int attempt = 0; outcome == GuardOutcome::HeldElsewhere && attempt < kGuardAttempts; ++attempt) {
        // A default stop_token can never ask for a stop, so nothing cuts this wait short through
        // it.
        GetCore()->GetClock().WaitFor(std::chrono::milliseconds(500), std::stop_token());
        outcome = TakeGuard(name, false, &error);
    }
    if (outcome == GuardOutcome::Taken) {
        return true;
    }
    if (outcome == GuardOutcome::HeldElsewhere) {
        Raise(kSeverityError, kModuleConfiguration, "", MsgText(11050, {nodeId, siteId_}));
    } else {
        ZV_TRACE_ERROR(Logger(), "the guard of the node could not be taken: " << error);
        Raise(kSeverityError, kModuleConfiguration, "", MsgText(11051, {nodeId, siteId_}));
    }
    // The node's row belongs to the station that holds it: this engine
    // writes nothing there, not even when it ends.
    CloseConnection();
    return false;
}

// A failed query raises 10108 here, while a missing row returns false without an event; Initialize
// raises 10312 in both cases. A row whose name is NULL still counts as found and is announced with
// an empty name.
bool CZvProEngine::RetrieveSiteId()
{
    Trace("RetrieveSiteId");
    if (!DatabaseOpen()) {
        return false;
    }
    const auto result = Execute("SELECT name FROM sites WHERE id = ?", {std::int64_t{siteId_}});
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
    Trace("RetrieveNodeId");
    if (!DatabaseOpen()) {
        return false;
    }
    const auto result = Execute("SELECT name, comment FROM engines WHERE id = ?", {std::int64_t{Settings()->engineId}});
    if (!result.ok) {
        Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
        return false;
    }
    // Both columns are read below, so a shorter row counts as no node. NULL in either column only
    // leaves that part of the message empty.
    if (result.rows.empty() || result.rows.front().size() < 2) {
        return false;
    }
    const auto& row = result.rows.front();
    Raise(kSeveritySuccess, kModuleApplication, "", MsgText(10245, {row[0].value_or(""), row[1].value_or("")}));
    return true;
}

// Turns each queue into the text shown when one of its tasks is announced: name "Invoices" with
// comment "daily" becomes "Invoices(daily)", and a NULL comment gives "Invoices()". Rows with
// fewer than three columns are left out without failing the list.
bool CZvProEngine::InitQueueList()
{
    Trace("InitQueueList");
    if (!DatabaseOpen()) {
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

// The first entry with the id wins if the list holds it twice.
std::string CZvProEngine::GetQueueName(int queueId) const
{
    for (const auto& queue : queues_) {
        if (queue->GetId() == queueId) {
            return queue->GetName();
        }
    }
    return "<unknown>";
}

int CZvProEngine::Start(bool pinGiven, const std::string& pin)
{
    Trace("Start");
    // Any result other than 1 goes back unchanged, and the worker is not started.
    const int started = CBaseEngine::Start(pinGiven, pin);
    if (started != 1) {
        return started;
    }
    return StartWorker();
}

int CZvProEngine::StartWorker()
{
    Trace("StartWorker");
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

// The worker is paused before the base engine, and Resume goes the other way round. SignDocument
// drops rows while the engine is not running, so the worker should not pick up rows before the
// base has resumed.
int CZvProEngine::Pause()
{
    Trace("Pause");
    if (worker_) {
        worker_->Pause();
    }
    SetEngineStatus(kNodePaused);
    return CBaseEngine::Pause();
}

int CZvProEngine::Resume()
{
    Trace("Resume");
    const int resumed = CBaseEngine::Resume();
    if (worker_) {
        worker_->Resume();
    }
    SetEngineStatus(kNodeRunning);
    return resumed;
}

// The order counts: the worker is first told to stop, then pending waits are broken off, so that a
// thread coming out of a wait finds the stop already requested. Joining earlier could last as long
// as the wait. The base engine stops after the join, when the worker no longer signs in its
// session.
int CZvProEngine::Stop()
{
    Trace("Stop");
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

// Expects the columns in the order of the worker's query: id, queueid, filename. The output
// parameters are set only when the row is accepted.
bool CZvProEngine::AcceptRow(const Row& row, std::string& path, int& taskId, int& queueId)
{
    if (row.size() < 3) {
        return false;
    }
    const auto id = AcceptTaskId(row[0], row[2].value_or(""));
    if (!id) {
        return false;
    }
    taskId = *id;
    // An unreadable queue id does not refuse the task, since only the announced queue name depends
    // on it; 0 is used instead.
    queueId = ParseId(row[1]).value_or(0);
    path = row[2].value_or("");
    return true;
}

void CZvProEngine::HandleRow(const Row& row)
{
    std::string path;
    int taskId = 0;
    int queueId = 0;
    if (AcceptRow(row, path, taskId, queueId)) {
        SignDocument(path, taskId, queueId);
    }
}

// The database's own error text goes to the trace only; the event carries just the fixed message.
void CZvProEngine::PollFailed(const std::string& error)
{
    ZV_TRACE_ERROR(Logger(), "the poll of the spool database failed: " << error);
    Raise(kSeverityError, kModuleApplication, "", CMsg(10108));
    EndSession();
}

void CZvProEngine::SignDocument(const std::string& path, int taskId, int queueId)
{
    Trace("SignDocument");
    SignResultDescriptor result;
    // Rows of a poll already read may still arrive after a stop or pause. They are left alone here
    // and keep their waiting status, so a later poll finds them again.
    if (GetStatus() != kEngineRunning) {
        return;
    }
    // The node is still this station's: a new connection of the engine
    // took its guard again, or found another station holding it.
    switch (CheckGuard()) {
    case GuardState::Held:
        break;
    case GuardState::Lost:
        // The node's row is the other station's now: nothing more is
        // written there, not even this session's end.
        CloseConnection();
        Raise(kSeverityError, kModuleConfiguration, "", MsgText(11050, {Settings()->engineId, siteId_}));
        EndSession();
        return;
    // Not knowing is treated like a failed poll: the session ends before the task is touched.
    // Unlike in the Lost case, the connection is not closed here, because the node may still be
    // this station's.
    case GuardState::Unknown:
        PollFailed("the guard of the node cannot be checked");
        return;
    }
    Raise(kSeveritySuccess, kModuleSignature, path, MsgText(10243, {GetQueueName(queueId), taskId}));

    // The one open of the document: below a spool root through no link.
    std::string real;
    std::shared_ptr<const OpenedDocument> opened;
    // The first root under which the path opens is used. A refusal by one root is normal when
    // there are several, so its error text is not kept.
    for (const auto& root : SpoolRoots()) {
        zv::platform::ConfinedFile file;
        std::string error;
        if (zv::platform::openConfinedFile(root, path, file, &error)) {
            real = file.real.string();
            const struct stat status = file.status;
            opened = std::make_shared<const OpenedDocument>(std::move(file.fd), status);
            break;
        }
    }
    // Writing the failed status takes the task out of the waiting ones; otherwise each poll would
    // bring it back.
    if (real.empty()) {
        Raise(kSeverityError, kModuleSignature, path, CMsg(10165));
        FinishTask(taskId, kTaskFailed);
        return;
    }

    // The journal entry is made before the file is changed, because the task stays waiting in the
    // database until its outcome is written. If the station ends in between, the entry is what
    // keeps AcceptRow from taking the task a second time. When the entry cannot be made, nothing
    // is signed.
    if (!Journal().Begin(taskId, real, DigestOf(*opened))) {
        Raise(kSeverityFatal, kModuleApplication, real, CMsg(10080));
        EndSession();
        return;
    }
    CTaskDescriptor task;
    const int signedResult = SignInPlace(taskId, real, opened, task, &result);
    if (result.GetStatus() == kResultRefused) {
        // Not attempted (the session ended or its limit was reached): the
        // task waits for a later session.
        Journal().Done(taskId);
        return;
    }
    // Refused results have returned above, so here 1 becomes status 3 and every other result
    // status 4.
    FinishTask(taskId, signedResult == 1 ? kTaskSigned : kTaskFailed);
}
