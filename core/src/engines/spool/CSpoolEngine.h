#pragma once
// What the engines over a spool database share: the outside service keeps
// each document in a spool folder and records a task for it in the table
// "tasks"; the engine reports its own status in its row of "engines", polls
// its waiting tasks with one worker, signs each file in place and writes the
// task's outcome back.
//
// Safety. A journal per instance records each task before it is signed and
// its outcome before the status is written, so that neither a failed
// status update nor a killed process signs a task twice; Initialize settles
// what an earlier run left in it.
//
// Guards. What two stations must not do at once on one spool database is
// guarded there without a table of the database's own: on PostgreSQL by an
// advisory lock of the engine's connection, on SQLite by an flock on a file
// beside the database file (SpoolLockFile).
//
// Threads. The controlling thread initialises, starts, pauses, resumes and
// stops; the worker's thread signs and writes task statuses. The engine's
// connection serves both, one statement (or one claim's transaction) at a
// time under its lock, never held while an event is raised.

#include "zorvalis/engines/CBaseEngine.h"

#include "engines/spool/SpoolJournal.h"
#include "engines/spool/SpoolLockFile.h"

#include <zvplatform/odbc.h>

#include <zvtrace/trace.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class CSpoolEngineWorker;

// The connection settings as Initialize found them: the engine never reads
// a configuration that the core may replace while it runs. The password is
// wiped with the copy.
struct SpoolDatabaseSettings {
    SpoolDatabaseSettings() = default;
    SpoolDatabaseSettings(const SpoolDatabaseSettings&) = delete;
    SpoolDatabaseSettings& operator=(const SpoolDatabaseSettings&) = delete;
    ~SpoolDatabaseSettings();

    std::string dsn;
    std::string user;
    std::string password;
    // The row of "engines" this instance reports in and polls tasks of.
    int engineId = -1;
};

// What tells the spool engines apart in the shared steps.
struct SpoolEngineTraits {
    // The trace logger and the class named in entry traces.
    const char* loggerName;
    const char* className;
    // Task statuses of the outcomes.
    int taskSigned;
    int taskFailed;
    // The status of a claimed task (0: tasks are not claimed) and the
    // waiting one a claim is given back to.
    int taskBusy;
    int taskWaiting;
    // Events: the journal failed, the connection did not open, it opened.
    unsigned int journalFailure;
    unsigned int connectFailure;
    unsigned int connected;
    // A statement that lost its connection is tried once more on a new one
    // (an engine without it rebuilds the connection through its worker).
    bool reopenLostConnection;
};

class CSpoolEngine : public CBaseEngine {
public:
    using Row = std::vector<std::optional<std::string>>;

    using CBaseEngine::Sign;
    using CBaseEngine::Start;
    // Remote single files are not served: status 22, 6.
    int Sign(const std::string& file, SignResultDescriptor* result) override;
    int Start(bool pinGiven) override;
    int Start() override;
    bool IsRemoteSigningSupported() override { return false; }

    // False when the statement failed.
    bool SetTaskStatus(int taskId, int status);
    void SetEngineStatus(int status);
    bool OpenDatabase();

    // The worker's hooks, on its thread.
    // Writes the statuses the journal still holds; 10108 once per task
    // whose update fails.
    void RetryPendingUpdates();
    // One row of a poll, handed on for signing when the engine accepts it.
    virtual void HandleRow(const Row& row) = 0;
    // The poll, or the worker itself, failed: the session ends.
    virtual void PollFailed(const std::string& error) = 0;
    // The poll's statement failed on the worker's connection.
    virtual void PollStatementFailed(CSpoolEngineWorker& worker, const std::string& error, std::stop_token stop);

    // A positive 32-bit decimal number, or none.
    static std::optional<int> ParseId(const std::optional<std::string>& text);

protected:
    enum class GuardOutcome { Taken, HeldElsewhere, Failed };
    enum class GuardState { Held, Lost, Unknown };
    enum class ClaimOutcome {
        // Committed, after `record` made it durable.
        Claimed,
        // Not made (the task is no longer waiting, or a statement failed):
        // nothing of it reached the database.
        NotClaimed,
        // `record` failed: rolled back.
        RecordFailed,
        // The commit failed with the connection lost: it may have reached
        // the database or not.
        Unknown,
    };

    explicit CSpoolEngine(const SpoolEngineTraits& traits);

    // The shared part of Initialize, after the base's: the spool roots of
    // the installation, the settings, the journal and the connection. False
    // (and its event raised) when one is missing.
    bool OpenSpool(ZorvalisCore* core, std::unique_ptr<SpoolDatabaseSettings> settings);
    // For the destructor, after the workers ended: engine status 1 and the
    // connection closed.
    void CloseDatabase();

