#pragma once
// Operation modes 2 (web service connector) and 3 (e-mail proxy): the
// outside service keeps each document in the spool folder of an engine row
// and records a task for it. The engine reads its row (name, spool folder),
// reports its status there and runs one worker that polls the row's waiting
// tasks; each task is claimed (2 -> 4), signed in place with the task's
// reason and location, and its outcome written (6 signed, 7 failed).
//
// Safety. The database names the files: the spool folder must lie below one
// of the installation's spool roots and the document really below the spool
// folder (no "..", no link out). A task is claimed only when it is still
// waiting, so that two stations serving one row never both sign it, and a
// journal per instance records each task before it is signed and its
// outcome before the status is written, so that neither a failed update, a
// task set back to waiting by the service, nor a killed process signs it
// twice.
//
// Threads. The controlling thread initialises, starts, pauses, resumes and
// stops; the worker's thread signs, writes task statuses and rebuilds a
// lost connection, replacing itself by a new worker. The worker is swapped
// and read under workerMutex_; a replaced worker is joined by the
// controlling thread (Stop, destructor), never by its own. The engine's
// connection serves both threads, one statement at a time under its lock,
// never held while an event is raised.

#include "zorvalis/engines/CBaseEngine.h"

#include "engines/spool/SpoolJournal.h"

#include <zvplatform/odbc.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class CSOAPEngineWorker;

// The engine settings as Initialize found them: the engine never reads a
// configuration that the core may replace while it runs. The password is
// wiped with the copy.
struct SOAPEngineSettings {
    SOAPEngineSettings() = default;
    SOAPEngineSettings(const SOAPEngineSettings&) = delete;
    SOAPEngineSettings& operator=(const SOAPEngineSettings&) = delete;
    ~SOAPEngineSettings();

    std::string dsn;
    std::string user;
    std::string password;
    int engineId = -1;
};

// One waiting task as the poll read it.
struct SOAPTask {
    int id = 0;
    std::string localFile;
    std::string fileName;
    std::string reason;
    std::string location;
};

class CSOAPEngine final : public CBaseEngine {
public:
    CSOAPEngine();
    // Releases the workers (their threads ended), then writes engine
    // status 1 when the connection is open.
    ~CSOAPEngine() override;

    // 1 initialised (also when the engine row is missing: the start then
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
    // Stops every worker and waits for their threads, except the caller's.
    int Stop() override;
    std::string GetName() override;
    bool IsRemoteSigningSupported() override { return false; }

    // 1 the worker runs; 6 there is none or it is not initialised (the sign
    // session opened by the base start is closed again).
    int StartWorker();
    // Signs one task on the worker's thread.
    void SignDocument(const SOAPTask& task);
    // False when the statement failed.
    bool SetTaskStatus(int taskId, int status);
    void SetEngineStatus(int status);
    bool OpenDatabase();
    bool RetrieveEngine();
    std::string GetSpoolDir() const { return spoolDir_; }

    // The worker's hooks, on its thread.
    // Rebuilds the engine's connection (5 attempts, a second apart) and
    // runs a new worker; after 5 failures 10320 and the session ends. A
    // stopped engine gets no new worker.
    void ReconnectDatabase(std::stop_token stop);
    // Event (3, 4, message) and the session ends.
    void FatalDatabaseError(unsigned int message);
    // Any other failure of a poll: 10108, and the session ends.
    void PollFailed(const std::string& error);
    // Writes the statuses the journal still holds; 10108 once per task
    // whose update fails.
    void RetryPendingUpdates();
    // One row of a poll (id, localfilename, filename, reason, location):
    // none, and the row is skipped, when its id is no positive 32-bit
    // number (one event per row) or the journal holds the task.
    std::optional<SOAPTask> AcceptRow(const std::vector<std::optional<std::string>>& row);

    // A positive 32-bit decimal number, or none.
    static std::optional<int> ParseId(const std::optional<std::string>& text);
    // Control characters replaced by blanks, then trailing blanks removed.
    static std::string CleanText(const std::optional<std::string>& text);
    // The real path of `spoolDir` + "/" + `localFile` when the spool folder
    // lies below one of `roots` and the file really lies below both (a
    // regular file, no "..", no link out); empty otherwise.
    static std::string ConfineDocument(const std::vector<std::string>& roots, const std::string& spoolDir,
                                       const std::string& localFile);

protected:
    bool OnResultReady(const std::string& temporary, const std::string& finalFile) override;

private:
    zv::platform::odbc::Result Execute(const std::string& sql, const std::vector<zv::platform::odbc::Value>& values);
    void Raise(int severity, int module, const std::string& file, const std::string& message);
    bool Claim(int taskId);
    void SettleJournal();
    void FinishTask(int taskId, int status);
    void EndSession();
    void ReleaseWorkers();

    std::unique_ptr<SOAPEngineSettings> settings_;
    std::vector<std::string> spoolRoots_;
    std::string spoolDir_;
    mutable std::mutex databaseMutex_;
    zv::platform::odbc::Connection database_;
    std::atomic<bool> databaseOpen_{false};
    Zorvalis::Engines::SpoolJournal journal_;
    // Worker's thread only.
    std::set<long long> reportedUpdates_;
    std::set<std::string> reportedRows_;
    long long taskInHand_ = 0;

    std::mutex workerMutex_;
    bool stopping_ = false;
    std::unique_ptr<CSOAPEngineWorker> worker_;
    std::vector<std::unique_ptr<CSOAPEngineWorker>> replaced_;
};
