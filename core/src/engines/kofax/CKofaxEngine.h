#pragma once
// The engine of operation mode 1, the text index connector: an index
// processor thread splits the capture software's text index files into one
// spool file per complete batch (CKofaxIndexProcessor), and a signer thread
// reads one spool file at a time into a batch and runs the batch pipeline
// on it (CBatchEngine::ProcessBatch). After a stored batch its spool file
// goes to the index output folder, after a rejected one to the index error
// folder; after a rollback it stays in the spool folder for the next pass.
// The two threads share nothing but files.

#include "engines/batch/CBatchEngine.h"
#include "engines/batch/CBatchPollingThread.h"
#include "engines/kofax/CKofaxIndexProcessor.h"

#include "zorvalis/config/entities/EngineDescriptors.h"

#include <memory>
#include <string>

class CKofaxEngine : public CBatchEngine {
public:
    CKofaxEngine();
    ~CKofaxEngine() override;

    // 1 ready (the base result), 2 a folder is missing, 6 no settings.
    int Initialize(ZorvalisCore* core) override;
    std::string GetName() override;

    // On the signer thread: one spool file (name without folder).
    void ProcessSpoolFile(const std::string& fileName);

protected:
    int StartWorkers() override;
    std::vector<CBatchPollingThread*> Workers() override;

private:
    bool CheckPaths();
    void StopWorkers();

    std::unique_ptr<Zorvalis::Configuration::CKofaxEngineDescriptor> settings_;
    CKofaxIndexProcessor::Folders folders_;
    std::unique_ptr<CKofaxIndexProcessor> processor_;
    std::unique_ptr<CBatchPollingThread> processorThread_;
    std::unique_ptr<CBatchPollingThread> signerThread_;
};
