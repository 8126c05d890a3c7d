#pragma once
// Operation mode 4: the instance as one node of a server-edition site. The
// engine checks its site and node in the spool database, reads the queue
// list, reports its own status in the node's row and runs one worker that
// polls the tasks of this node and hands each to the engine, which signs
// the spool file in place and writes the task's status back.
//
// The database names the files: a task is signed only when its file really
// lies below one of the installation's spool roots (no link out), and only
// once (the spool engines' journal).
//
// One station per node: from Initialize until the engine is destroyed (the
// station quits or starts its next session) the engine holds its node's
// guard (CSpoolEngine::TakeGuard). A second station on the same site and
// node finds it held, raises 11050 and does not start; it writes nothing
// into the database. The guard is checked again before each task, so a
// station whose connection was dropped and that finds the node taken by
// another meanwhile ends its session.

#include "engines/spool/CSpoolEngine.h"
#include "engines/zvpro/CQueueMapEntry.h"

#include <memory>
#include <string>
#include <vector>

class CZvProEngineWorker;

class CZvProEngine final : public CSpoolEngine {
public:
    CZvProEngine();
    // Releases the worker (its thread ended), then writes engine status 1
    // when the connection is open.
    ~CZvProEngine() override;

    // 1 initialised (also when site or node is missing: the start then
    // fails with 6), 2 not: no spool root, the journal or a connection
    // could not be opened, or another station serves the node.
    int Initialize(ZorvalisCore* core) override;
    using CSpoolEngine::Start;
    int Start(bool pinGiven, const std::string& pin) override;
    int Pause() override;
    int Resume() override;
    // Stops the worker and waits for its thread, except on that thread.
    int Stop() override;
    std::string GetName() override;

    // 1 the worker runs; 6 there is none or it is not initialised (the sign
    // session opened by the base start is closed again).
    int StartWorker();
    // Signs one task on the worker's thread.
    void SignDocument(const std::string& path, int taskId, int queueId);
    std::string GetQueueName(int queueId) const;

    // Takes the node's guard; false (event 11050 or 11051, the connection
    // closed) when another station holds it or it cannot be taken.
    bool GuardNode();
    bool RetrieveSiteId();
    bool RetrieveNodeId();
    bool InitQueueList();

    // One row of a poll (id, queueid, filename): false, and the row is
    // skipped, when its id is no positive 32-bit number (one event per
    // row) or the journal holds the task.
    bool AcceptRow(const Row& row, std::string& path, int& taskId, int& queueId);
    void HandleRow(const Row& row) override;
    // 10108, and the session ends.
    void PollFailed(const std::string& error) override;

protected:
    // Nothing to give back: the task is still waiting in the database.
    bool ReleaseUnsignedTask(const Zorvalis::Engines::SpoolJournal::Entry&) override { return true; }

private:
    void ReleaseWorker();

    int siteId_ = -1;
    std::vector<std::unique_ptr<CQueueMapEntry>> queues_;
    std::unique_ptr<CZvProEngineWorker> worker_;
};
