/*
 * Runs two polling threads joined by the spool folder: one cuts index files into spool files, the
 * other reads each spool file into a batch, runs the pipeline and moves the file according to the
 * outcome. Initialize has to come first, since StartWorkers works from the settings copied there.
 * Folders and processor are set while no worker runs, because both threads use them without a
 * lock. StopWorkers serves restart and destruction alike.
 */
#include "engines/kofax/CKofaxEngine.h"

#include "core/MessageText.h"
#include "engines/batch/KofaxBatchFolders.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/util/FileUtility.h"
#include "zorvalis/util/Random.h"
#include "zvplatform/files.h"
#include "zvplatform/handoff.h"

#include <cerrno>
#include <zvtrace/trace.h>

using Zorvalis::MsgText;

namespace {

zv::trace::LoggerPtr logger() { return zv::trace::getLogger("Zorvalis.KofaxEngine"); }

using zv::engines::TrimFolder;

} // namespace

CKofaxEngine::CKofaxEngine() { SeedRandomGenerator(); }

CKofaxEngine::~CKofaxEngine()
{
    // A batch in hand rolls back at its next document instead of running on.
    SetState(kEngineStopped);
    // Waits are interrupted before the workers are stopped, so that stopping need not sit out a
    // wait. All of this belongs in this destructor: the thread functions use members that are gone
    // once the base destructor runs.
    InterruptWaits();
    StopWorkers();
}

std::string CKofaxEngine::GetName() { return CMsg(10194); }

int CKofaxEngine::Initialize(ZorvalisCore* core)
{
    const int base = CBaseEngine::Initialize(core);
    const auto& configuration = Configuration();
    if (!configuration || configuration->GetKofaxEngineDescriptor() == nullptr)
        return 6;
    // The engine works on its own copy and does not depend on how long the configuration keeps its
    // descriptor.
    settings_ = std::make_unique<Zorvalis::Configuration::CKofaxEngineDescriptor>(
        *configuration->GetKofaxEngineDescriptor());
    if (!CheckPaths()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10094));
        return 2;
    }
    return base;
}

bool CKofaxEngine::CheckPaths()
{
    // Findings arrive as message ids through the callback and are raised one by one; Initialize
    // adds the general message 10094 when the check fails.
    return zv::engines::CheckKofaxFolders(
        *settings_, [this](unsigned id) { Raise(kSeverityError, kModuleConfiguration, "", CMsg(id)); });
}

int CKofaxEngine::StartWorkers()
{
    if (!settings_)
        return 2;
    // A second start first ends the old threads, which may still be reading `folders_` and
    // `processor_`.
    StopWorkers();
    const auto& s = *settings_;
    SetBatchSettings(zv::engines::BatchSettingsFrom(s, kModuleKofax));

    // The order is that of the Folders members: input, spool, output, error, backup. An empty
    // backup folder switches the backup off in SpoolBatch.
    folders_ = {TrimFolder(s.GetIdxSrcDir()), TrimFolder(s.GetIdxSpoolDir()),
                TrimFolder(s.GetIdxOutDir()), TrimFolder(s.GetIdxErrDir()),
                s.IsBackupIndex() ? TrimFolder(s.GetIdxBkupDir()) : std::string()};
    // Both calls come before the threads exist, so no worker touches these folders meanwhile.
    FinishHandOffs({folders_.indexOutput, folders_.indexError}, {folders_.spool});
    SettleLeftRecords();
    // Has to exist before the processor thread starts, whose function uses it without a null
    // check.
    processor_ = std::make_unique<CKofaxIndexProcessor>(
        folders_,
        CKofaxIndexProcessor::Reports{
            [this](const std::string& batchClass, const std::string& batchName, int size, const std::string& file) {
                Raise(kSeveritySuccess, kModuleKofax, file, MsgText(10180, {batchName, batchClass, size}));
            },
            [this](const std::string& file) { Raise(kSeverityError, kModuleKofax, file, "Ungültige Indexdatei!"); }});
    processorThread_ = std::make_unique<CBatchPollingThread>(
        Clock(), s.GetIdxPriority(), [this](const CBatchPollingThread&) { processor_->RunPass(Clock().Now()); });
    signerThread_ = std::make_unique<CBatchPollingThread>(
        Clock(), s.GetDocPriority(), [this](const CBatchPollingThread& thread) {
            for (const auto& name : CKofaxIndexProcessor::ListTextFiles(folders_.spool)) {
                // Asked before each file, so a stop or pause leaves the remaining names for a
                // later pass.
                if (!thread.IsRunning())
                    break;
                ProcessSpoolFile(name);
            }
        });
    processorThread_->Start();
    signerThread_->Start();
    return 1;
}

