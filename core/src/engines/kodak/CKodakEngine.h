#pragma once
// The engine of operation mode 6, the Kodak Capture Pro connector: one
// worker (CKodakWorkerThread) reads each index file of the document input
// folder into a batch of the files of its batch location, and the batch
// pipeline (CBatchEngine) signs it. Only PDF documents are reviewed; with
// "check every batch" the first and the last PDF always are. Output, error
// and backup copies keep the batch's sub-folder, which the engine creates.
//
// A batch location must really lie below the document input folder (every
// link resolved) and must not be that folder itself; any other location
// raises 11016 and ends the session, with nothing of the batch touched and
// its index file left in place. After a stored batch the index file moves
// into the document output folder, after a rejected one into the document
// error folder, never replacing a file there; then the location's folders
// are removed, but only those left empty, so that nothing that was not
// handed on is lost. After a rollback the index file stays for a later
// pass.

#include "engines/batch/CBatchEngine.h"
#include "engines/kodak/CKodakBatch.h"
#include "engines/kodak/CKodakWorkerThread.h"

#include "zorvalis/config/entities/EngineDescriptors.h"

#include <memory>
#include <string>
#include <vector>

class CKodakEngine : public CBatchEngine {
public:
    CKodakEngine();
    ~CKodakEngine() override;

    // 1 ready (the base result), 2 a folder is missing, 6 no settings.
    int Initialize(ZorvalisCore* core) override;
    std::string GetName() override;

    // On the worker's thread: the pipeline on one batch, then the index file
    // and the location handed on by the outcome (0 stored, 1 rejected or
    // aborted, 2 rolled back).
    int ProcessKodakBatch(CKodakBatch& batch);
    // The batch of an index file whose folder no longer holds any document
    // because a killed run had stored or rejected them all but not yet
    // moved the index file: a batch of no documents that the pipeline
    // finishes from its record. Null when there is no such record.
    std::unique_ptr<CKodakBatch> RecordedBatch(const std::string& indexFileName) const;

protected:
    int StartWorkers() override;
    std::vector<CBatchPollingThread*> Workers() override;
    bool AcceptBatch(CBatch& batch) override;
    bool PrepareFolder(const std::string& base, const std::string& offset) override;

private:
    bool CheckPaths();
    void StopWorker();
    void BackupIndexFile(const CKodakBatch& batch);
    // Moves the index file into `folder` under its name, or under NAME_N.xml
    // when that is taken; `failure` is raised when it cannot.
    void MoveIndexFile(const CKodakBatch& batch, const std::string& folder, unsigned failure);
    // Removes the folders of `root` (and `root`) that hold nothing, deepest
    // first, without following a link.
    static void RemoveEmptyFolders(const std::string& root);
    // Removes the output folders this batch made that are empty.
    void RemoveMadeOutputFolders();

    std::unique_ptr<Zorvalis::Configuration::CKodakEngineDescriptor> settings_;
    std::unique_ptr<CKodakWorkerThread> worker_;
    // Output folders the batch in hand created.
    std::vector<std::string> madeOutputFolders_;
};