    zv::platform::odbc::Result Execute(const std::string& sql, const std::vector<zv::platform::odbc::Value>& values);
    void Raise(int severity, int module, const std::string& file, const std::string& message);
    void EndSession();
    // The id of a polled task that is new to this station, or none: an id
    // that is no number is reported once per row (under `shownFile`), a
    // task the journal holds is skipped.
    std::optional<int> AcceptTaskId(const std::optional<std::string>& id, const std::string& shownFile);
    // Records the outcome, writes it and closes the journal entry.
    void FinishTask(int taskId, int status);
    // Settles what an earlier run left in the journal.
    void SettleJournal();
    // A task recorded but not signed before the process ended: made ready
    // for a later poll; false leaves its journal entry open.
    virtual bool ReleaseUnsignedTask(const Zorvalis::Engines::SpoolJournal::Entry& entry) = 0;
    // A claim's status written back at the settlement. A claim whose commit
    // the journal does not hold is written only where it is still this
    // station's: on PostgreSQL the row as the claim's transaction left it;
    // the row is not touched otherwise. False when the statement failed.
    bool WriteClaimedStatus(const Zorvalis::Engines::SpoolJournal::Entry& entry, int status);

    // The guard `name` (letters, digits, "-") of this engine's spool
    // database for the engine's life, exclusive or `shared`: on PostgreSQL
    // an advisory lock of the engine's connection (exclusive only; a new
    // connection takes it again), on SQLite an flock on the lock file beside
    // the database file. Another database system has no guard (Taken, and
    // said in the trace). Failed with `error`.
    GuardOutcome TakeGuard(const std::string& name, bool shared, std::string* error);
    // The exclusive guard still held: Lost when a new connection found it
    // taken by another station, Unknown when the database cannot tell.
    GuardState CheckGuard();
    // A claim in one transaction: `sql` (changing the task's row from
    // waiting to busy) with autocommit off; when it changed one row,
    // `record` gets the transaction's id (PostgreSQL) and makes the claim
    // durable on this side, and only then the claim is committed. A kill
    // before the commit leaves nothing in the database.
    ClaimOutcome ClaimInTransaction(const std::string& sql, const std::vector<zv::platform::odbc::Value>& values,
                                    const std::function<bool(std::optional<long long>)>& record);
    bool OnSQLite() const { return system_ == DatabaseSystem::SQLite; }
    // Signs `file` in place with the settings of `task` (no source, output,
    // backup or error folder); the journal records the result before it
    // takes the file's place. `opened` is the file as the engine checked
    // it: it is what gets signed.
    int SignInPlace(long long taskId, const std::string& file, std::shared_ptr<const OpenedDocument> opened,
                    CTaskDescriptor& task, SignResultDescriptor* result);
    // The digest the journal records of the opened document.
    static std::string DigestOf(const OpenedDocument& opened);
    bool OnResultReady(const std::string& temporary, const std::string& finalFile) override;

    void Trace(const char* method) const;
    const zv::trace::LoggerPtr& Logger() const { return logger_; }
    const SpoolDatabaseSettings* Settings() const { return settings_.get(); }
    const std::vector<std::string>& SpoolRoots() const { return spoolRoots_; }
    bool DatabaseOpen() const { return databaseOpen_.load(); }
    void CloseConnection();
    Zorvalis::Engines::SpoolJournal& Journal() { return journal_; }

private:
    enum class DatabaseSystem { Other, PostgreSQL, SQLite };

    // A claim whose commit the journal does not hold, settled only where it
    // can be told to be this station's.
    bool SettlesUncommittedClaim(const Zorvalis::Engines::SpoolJournal::Entry& entry);
    // With the database's lock held: the advisory lock taken again on a new
    // connection.
    void RetakeAdvisoryLock();

    const SpoolEngineTraits traits_;
    const zv::trace::LoggerPtr logger_;
    std::unique_ptr<SpoolDatabaseSettings> settings_;
    std::vector<std::string> spoolRoots_;
    mutable std::mutex databaseMutex_;
    zv::platform::odbc::Connection database_;
    std::atomic<bool> databaseOpen_{false};
    Zorvalis::Engines::SpoolJournal journal_;
    // Tasks whose failed update was reported, and rows reported as bad:
    // each once. Worker's thread only.
    std::set<long long> reportedUpdates_;
    std::set<std::string> reportedRows_;
    // The task being signed (worker's thread), for OnResultReady.
    long long taskInHand_ = 0;
    // What the connection's database is, found each time it opens.
    DatabaseSystem system_ = DatabaseSystem::Other;
    // The guards: the advisory lock's key while the engine holds one (and
    // whether a new connection found it taken), the lock file on SQLite.
    std::optional<std::int64_t> advisoryKey_;
    std::atomic<bool> advisoryLost_{false};
    Zorvalis::Engines::SpoolLockFile lockFile_;
};