std::vector<CBatchPollingThread*> CKofaxEngine::Workers()
{
    // The processor first: its pass ends at a file boundary; then the
    // signer, which rolls a batch in hand back at its next document.
    std::vector<CBatchPollingThread*> workers;
    // Before the first start both pointers are null and the list is empty.
    for (auto* thread : {processorThread_.get(), signerThread_.get()}) {
        if (thread != nullptr)
            workers.push_back(thread);
    }
    return workers;
}

void CKofaxEngine::StopWorkers()
{
    // The processor first: its pass ends at a file boundary; then the signer,
    // which rolls a batch in hand back at its next document.
    if (processorThread_)
        processorThread_->Stop();
    if (signerThread_)
        signerThread_->Stop();
    // On a worker's own thread the objects stay: destroying them would take away the thread and
    // the processor that are still executing this call. A later call from another thread releases
    // them.
    const bool own = (signerThread_ && signerThread_->IsWorkerThread()) ||
                     (processorThread_ && processorThread_->IsWorkerThread());
    if (!own) {
        processorThread_.reset();
        signerThread_.reset();
        processor_.reset();
    }
}

void CKofaxEngine::ProcessSpoolFile(const std::string& fileName)
{
    const std::string path = folders_.spool + "/" + fileName;
    if (FileUtility::IsFileLocked(path))
        return;
    CKofaxBatch batch;
    batch.indexFileName = fileName;
    std::string content;
    if (zv::platform::readFile(path, std::size_t{16} << 20, content)) {
        bool first = true;
        for (const auto& line : CKofaxIndexReader::SplitLines(content)) {
            const auto entry = CKofaxIndexReader::ParseEntry(line);
            // Header values come from the very first line alone. If that line does not parse, they
            // keep their defaults, even when later lines do.
            if (first && entry) {
                batch.batchName = entry->batchName;
                batch.declaredSize = entry->declaredSize;
                batch.operatorName = entry->operatorName;
            }
            first = false;
            // A line that does not parse still becomes a document, without values, so the document
            // count stays the line count: three lines with a bad second one give three documents.
            if (entry)
                batch.AddEntry(*entry);
            else
                batch.AddDocument(std::make_unique<CKofaxBatchDocument>());
        }
    }
    // An unreadable or empty file ends here and stays in the spool folder.
    if (batch.DocumentCount() == 0)
        return;
    const int r = ProcessBatch(batch);
    // Any outcome other than stored or rejected gives no target; the file stays and the next pass
    // runs it again.
    const std::string target = r == kStored     ? folders_.indexOutput
                               : r == kRejected ? folders_.indexError
                                                : std::string();
    if (target.empty())
        return;
    // A name taken there already (a spool file dropped by hand) gives the
    // next free numbered name: a spool file left in the spool folder would
    // run its batch again.
    std::string error;
    // Names from ListTextFiles end in the four characters ".txt". For "Inv_0.txt" the value is 5,
    // and n = 2 gives "Inv_0_2.txt".
    const auto dot = fileName.size() - 4;
    for (int n = 0; n < 1000; ++n) {
        const std::string name =
            n == 0 ? fileName : fileName.substr(0, dot) + "_" + std::to_string(n) + fileName.substr(dot);
        if (zv::platform::moveFileNew(path, target + "/" + name, &error)) {
            // The record is closed under the spool path, and only once the file has left it.
            CloseBatchRecord(path);
            return;
        }
        // Only a taken name is worth another number; any other error would meet the next name too.
        if (errno != EEXIST)
            break;
    }
    ZV_TRACE_ERROR(logger(), "spool file " << fileName << " stays: " << error);
}
