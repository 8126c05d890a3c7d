/*
 * Runs the polling pass of the worker: names are listed once per pass, then each is read into a
 * batch and handed to the engine before the next file is opened.
 */
#include "engines/kodak/CKodakWorkerThread.h"

#include "engines/kodak/CKodakEngine.h"
#include "engines/kodak/CKodakIndexReader.h"

CKodakWorkerThread::CKodakWorkerThread(CKodakEngine& engine, IClock& clock, std::string inputFolder,
                                       int pollInterval)
    : engine_(engine), inputFolder_(std::move(inputFolder)),
      thread_(clock, pollInterval, [this](const CBatchPollingThread& thread) { Pass(thread); })
{
}

std::unique_ptr<CKodakBatch> CKodakWorkerThread::ProcessIndex(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    return CKodakIndexReader::ReadIndexFile(inputFolder_, name);
}

int CKodakWorkerThread::ProcessBatch(CKodakBatch* batch)
{
    return batch == nullptr ? 0 : engine_.ProcessKodakBatch(*batch);
}

void CKodakWorkerThread::Pass(const CBatchPollingThread& thread)
{
    for (const auto& name : CKodakIndexReader::ListIndexFiles(inputFolder_)) {
        if (!thread.IsRunning())
            break;
        auto batch = ProcessIndex(name);
        // Without a batch from the file the engine is asked for a recorded one; if that is null
        // too, ProcessBatch returns 0 and the pass goes on.
        if (!batch)
            batch = engine_.RecordedBatch(name);
        if (ProcessBatch(batch.get()) == CBatchEngine::kRejected)
            break;
    }
}
