#pragma once
// The Kodak Capture Pro connector's one worker: pass after pass it lists the
// document input folder for index files and hands each one's batch to the
// engine. The state is read before each index file, so that a stop or a
// pause leaves the rest of the listing untouched for a later pass; a
// rejected or aborted batch (outcome 1) also ends the pass.

#include "engines/batch/CBatchPollingThread.h"
#include "engines/kodak/CKodakBatch.h"

#include <memory>
#include <string>

class CKodakEngine;
class IClock;

class CKodakWorkerThread {
public:
    // The thread starts idle; `engine` and `clock` outlive the worker.
    CKodakWorkerThread(CKodakEngine& engine, IClock& clock, std::string inputFolder, int pollInterval);
    CKodakWorkerThread(const CKodakWorkerThread&) = delete;
    CKodakWorkerThread& operator=(const CKodakWorkerThread&) = delete;
    // Returns once the thread has ended (when called from another thread).
    ~CKodakWorkerThread() = default;

    void Start() { thread_.Start(); }
    void Resume() { thread_.Resume(); }
    void Pause() { thread_.Pause(); }
    // From another thread: returns after the thread has ended.
    void Stop() { thread_.Stop(); }
    bool IsRunning() const { return thread_.IsRunning(); }
    bool IsStopped() const { return thread_.IsStopped(); }
    CBatchPollingThread& Thread() { return thread_; }
    bool IsWorkerThread() const { return thread_.IsWorkerThread(); }
    const std::string& GetInDir() const { return inputFolder_; }

    // The batch of the index file `name` (no folder), or none.
    std::unique_ptr<CKodakBatch> ProcessIndex(const std::string& name) const;
    // 0 for none, else the engine's outcome.
    int ProcessBatch(CKodakBatch* batch);

private:
    void Pass(const CBatchPollingThread& thread);

    CKodakEngine& engine_;
    std::string inputFolder_;
    // Last, so that the thread ends before the members it uses go.
    CBatchPollingThread thread_;
};
