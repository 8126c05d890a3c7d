#pragma once
// Operation modes 2 (web service connector) and 3 (e-mail proxy): the
// outside service keeps each document in the spool folder of an engine row
// and records a task for it. The engine reads its row (name, spool folder),
// reports its status there and runs one worker that polls the row's waiting
// tasks; each task is claimed (2 -> 4), signed in place with the task's
// reason and location, and its outcome written (6 signed, 7 failed).
//
// The database names the files: the spool folder must lie below one of the
// installation's spool roots and the document really below the spool folder
// (no "..", no link out). A task is claimed only when it is still waiting,
// so that two stations serving one row never both sign it; the spool
// engines' journal records the claim too, so that neither a failed update,
// a task set back to waiting by the service, nor a killed process signs it
// twice. The claim commits only once the journal holds it, so that a kill
// never leaves a claim the journal does not know.
//
// A lost connection is rebuilt by the worker's thread, which replaces its
// worker by a new one. The worker is swapped and read under workerMutex_; a
// replaced worker is joined by the controlling thread (Stop, destructor),
// never by its own.

#include "engines/spool/CSpoolEngine.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class CSOAPEngineWorker;

// One waiting task as the poll read it.
struct SOAPTask {
    int id = 0;
    std::string localFile;
    std::string fileName;
    std::string reason;
    std::string location;
};

class CSOAPEngine final : public CSpoolEngine {
public:
    CSOAPEngine();
    // Releases the workers (their threads ended), then writes engine
    // status 1 when the connection is open.
    ~CSOAPEngine() override;

    // 1 initialised (also when the engine row is missing: the start then
    // fails with 6), 2 not: no spool root, the journal or a connection
    // could not be opened.
    int Initialize(ZorvalisCore* core) override;
    using CSpoolEngine::Start;
    int Start(bool pinGiven, const std::string& pin) override;
    int Pause() override;
    int Resume() override;
    // Stops every worker and waits for their threads, except the caller's.
    int Stop() override;
    std::string GetName() override;

    // 1 the worker runs; 6 there is none or it is not initialised (the sign
    // session opened by the base start is closed again).
    int StartWorker();
    // Signs one task on the worker's thread.
    void SignDocument(const SOAPTask& task);
    bool RetrieveEngine();
    std::string GetSpoolDir() const { return spoolDir_; }

    // The worker's hooks, on its thread.
    // Rebuilds the engine's connection (5 attempts, a second apart) and
    // runs a new worker; after 5 failures 10320 and the session ends. A
    // stopped engine gets no new worker.
    void ReconnectDatabase(std::stop_token stop);
    // Event (3, 4, message) and the session ends.
    void FatalDatabaseError(unsigned int message);
    // A failure that is not the database's: 10108, and the session ends.
    void PollFailed(const std::string& error) override;
    // A live connection: 10108 and the session ends; a dead one is rebuilt.
    void PollStatementFailed(CSpoolEngineWorker& worker, const std::string& error, std::stop_token stop) override;
    // One row of a poll (id, localfilename, filename, reason, location):
    // none, and the row is skipped, when its id is no positive 32-bit
    // number (one event per row) or the journal holds the task.
    std::optional<SOAPTask> AcceptRow(const Row& row);
    void HandleRow(const Row& row) override;

    // Control characters replaced by blanks, then trailing blanks removed.
    static std::string CleanText(const std::optional<std::string>& text);
    // The real path of `spoolDir` + "/" + `localFile` when the spool folder
    // really lies below one of `roots` and the file below it (a regular
    // file, no "..", no link below the spool folder); empty otherwise.
    // `opened` (when given) gets the file as it was checked, open.
    static std::string ConfineDocument(const std::vector<std::string>& roots, const std::string& spoolDir,
                                       const std::string& localFile,
                                       std::shared_ptr<const OpenedDocument>* opened = nullptr);

protected:
    // A claim that is still this station's (WriteClaimedStatus): set back
    // from 4 to waiting.
    bool ReleaseUnsignedTask(const Zorvalis::Engines::SpoolJournal::Entry& entry) override;

private:
    // 2 -> 4 in one transaction that commits only after the journal holds
    // the claim (CSpoolEngine::ClaimInTransaction).
    ClaimOutcome Claim(int taskId);
    void ReleaseWorkers();

    std::string spoolDir_;
    std::mutex workerMutex_;
    bool stopping_ = false;
    std::unique_ptr<CSOAPEngineWorker> worker_;
    std::vector<std::unique_ptr<CSOAPEngineWorker>> replaced_;
};
