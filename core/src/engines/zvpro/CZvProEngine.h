#pragma once
// Operation mode 4: the instance as one node of a server-edition site. The
// engine checks its site and node in the spool database, reads the queue
// list, reports its own status in the node's row and runs one worker that
// polls the tasks of this node and hands each to the engine, which signs
// the spool file in place and writes the task's status back.
//
// Safety. The database names the files: a task is signed only when its
// file really lies below one of the installation's spool roots (no link
// out), and only once: a journal per instance records each task before it
// is signed and its outcome before the status is written, so that neither
// a failed status update nor a killed process signs it again.
//
// Threads. The controlling thread initialises, starts, pauses, resumes and
// stops; the worker's thread signs and writes task statuses. The engine's
// connection serves both, one statement at a time under its lock, never
// held while an event is raised.

#include "zorvalis/engines/CBaseEngine.h"

#include "engines/spool/SpoolJournal.h"
#include "engines/zvpro/CQueueMapEntry.h"

#include <zvplatform/odbc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CZvProEngineWorker;

// The node settings as Initialize found them: the engine never reads a
// configuration that the core may replace while it runs. The password is
// wiped with the copy.
struct ZvProNodeSettings {
    ZvProNodeSettings() = default;
    ZvProNodeSettings(const ZvProNodeSettings&) = delete;
    ZvProNodeSettings& operator=(const ZvProNodeSettings&) = delete;
    ~ZvProNodeSettings();

    std::string dsn;
    std::string user;
    std::string password;
    int siteId = -1;
    int nodeId = -1;
};

class CZvProEngine final : public CBaseEngine {
public:
    CZvProEngine();
    // Releases the worker (its thread ended), then writes engine status 1
    // when the connection is open.
    ~CZvProEngine() override;

    // 1 initialised (also when site or node is missing: the start then
    // fails with 6), 2 not: no spool root, the journal or a connection
    // could not be opened.
    int Initialize(ZorvalisCore* core) override;
    using CBaseEngine::Sign;
    // Remote single files are not served: status 22, 6.
    int Sign(const std::string& file, SignResultDescriptor* result) override;
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override;
    int Start() override;
    int Pause() override;
    int Resume() override;
    // Stops the worker and waits for its thread, except on that thread.
    int Stop() override;
    std::string GetName() override;
    bool IsRemoteSigningSupported() override { return false; }

    // 1 the worker runs; 6 there is none or it is not initialised (the sign
    // session opened by the base start is closed again).
    int StartWorker();
    // Signs one task on the worker's thread.
    void SignDocument(const std::string& path, int taskId, int queueId);
    // False when the statement failed.
    bool SetTaskStatus(int taskId, int status);
    void SetEngineStatus(int status);
    std::string GetQueueName(int queueId) const;

    bool OpenDatabase();
    bool RetrieveSiteId();
    bool RetrieveNodeId();
    bool InitQueueList();

    // The worker's hooks, on its thread.
    // Writes the statuses the journal still holds; 10108 once per task
    // whose update fails.
    void RetryPendingUpdates();
    // One row of a poll (id, queueid, filename): false, and the row is
    // skipped, when its id is no positive 32-bit number (one event per
    // row) or the journal holds the task.
    bool AcceptRow(const std::vector<std::optional<std::string>>& row, std::string& path, int& taskId,
                   int& queueId);
    // A poll failed: 10108, and the session ends.
    void PollFailed(const std::string& error);

    // A positive 32-bit decimal number, or none.
    static std::optional<int> ParseId(const std::optional<std::string>& text);

protected:
    bool OnResultReady(const std::string& temporary, const std::string& finalFile) override;

private:
    zv::platform::odbc::Result Execute(const std::string& sql, const std::vector<zv::platform::odbc::Value>& values);
    void Raise(int severity, int module, const std::string& file, const std::string& message);
    // Settles what an earlier run left in the journal.
    void SettleJournal();
    // Records the outcome, writes it and closes the journal entry.
    void FinishTask(int taskId, int status);
    void ReleaseWorker();

    std::unique_ptr<ZvProNodeSettings> settings_;
    std::vector<std::string> spoolRoots_;
    mutable std::mutex databaseMutex_;
    zv::platform::odbc::Connection database_;
    std::atomic<bool> databaseOpen_{false};
    std::vector<std::unique_ptr<CQueueMapEntry>> queues_;
    Zorvalis::Engines::SpoolJournal journal_;
    // Tasks whose failed update was reported, and rows reported as bad:
    // each once. Worker's thread only.
    std::set<long long> reportedUpdates_;
    std::set<std::string> reportedRows_;
    // The task being signed (worker's thread), for OnResultReady.
    long long taskInHand_ = 0;
    std::unique_ptr<CZvProEngineWorker> worker_;
};
